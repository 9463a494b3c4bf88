#pragma once

#include <string>

#include "core/Object.h"
#include "core/Ref.h"
#include "core/Statistics.h"

namespace tyx::core {

// A profiler paired with the statistics of its results. `P` is CPUProfiler or
// the GPU profiler of the render device; it must be constructible from a name.
// The owner feeds the statistics itself (seconds for the CPU, nanoseconds for
// the GPU), once per frame.
template <class P> class ProfilerWithStatistics : public Object {
public:
    explicit ProfilerWithStatistics(const std::string& name) : profiler_(new P(name)), statistics_(new Statistics) {}

    P& profiler() const { return *profiler_; }
    Statistics& statistics() const { return *statistics_; }

private:
    Ref<P> profiler_;
    Ref<Statistics> statistics_;
};

} // namespace tyx::core
