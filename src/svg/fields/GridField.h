#pragma once

#include <array>
#include <cstdint>

#include "svg/fields/SourceField.h"

namespace tyx::svg {

// Draws its sources (drawables elsewhere in the scene, not owned) again
// where they lie in the field's space, each scaled between minScale and
// maxScale and turned about its own centre by how far the centre lies from
// the nearest point of a grid. The field always lies in its parent's space:
// its own transform components are ignored.
//
// A field whose cell size is zero or not finite draws its enabled sources
// unchanged.
//
// Stream: "GRFL" v1.1 (any version read); layout in GridField::describe.
class GridField : public SourceField {
public:
    GridField();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(GridField);
    // The grid, scale and spare fields; no sources.
    core::Ref<Node> clone() const override;
    // Clears the transform components and the local matrix, then the node
    // update.
    void update(double time) override;
    // The sources lose Visible and Listed in computeBounds.
    bool copyPlacement(const math::Mat3& sourceToField, const math::Box2& bounds,
                       math::Mat3& placement) const override;

    math::Vec2 cellSize{0, 0};
    float minScale = 0; // at weight 0
    float maxScale = 1; // at weight 1
    float turn = 0;     // radians
    float radius = 1;
    std::array<uint8_t, 64> spare{}; // kept and written back

private:
    math::Mat3 sourceToField(const NodeTransform& field, const NodeTransform& source) const override;
};

} // namespace tyx::svg
