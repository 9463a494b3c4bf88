#pragma once

// Small builders and independent geometric oracles for the path tests.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/Ref.h"
#include "math/Vec.h"
#include "vg/Path.h"

namespace tyx::vg::test {

using math::Vec2;

// One command with its coordinates.
struct Cmd {
    uint8_t command;
    std::vector<float> values;
};

inline core::Ref<Path> makePath(std::initializer_list<Cmd> commands) {
    std::vector<uint8_t> bytes;
    std::vector<float> values;
    for (const Cmd& c : commands) {
        bytes.push_back(c.command);
        values.insert(values.end(), c.values.begin(), c.values.end());
    }
    core::Ref<Path> path(new Path());
    path->setData(bytes, values);
    return path;
}

inline Cmd M(float x, float y) { return {Path::MoveTo, {x, y}}; }
inline Cmd L(float x, float y) { return {Path::LineTo, {x, y}}; }
inline Cmd Z() { return {Path::ClosePath, {}}; }

// Winding number of a closed polygon around q (the last point connects to
// the first).
inline int winding(const Vec2* poly, int n, Vec2 q) {
    int w = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2 a = poly[i], b = poly[(i + 1) % n];
        const float side = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
        if (a.y <= q.y) {
            if (b.y > q.y && side > 0) ++w;
        } else if (b.y <= q.y && side < 0) {
            --w;
        }
    }
    return w;
}

// Sum of the windings of every polygon of a list around q.
inline int totalWinding(const std::vector<Vec2>& points, const std::vector<int32_t>& sizes, Vec2 q) {
    int w = 0;
    size_t at = 0;
    for (int32_t n : sizes) {
        w += winding(points.data() + at, n, q);
        at += size_t(n);
    }
    return w;
}

// Area covered under the non-zero rule, by sampling cell centres of a grid
// of `step` over [lo, hi].
inline double nonZeroArea(const std::vector<Vec2>& points, const std::vector<int32_t>& sizes, Vec2 lo, Vec2 hi,
                          float step) {
    int64_t covered = 0;
    for (float y = lo.y + step / 2; y < hi.y; y += step)
        for (float x = lo.x + step / 2; x < hi.x; x += step)
            if (totalWinding(points, sizes, {x, y}) != 0) ++covered;
    return double(covered) * step * step;
}

// Shoelace area, positive for counter-clockwise polygons in a y-up frame.
inline double signedArea(const Vec2* poly, int n) {
    double a = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2 p = poly[i], q = poly[(i + 1) % n];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a / 2;
}

inline double distanceToSegment(Vec2 q, Vec2 a, Vec2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace tyx::vg::test
