#pragma once

#include "math/Mat3.h"
#include "svg/Node.h"

namespace tyx::vg {
class Context;
}

namespace tyx::svg {

// A node that puts something on the screen.
class Drawable : public Node {
public:
    // Node data, then geometryScale (no chunk header of its own).
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(Drawable);
    void copyTo(Node& target) const override;

    // Draws with user-to-surface matrix viewMatrix x transform.worldMatrix and
    // this node's paint world matrices.
    virtual void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) = 0;
    // Sets localBounds().
    virtual void computeBounds() = 0;
    // Prebuilds geometry or resources; nothing by default.
    virtual void prepare(vg::Context& context);

    // Scale at which prepare() prebuilds path geometry; 0: built when drawn.
    // Kept within [0, vg::maxFlattenScale] whether set or read from a
    // stream: less than 0 and NaN count as 0.
    float geometryScale() const { return geometryScale_; }
    void setGeometryScale(float scale) { geometryScale_ = clampedGeometryScale(scale); }
    static float clampedGeometryScale(float scale);

private:
    float geometryScale_ = 1;
};

} // namespace tyx::svg
