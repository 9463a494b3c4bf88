#pragma once

// Small vector helpers shared by flattening and the stroke builders.

#include <cmath>
#include <cstddef>

#include "math/Vec.h"

namespace tyx::vg {

// Below this, a length or coordinate difference counts as zero.
constexpr float zeroLength = 1e-20f;

inline bool isZero(math::Vec2 v) { return std::fabs(v.x) < zeroLength && std::fabs(v.y) < zeroLength; }
inline float lengthSquared(math::Vec2 v) { return v.x * v.x + v.y * v.y; }

// Unit vector along v; a vector shorter than zeroLength is returned as it is.
// The length is taken in double so that large finite vectors do not
// overflow to a zero direction.
inline math::Vec2 normalise(math::Vec2 v) {
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
    if (length < zeroLength) return v;
    return {float(v.x / length), float(v.y / length)};
}

// Counter-clockwise and clockwise quarter turns (in a y-up frame).
inline math::Vec2 perpCCW(math::Vec2 v) { return {-v.y, v.x}; }
inline math::Vec2 perpCW(math::Vec2 v) { return {v.y, -v.x}; }

// truncate(value) clamped to [lo, hi]; NaN gives lo.
inline int clampedCount(float value, int lo, int hi) {
    if (!(value >= float(lo))) return lo;
    if (value >= float(hi)) return hi;
    return int(value);
}

// The budget of one path: flattening stops refining curves once a path has
// this many points, and stroking stops rounding joins once its outline has
// this many (about 40 MB each), however large the scale read from a file.
constexpr size_t maxPathPoints = size_t(1) << 20;

// Arcs use ceil(64 x scale) segments, at least 4. The cap keeps an absurd
// scale from asking for an unbounded number of points.
constexpr int maxArcSegments = 1 << 16;
inline int arcSegmentCount(float scale) { return clampedCount(std::ceil(scale * 64.0f), 4, maxArcSegments); }

// The unit vector halfway from lo to hi, travelling counter-clockwise (ccw)
// or clockwise; lo and hi may be nearly opposite.
inline math::Vec2 unitMidpoint(math::Vec2 lo, math::Vec2 hi, bool ccw) {
    math::Vec2 m = (lo + hi) * 0.5f;
    if (lengthSquared(m) > 0.25f) {
        if (math::dot(perpCCW(lo), hi) < 0) m = -m;
    } else {
        m = (perpCW(hi) + perpCCW(lo)) * 0.5f;
    }
    if (!ccw) m = -m;
    return normalise(m);
}

// The unit vector at angular fraction f of the turn from `from` to `to` in
// the given direction, by `rounds` rounds of bisection.
inline math::Vec2 unitAtFraction(math::Vec2 from, math::Vec2 to, float f, bool ccw, int rounds) {
    math::Vec2 lo = from, hi = to, mid = from;
    float flo = 0, fhi = 1;
    for (int round = 0; round < rounds; ++round) {
        mid = unitMidpoint(lo, hi, ccw);
        const float fmid = (flo + fhi) * 0.5f;
        if (f < fmid) {
            hi = mid;
            fhi = fmid;
        } else {
            lo = mid;
            flo = fmid;
        }
    }
    return mid;
}

} // namespace tyx::vg
