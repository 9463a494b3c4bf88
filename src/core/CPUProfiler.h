#pragma once

#include <cstdint>
#include <string>

#include "core/Object.h"

namespace tyx::core {

// Measures processor (wall-clock) time between ticks with a monotonic clock.
// The counter runs in nanoseconds; `frequency` is therefore 1e9 ticks per
// second. The first interval starts at construction.
class CPUProfiler : public Object {
public:
    explicit CPUProfiler(std::string name = {});

    // Closes the interval since the previous tick (or construction) and
    // returns its length in seconds; adds it to `total`.
    double tick();

    const std::string& name() const { return name_; }
    int64_t frequency() const { return frequency_; }
    double total() const { return total_; }
    double elapsed() const { return elapsed_; }
    // The last frame time the owner chose to keep (seconds).
    double result() const { return result_; }
    void setResult(double seconds) { result_ = seconds; }

private:
    static int64_t readCounter();

    int64_t lastCounter_ = 0;
    int64_t frequency_ = 0;
    double total_ = 0.0;
    double elapsed_ = 0.0;
    double result_ = 0.0;
    std::string name_;
};

} // namespace tyx::core
