#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "svg/Drawable.h"

namespace tyx::vg {
class Font;
class Paint;
} // namespace tyx::vg

namespace tyx::svg {

// A line of text in one font, filled and / or stroked. The glyph codes and
// pen positions are built by computeBounds() from `text` and stored with the
// node, so that drawing only runs the glyphs through the context.
//
// Stream: "TEXT" v1.1 (any version read); layout in Text::describe. A stored
// text with neither paint fails to read; more than maxTextGlyphs glyphs fail
// too.
class Text : public Drawable {
public:
    Text();
    ~Text() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(Text);
    bool complete() const;
    // Font shared, paints shared, glyphs and positions copied.
    core::Ref<Node> clone() const override;
    // Links the controllers, then the paints' patterns.
    void link() override;
    void copyTo(Node& target) const override;
    // The glyph run with the paints present (nothing without glyphs, font or
    // paint), at viewMatrix x transform.worldMatrix.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // Lays the text out (glyphs and positions) and sets the bounds to the box
    // of the placed glyphs, with the pivot at its centre. Nothing without a
    // font or text.
    void computeBounds() override;

    std::string text;
    std::vector<int32_t> glyphs;
    // One per placed glyph, then the pen after the last.
    std::vector<math::Vec2> glyphPositions;
    core::Ref<vg::Font> font;
    core::Ref<vg::Paint> fillPaint;
    core::Ref<vg::Paint> strokePaint;
    uint8_t blendMode = 1;
    uint8_t spareByte = 0;
    std::array<float, 9> spareBlock{};
};

} // namespace tyx::svg
