/*
 * Times the intervals between tick() calls from the steady clock's nanosecond count, so frequency_
 * is std::nano::den (1e9) counts per second.
 */
#include "core/CPUProfiler.h"

#include <chrono>
#include <utility>

namespace tyx::core {

CPUProfiler::CPUProfiler(std::string name) : name_(std::move(name)) {
    frequency_ = int64_t(std::nano::den);
    lastCounter_ = readCounter();
}

int64_t CPUProfiler::readCounter() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

double CPUProfiler::tick() {
    int64_t now = readCounter();
    // Counts divided by counts per second: a difference of 2,500,000 ns gives 0.0025 s.
    elapsed_ = double(now - lastCounter_) / double(frequency_);
    lastCounter_ = now;
    total_ += elapsed_;
    return elapsed_;
}

} // namespace tyx::core
