#pragma once

// Contour sets shared by the tessellator benchmarks and the stress program,
// and the GLU tessellator that they are compared with.

#include <cstdint>
#include <string>
#include <vector>

#include "math/Vec.h"

namespace tyx::tess::bench {

struct ContourSet {
    std::vector<math::Vec2> points;
    std::vector<int32_t> sizes;
    std::vector<int32_t> weights;

    void add(const std::vector<math::Vec2>& contour);
};

// One shape per call: several sets (the glyphs) are many calls.
struct Workload {
    std::string name;
    std::vector<ContourSet> shapes;
};

// The printable ASCII glyphs of DejaVu Sans at 1000 units per em, curves
// flattened in 16 segments; empty when the font cannot be read.
Workload glyphs();
Workload concentricCircles(int circles, int segments);
Workload squareGrid(int side);
Workload starPolygon(int points, int step);
Workload randomPolygon(int points, uint32_t seed);

struct Triangles {
    bool ok = false;
    std::vector<int32_t> indices;
    std::vector<math::Vec2> vertices;
    double area() const;
};

// GLU's tessellator, collecting plain triangles (an edge-flag callback is
// installed, so no fans or strips).
class GluTessellator {
public:
    GluTessellator();
    ~GluTessellator();
    GluTessellator(const GluTessellator&) = delete;
    GluTessellator& operator=(const GluTessellator&) = delete;

    bool tessellate(const ContourSet& set, bool nonZero, Triangles& out);

    struct State; // what the GLU callbacks see

private:
    State* state_;
};

} // namespace tyx::tess::bench
