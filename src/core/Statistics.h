#pragma once

#include <array>
#include <cstdint>

#include "core/Object.h"

namespace tyx::core {

// Summary of the last 32 samples of one measurement (a frame time, say).
//
// The samples form a ring that starts zero-filled; mean, deviation and median
// are recomputed over all 32 slots after every sample, so for the first 31
// samples the unwritten zeros take part. No allocation after construction.
class Statistics : public Object {
public:
    static constexpr int sampleCapacity = 32;

    void addSample(double sample);

    double last() const { return last_; }
    double mean() const { return mean_; }
    // sqrt(sum of squared differences from the mean / 32 / 32): the spread of
    // the mean rather than of the single samples.
    double deviation() const { return deviation_; }
    // Average of the 16th and 17th smallest samples.
    double median() const { return median_; }
    // Slot the next sample goes to, 0..31.
    int64_t position() const { return position_; }
    const std::array<double, sampleCapacity>& samples() const { return samples_; }

private:
    void recompute();

    std::array<double, sampleCapacity> samples_{};
    std::array<double, sampleCapacity> sorted_{};
    int64_t position_ = 0;
    double last_ = 0.0;
    double mean_ = 0.0;
    double deviation_ = 0.0;
    double median_ = 0.0;
};

} // namespace tyx::core
