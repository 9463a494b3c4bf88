#pragma once

#include <array>
#include <cstdint>

#include "math/Vec.h"
#include "svg/Drawable.h"
#include "vg/ShaderCache.h"

namespace tyx::vg {
class Image;
class Paint;
} // namespace tyx::vg

namespace tyx::svg {

// A bitmap drawn as a textured rectangle through the context's image batcher.
// The rectangle and its texture coordinates are the bitmap's own quad;
// `size` only gives the bounds. imageMode 1 draws the texels with the
// default paint; 2 (multiply) and 3 (stencil) combine them with `paint` and
// draw nothing without one; other modes draw nothing.
//
// Stream: "IMAG" v1.1 (any version read); layout in Image::describe.
class Image : public Drawable {
public:
    Image();
    ~Image() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(Image);
    // Image and paint shared, the other fields copied.
    core::Ref<Node> clone() const override;
    // Links the controllers, then the paint's pattern.
    void link() override;
    void copyTo(Node& target) const override;
    // Queues the bitmap at viewMatrix x transform.worldMatrix after flushing
    // the records pending before it. Changes no context state when it draws
    // nothing.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // Keeps bounds that have an area; otherwise the box of (0, 0) and size.
    void computeBounds() override;

    core::Ref<vg::Image> image;
    vg::ImageMode imageMode = vg::ImageMode::Normal;
    std::array<float, 2> sparePair{};
    math::Vec2 size{0, 0};
    core::Ref<vg::Paint> paint;
    uint8_t blendMode = 1;
    uint8_t spareByte = 0;
    std::array<float, 9> spareBlock{};
};

} // namespace tyx::svg
