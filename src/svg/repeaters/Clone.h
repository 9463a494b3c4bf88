#pragma once

#include "svg/Drawable.h"
#include "svg/repeaters/Sources.h"

namespace tyx::svg {

// Draws one source drawable again under its own transform, without copying
// it. The source lives elsewhere in the tree; the clone only refers to it
// and neither its world matrix nor its Visible flag is consulted.
//
// Stream: "CLON" v1.1 (any version read); layout in Clone::describe. No
// geometryScale is stored.
class Clone : public Drawable, public SourceHolder {
public:
    Clone();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(Clone);
    // Shares the source.
    core::Ref<Node> clone() const override;
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // The source's local bounds (computed first when they have no area),
    // moved so that their centre is at the origin.
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;
    void collectSources(std::vector<Node*>& out) const override;

    core::Ref<Drawable> source;
};

} // namespace tyx::svg
