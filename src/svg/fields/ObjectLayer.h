#pragma once

#include <type_traits>
#include <vector>

#include "svg/Drawable.h"

namespace tyx::svg {

// Draws every source (drawables elsewhere in the scene, not owned) at each
// of a list of placements, scaled by the placement's and the layer's scale,
// faded through the drawing context's colour transform. The context's colour
// transform is restored afterwards.
//
// Stream: "OBLD" v1.1 (any version read); layout in ObjectLayer::describe.
class ObjectLayer : public Drawable {
public:
    struct Object {
        float x = 0;
        float y = 0;
        float scale = 1;
    };

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(ObjectLayer);
    // Node data with cloned children, the placements, scale and fade; the
    // clone's sources are its own children that are drawables.
    core::Ref<Node> clone() const override;
    // objects x sources copies, placements outer, sources inner.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // Always the box of (-1, -1) and (1, 1).
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;

    std::vector<Object> objects;
    std::vector<core::Ref<Drawable>> sources;
    float objectScale = 1;
    float fade = 0; // 0 opaque, 1 faded out; colour scale 1 - fade in all four channels

private:
    bool busy_ = false; // drawing or preparing: a source that leads back here is not entered again
};

// Placement record: x, y, scale.
template <class Ar, class O>
    requires std::is_same_v<std::remove_const_t<O>, ObjectLayer::Object>
bool fields(Ar& ar, O& object) {
    return ar(object.x, object.y, object.scale);
}

} // namespace tyx::svg
