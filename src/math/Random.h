#pragma once

#include <cstdint>

namespace tyx::math {

// Counter-based random numbers in [-1, 1]. `state` is the caller's counter,
// one per stream; each call consumes two counter values, so a stream started
// from the same state repeats the same sequence.
double nextRandom(uint32_t& state);

} // namespace tyx::math
