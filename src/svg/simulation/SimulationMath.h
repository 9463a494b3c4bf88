#pragma once

#include <cmath>

#include "math/Mat3.h"
#include "math/Vec.h"

namespace tyx::svg::simulation {

// Lengths and determinants below this count as zero.
inline constexpr float tiny = 1e-20f;

// `v` scaled to unit length; a vector shorter than `tiny` is returned as it
// is (multiplied by 1), so a zero direction stays zero instead of NaN.
inline math::Vec2 normalise(math::Vec2 v) {
    const float length = v.length();
    return length < tiny ? v : v / length;
}

// The inverse of a placement matrix, the zero matrix when it is singular.
inline math::Mat3 inverseOf(const math::Mat3& m) { return m.inverse(tiny); }

// -1 for v < 0, +1 otherwise (zero counts as positive).
inline float signOf(float v) { return v < 0 ? -1.0f : 1.0f; }

inline bool isFinite(math::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

} // namespace tyx::svg::simulation
