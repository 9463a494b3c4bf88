#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "svg/Drawable.h"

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
class GridField : public Drawable {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(GridField);
    // The grid, scale and spare fields; no sources.
    core::Ref<Node> clone() const override;
    // Clears the transform components and the local matrix, then the node
    // update.
    void update(double time) override;
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // The union of the sources' local bounds; the sources lose Visible and
    // Listed (the field draws them).
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;

    // The placement of the copy of a source whose geometry has `bounds` and
    // is drawn with `sourceToField`: the matrix to apply before it, or false
    // when the copy is skipped.
    bool copyPlacement(const math::Mat3& sourceToField, const math::Box2& bounds, math::Mat3& placement) const;

    std::vector<core::Ref<Drawable>> sources;
    math::Vec2 cellSize{0, 0};
    float minScale = 0; // at weight 0
    float maxScale = 1; // at weight 1
    float turn = 0;     // radians
    float radius = 1;
    std::array<uint8_t, 64> spare{}; // kept and written back

private:
    bool busy_ = false; // drawing or preparing: a source that leads back here is not entered again
};

} // namespace tyx::svg
