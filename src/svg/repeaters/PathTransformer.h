#pragma once

#include "svg/repeaters/Transformer.h"
#include "vg/Path.h"

namespace tyx::svg {

// Lays a grid of copies along two paths at once: columns along path A, rows
// along path B. Placement (row i, column j) = C_j x R_i, where each factor
// stands at its distance along its path, scaled by its scale envelope and
// turned by half the angle of the path's tangent there.
//
// Stream: "PTHT" v1.1 (any version read); layout in PathTransformer::describe.
// The paths and envelopes are inline; the stored lengths are replaced by the
// paths' own; a grid of more than maxPlacements cells fails the read.
class PathTransformer : public Transformer {
public:
    PathTransformer();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(PathTransformer);
    // Paths and envelopes copied; the copy's drawable children (cloned)
    // become its sources, hidden.
    core::Ref<Node> clone() const override;
    // The node update, then the placements (when there are placements for
    // the whole grid and both paths).
    void update(double time) override;

    // Sets the grid and sizes the placements (none above maxPlacements cells).
    void setGridSize(int32_t columns, int32_t rows);
    // Lengths of both paths, measured again.
    void measurePaths();

    GridSize gridSize;
    // Fraction of path A (x) and path B (y) that the grid spans.
    math::Vec2 extent{1, 1};
    core::Ref<vg::Path> pathA, pathB;
    double lengthA = 0, lengthB = 0;
    core::Ref<math::Envelope> phaseA, phaseB, scaleA, scaleB, scaleOffsetA, scaleOffsetB;
};

} // namespace tyx::svg
