#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "math/Envelope.h"
#include "svg/Drawable.h"

namespace tyx::vg {
class Font;
class Paint;
} // namespace tyx::vg

namespace tyx::svg {

class Model;

// Text set glyph by glyph along the path of a model. Glyph i stands at the
// distance startDistance - letterSpacing x glyphScale x (its pen x) along the
// path, turned with the path's direction plus half a turn and scaled by
// scaleEnvelope(distance) x glyphScale; baselineShift (less the font's
// baseline) moves it across the path. Glyphs beyond either end of the path
// are not drawn. The node takes the model's whole transform at each layout,
// so the text stands wherever the model stands.
//
// Stream: "PTXT" v1.5 (1.4, without the scale envelope, is read too; other
// versions fail); layout in PathText::describe. A stored path text with
// neither paint, or with more than maxTextGlyphs glyphs, fails to read.
class PathText : public Drawable {
public:
    PathText();
    ~PathText() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(PathText);
    bool complete() const;
    core::Ref<Node> clone() const override;
    // Links the controllers, then the paints' patterns.
    void link() override;
    void copyTo(Node& target) const override;
    // Each glyph whose distance lies on the path, at viewMatrix x
    // transform.worldMatrix x its placement. Lays out first when there are no
    // placements yet.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // The layout (below).
    void computeBounds() override;

    // Converts the text when there are no glyphs, copies the model's
    // transform and computes every glyph's distance and placement. Sets the
    // bounds to the box of (-1, -1) and (1, 1). Nothing without model, font
    // or text. Allocates only when the glyph count changes.
    void layOut();

    std::string text;
    std::vector<int32_t> glyphs;
    std::vector<math::Vec2> glyphPositions;
    core::Ref<vg::Font> font;
    core::Ref<Model> pathModel;
    core::Ref<math::Envelope> scaleEnvelope;
    core::Ref<vg::Paint> fillPaint;
    core::Ref<vg::Paint> strokePaint;
    float startDistance = 0;
    float glyphScale = 1;
    float letterSpacing = 1;
    float baselineShift = 0;
    std::vector<math::Mat3> glyphPlacements;
    std::vector<float> glyphDistances;
    uint8_t blendMode = 1;
    uint8_t spareByte = 0;
    std::array<float, 9> spareBlock{};
};

} // namespace tyx::svg
