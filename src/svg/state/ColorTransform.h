#pragma once

#include "math/Vec.h"
#include "svg/Drawable.h"

namespace tyx::svg {

// Draws nothing: drawing it sets the context's colour transform (colour x
// colorScale + colorBias when colorEnabled; off, scale 1 and bias 0,
// otherwise). Everything drawn after it, in this frame and later ones, takes
// that setting until the next colour transform node is drawn.
//
// Stream: "COTR" v1.1 (any version read); layout in ColorTransform::describe.
class ColorTransform : public Drawable {
public:
    ColorTransform();
    ~ColorTransform() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(ColorTransform);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    void computeBounds() override {}

    math::Vec4 colorBias{0, 0, 0, 0};
    math::Vec4 colorScale{1, 1, 1, 1};
    bool colorEnabled = false;
};

} // namespace tyx::svg
