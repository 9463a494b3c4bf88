#pragma once

// Independent checks of a triangulation against its contours, in double
// precision: winding numbers by scanline crossings, inside areas by exact
// slab integration, coverage by counting triangles over a sample grid.

#include <cstdint>
#include <string>
#include <vector>

#include "math/Vec.h"

namespace tyx::tess::test {

struct Contours {
    std::vector<math::Vec2> points;
    std::vector<int32_t> sizes;
    std::vector<int32_t> weights;

    Contours& add(const std::vector<math::Vec2>& contour, int32_t weight = 1);
};

struct Mesh {
    bool built = false;
    std::vector<int32_t> indices;
    std::vector<math::Vec2> vertices;
};

struct Coverage {
    int checked = 0;        // samples away from every edge
    int holes = 0;          // inside, no triangle
    int spills = 0;         // outside, covered
    int overlaps = 0;       // covered more than once
    std::string firstFault; // position and kind of the first fault, for messages
};

// Winding number at p (sum of contour weights, sign by edge direction).
int windingAt(const Contours& contours, double x, double y);
bool insideAt(const Contours& contours, double x, double y, bool nonZero);

// Exact area inside under the rule: the plane is cut into slabs at every
// vertex and every pairwise crossing, where the inside length is linear in y.
// Quadratic in the edge count; meant for up to a few thousand edges.
double insideArea(const Contours& contours, bool nonZero);

// Sum of the triangles' unsigned areas.
double meshArea(const Mesh& mesh);

// Samples an n x n jittered grid over the contours' box (plus a margin) and
// compares the number of triangles covering each sample with the rule,
// ignoring samples within `epsilon` of an edge.
Coverage checkCoverage(const Contours& contours, const Mesh& mesh, bool nonZero, int n, double epsilon,
                       uint32_t seed = 7);

// Shapes.
std::vector<math::Vec2> rectangle(float x0, float y0, float x1, float y1, bool clockwise = true);
std::vector<math::Vec2> ellipse(float cx, float cy, float rx, float ry, int segments, bool clockwise = true);
std::vector<math::Vec2> starPolygon(float cx, float cy, float r, int points, int step);
std::vector<math::Vec2> randomPolygon(int points, uint32_t seed, float size);
std::vector<math::Vec2> randomWalk(int points, uint32_t seed, float size, float step);
std::vector<math::Vec2> randomStarShaped(int points, uint32_t seed, float radius);
// Appends a cubic Bezier from the last point of `out`, flattened in `segments` pieces.
void cubicTo(std::vector<math::Vec2>& out, math::Vec2 c1, math::Vec2 c2, math::Vec2 end, int segments);

} // namespace tyx::tess::test
