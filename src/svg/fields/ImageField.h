#pragma once

#include <cstdint>
#include <vector>

#include "svg/fields/SourceField.h"

namespace tyx::svg {

// Draws its sources (drawables elsewhere in the scene, not owned) again
// where they are, each scaled and turned about its own centre by an amount
// that grows with the centre's distance from the nearest point of a grid,
// weighted by the grid cell's entry of a table of values.
//
// A field without a usable grid (a zero or non-finite cell size, no columns
// or rows, or fewer values than rows x columns) draws its enabled sources
// unchanged.
//
// Stream: "IMFL" v1.1 (any version read); layout in ImageField::describe.
class ImageField : public SourceField {
public:
    ImageField();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(ImageField);
    // The grid and scale fields; no sources.
    core::Ref<Node> clone() const override;
    // `sourceToField` is the field's world matrix times the source's; the
    // sources lose Listed in computeBounds.
    bool copyPlacement(const math::Mat3& sourceToField, const math::Box2& bounds,
                       math::Mat3& placement) const override;
    // Whether the grid and the values can be used (see the class comment).
    bool usableGrid() const;

    uint64_t columns = 0;
    uint64_t rows = 0;
    std::vector<float> values; // rows x columns, row after row
    math::Vec2 cellSize{0, 0};
    float minScale = 0;
    float maxScale = 1;
    float turn = 0; // radians
    float radius = 1;

private:
    math::Mat3 sourceToField(const NodeTransform& field, const NodeTransform& source) const override;
};

} // namespace tyx::svg
