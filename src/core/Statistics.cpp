/*
 * Each sample overwrites the oldest slot of the ring, then every summary is recomputed from all 32
 * slots, the median from a sorted copy.
 */
#include "core/Statistics.h"

#include <algorithm>
#include <cmath>

namespace tyx::core {

void Statistics::addSample(double sample) {
    last_ = sample;
    samples_[size_t(position_)] = sample;
    // Wraps from 31 back to 0.
    position_ = position_ + 1 == sampleCapacity ? 0 : position_ + 1;
    recompute();
}

void Statistics::recompute() {
    double sum = 0.0;
    for (double s : samples_)
        sum += s;
    mean_ = sum / sampleCapacity;

    double squares = 0.0;
    for (double s : samples_)
        squares += (s - mean_) * (s - mean_);
    deviation_ = std::sqrt(squares / sampleCapacity / sampleCapacity);

    sorted_ = samples_;
    std::sort(sorted_.begin(), sorted_.end());
    median_ = (sorted_[sampleCapacity / 2 - 1] + sorted_[sampleCapacity / 2]) / 2.0;
}

} // namespace tyx::core
