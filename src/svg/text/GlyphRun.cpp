#include "svg/text/GlyphRun.h"

#include "svg/NodeTransform.h"
#include "vg/Context.h"
#include "vg/Font.h"
#include "vg/Paint.h"

namespace tyx::svg {

bool layOutGlyphs(const vg::Font& font, const std::string& text, std::vector<int32_t>& glyphs,
                  std::vector<math::Vec2>& positions) {
    // The font fills the lists without reallocating them: give it the room
    // it asks for.
    glyphs.clear();
    positions.clear();
    glyphs.reserve(text.size());
    positions.reserve(text.size() + 1);
    if (!font.layoutText(text, glyphs, positions)) {
        glyphs.clear();
        positions.clear();
        return false;
    }
    // The font moves past a missing glyph as a space that does not advance;
    // the text nodes stop positioning at the first code the font cannot draw,
    // as the glyph drawing does.
    positions.clear();
    math::Vec2 pen{0, 0};
    for (int32_t code : glyphs) {
        const vg::Glyph* glyph = font.findGlyph(code);
        if (!glyph) break;
        positions.push_back(pen);
        pen = pen + glyph->advance;
    }
    positions.push_back(pen);
    return true;
}

math::Box2 glyphRunBounds(const vg::Font& font, const std::vector<int32_t>& glyphs,
                          const std::vector<math::Vec2>& positions) {
    math::Box2 total;
    // The last position is the pen after the run, not a glyph.
    const size_t placed = std::min(glyphs.size(), positions.empty() ? 0 : positions.size() - 1);
    for (size_t i = 0; i < placed; ++i) {
        const vg::Glyph* glyph = font.findGlyph(glyphs[i]);
        if (!glyph) break;
        math::Box2 box;
        if (glyph->path)
            box = glyph->path->bounds();
        else if (glyph->image)
            box = math::Box2({0, 0}, {float(glyph->image->width()), float(glyph->image->height())});
        else
            box = math::Box2::of({{0, 0}, glyph->advance});
        if (!box.hasArea()) continue;
        const math::Vec2 at = positions[i] - glyph->bearing;
        total.add(math::Box2(box.min + at, box.max + at));
    }
    return total;
}

int setGlyphPaints(vg::Context& context, const NodeTransform& transform, vg::Paint* fillPaint,
                   vg::Paint* strokePaint, uint8_t blendMode) {
    int mode = 0;
    if (fillPaint) {
        context.fillPaintMatrix = transform.fillPaintWorldMatrix;
        context.setPaint(vg::Context::FillMode, fillPaint);
        mode |= vg::Context::FillMode;
    }
    if (strokePaint) {
        context.strokePaintMatrix = transform.strokePaintWorldMatrix;
        context.setPaint(vg::Context::StrokeMode, strokePaint);
        mode |= vg::Context::StrokeMode;
    }
    if (mode) context.setBlendMode(blendMode);
    return mode;
}

} // namespace tyx::svg
