/*
 * Placement maths for the fields: a scale and turn about a centre, the weighted distance of a
 * point from a grid, and a check that a cell size can divide.
 */
#include "svg/fields/FieldMath.h"

#include <algorithm>
#include <cmath>

namespace tyx::svg {

math::Mat3 scaleTurnAbout(math::Vec2 centre, float scale, float angle) {
    // Read right to left: the centre is moved to the origin, scaled, turned and moved back, so the
    // centre stays fixed.
    return math::Mat3::translation(centre.x, centre.y) * math::Mat3::rotation(angle) *
           math::Mat3::scaling(scale, scale) * math::Mat3::translation(-centre.x, -centre.y);
}

GridDistance gridDistance(math::Vec2 point, math::Vec2 cellSize, float radius) {
    GridDistance result;
    result.gridPoint = {std::round(point.x / cellSize.x), std::round(point.y / cellSize.y)};
    const math::Vec2 offset{point.x - result.gridPoint.x * cellSize.x, point.y - result.gridPoint.y * cellSize.y};
    // With radius 2 and an offset of length 1, the weight is 1 - min(0.5, 1) = 0.5. At a grid
    // point it is 0.
    result.weight = 1 - std::min(1 - offset.length() / radius, 1.0f);
    return result;
}

bool usableCellSize(math::Vec2 cellSize) {
    return std::isfinite(cellSize.x) && std::isfinite(cellSize.y) && cellSize.x != 0 && cellSize.y != 0;
}

} // namespace tyx::svg
