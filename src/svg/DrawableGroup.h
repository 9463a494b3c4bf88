#pragma once

#include "svg/Drawable.h"

namespace tyx::svg {

// A drawable that draws its drawable children under the transform it is
// drawn with, so clones and transformers can draw one group many times.
// Stream: "DRGP" v1.1; layout in DrawableGroup::describe.
class DrawableGroup : public Drawable {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(DrawableGroup);
    core::Ref<Node> clone() const override;

    // Each drawable child, in order, with world = transform.world x child local.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // The box of the children's local bounds as stored; hides the drawable
    // children from the renderer's list since the group draws them.
    void computeBounds() override;
    void prepare(vg::Context& context) override;
};

} // namespace tyx::svg
