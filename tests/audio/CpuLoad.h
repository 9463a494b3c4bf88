#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tyx::test {

// Keeps every processor busy while it lives: one spinning thread per
// hardware thread, at the normal priority a program's own threads have.
class CpuLoad {
public:
    CpuLoad() {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { spin(); });
    }
    ~CpuLoad() {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& thread : threads_)
            thread.join();
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    size_t threads() const { return threads_.size(); }

private:
    void spin() {
        // Work the compiler cannot drop, checking for the end now and then.
        volatile uint64_t sink = 0;
        while (!stop_.load(std::memory_order_relaxed))
            for (int i = 0; i < 100000; ++i)
                sink = sink * 6364136223846793005ull + 1442695040888963407ull;
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace tyx::test
