#pragma once

#include <array>

#include "svg/repeaters/Transformer.h"

namespace tyx::svg {

// Lays a grid of copies out through ten envelopes, in cartesian or polar
// form. For row i and column j, with u = j / columns + E6(t) and
// v = i / rows + E7(t): u' = E2(v) + u, v' = E3(u) + v; cartesian
// x = E0(u') extent.x, y = E1(v') extent.y, or polar radius E0(v') extent.x
// at angle E1(u') extent.y pi; scale E4(d + E8(t)) and rotation E5(d + E9(t))
// with d = |(u', v')| / 2.
//
// Stream: "DRWT" v1.1 (any version read); layout in DrawTransformer::describe.
// A grid of more than maxPlacements cells fails the read.
class DrawTransformer : public Transformer {
public:
    enum EnvelopeIndex {
        X = 0,
        Y,
        ColumnWarp,
        RowWarp,
        Scale,
        Rotation,
        ColumnPhase,
        RowPhase,
        ScalePhase,
        RotationPhase,
        envelopeCount
    };

    DrawTransformer();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(DrawTransformer);
    // Envelopes, extent, grid and polar form copied; the copy's drawable
    // children (cloned) become its sources, hidden.
    core::Ref<Node> clone() const override;
    // The node update, then every placement.
    void update(double time) override;

    // Sets the grid and sizes the placements (none above maxPlacements cells).
    void setGridSize(int32_t columns, int32_t rows);

    GridSize gridSize;
    // Multiplies the x and y envelopes.
    math::Vec2 extent{1, 1};
    bool polar = false;
    // E0 to E9, see EnvelopeIndex; every entry holds an envelope.
    std::array<core::Ref<math::Envelope>, envelopeCount> envelopes;
};

} // namespace tyx::svg
