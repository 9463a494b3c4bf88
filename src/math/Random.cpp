/*
 * Builds each value from two hashed counter values, used as the high and low halves of a 64-bit
 * integer; that integer is scaled by 2^-64, doubled and shifted into [-1, 1].
 */
#include "math/Random.h"

#include <bit>

namespace tyx::math {

namespace {

uint32_t hashCounter(uint32_t n) {
    constexpr uint32_t golden = 0x9E3779B9u;
    uint32_t x = (n ^ 0xBC602Fu) * golden;
    x ^= std::rotl(x, 6);
    const uint32_t y = x * golden;
    return y + ((y << 5) ^ (y >> 12));
}

} // namespace

double nextRandom(uint32_t& state) {
    const uint64_t r = uint64_t(hashCounter(state)) << 32 | hashCounter(state + 1);
    state += 2;
    return double(r) * 0x1p-64 * 2.0 - 1.0;
}

} // namespace tyx::math
