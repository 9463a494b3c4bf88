#pragma once

#include "math/Box2.h"
#include "math/Mat3.h"
#include "math/Vec.h"

namespace tyx::svg {

// The placement maths shared by the image and grid fields.

// Scales by `scale` and turns by `angle` (radians) about `centre`:
// T(centre) R(angle) S(scale, scale) T(-centre).
math::Mat3 scaleTurnAbout(math::Vec2 centre, float scale, float angle);

// How far a point lies from its nearest grid point.
struct GridDistance {
    math::Vec2 gridPoint; // the point's grid coordinates, rounded, halves away from zero
    float weight = 0;     // distance / radius for a positive radius; 0 at a grid point
};

// The grid of spacing `cellSize` has a point at every multiple of it. The
// weight is 1 - min(1 - distance / radius, 1): not capped above, NaN when
// the sums are (a zero radius at a grid point).
GridDistance gridDistance(math::Vec2 point, math::Vec2 cellSize, float radius);

// Whether `cellSize` can divide: both components finite and non-zero.
bool usableCellSize(math::Vec2 cellSize);

} // namespace tyx::svg
