/*
 * Text streams as "TEXT" and keeps glyph codes and pen positions, which computeBounds rebuilds
 * from text each time it runs. draw hands the whole glyph list to the context in one drawGlyphs
 * call, at a single matrix. Paints go through setGlyphPaints, so a text with no paint draws
 * nothing and leaves the context untouched. complete rejects a text with no paint or with too many
 * glyphs or positions.
 */
#include "svg/text/Text.h"

#include "core/Factory.h"
#include "core/Log.h"
#include "svg/Model.h"
#include "svg/text/GlyphRun.h"
#include "vg/Context.h"
#include "vg/Font.h"
#include "vg/Paint.h"

namespace tyx::svg {

class TextCreator final : public core::CreatorFor<Text> {};
static TextCreator textCreator;

namespace {
constexpr io::ChunkHeader textHeader("TEXT", 1, 1);
}

Text::Text() = default;

Text::~Text() = default;

// "TEXT", drawable data, the font (pointer record, no presence byte), the
// optional fill and stroke paints, text, glyphs (i32 each), glyphPositions,
// blendMode, a spare byte and a spare block of nine floats.
template <class Self, class Ar> bool Text::describe(Self& self, Ar& ar) {
    // The font is read or written before the paints, and has no presence byte.
    return ar.chunk(textHeader) && Drawable::fields(self, ar) && ar.pointer(self.font) &&
           ar.optionalObject(self.fillPaint) && ar.optionalObject(self.strokePaint) && ar(self.text) &&
           ar.list(self.glyphs) && ar.list(self.glyphPositions) &&
           ar(self.blendMode, self.spareByte, self.spareBlock);
}

TYX_DEFINE_FIELDS(Text)

bool Text::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Text::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

bool Text::complete() const {
    if (!fillPaint && !strokePaint) {
        core::Log::instance().print("SVG: text \"%s\" has neither a fill nor a stroke paint", name().c_str());
        return false;
    }
    // Positions may exceed the glyph limit by one, for the closing pen position.
    if (glyphs.size() > maxTextGlyphs || glyphPositions.size() > maxTextGlyphs + 1) {
        core::Log::instance().print("SVG: text \"%s\" has more than %llu glyphs", name().c_str(),
                                    static_cast<unsigned long long>(maxTextGlyphs));
        return false;
    }
    return true;
}

core::Ref<Node> Text::clone() const {
    core::Ref<Text> copy(new Text);
    copyTo(*copy);
    return copy;
}

void Text::copyTo(Node& target) const {
    if (auto* t = dynamic_cast<Text*>(&target)) {
        t->text = text;
        t->glyphs = glyphs;
        t->glyphPositions = glyphPositions;
        t->font = font;
        t->fillPaint = fillPaint;
        t->strokePaint = strokePaint;
        t->blendMode = blendMode;
        t->spareByte = spareByte;
        t->spareBlock = spareBlock;
    }
    Drawable::copyTo(target);
}

void Text::link() {
    Node::link();
    if (fillPaint) linkPaint(*fillPaint);
    if (strokePaint) linkPaint(*strokePaint);
}

void Text::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // Drawing depends on the stored glyphs, not on text, so glyphs read from a stream draw before
    // any layout.
    if (glyphs.empty() || !font) return;
    const int mode = setGlyphPaints(context, transform, fillPaint.get(), strokePaint.get(), blendMode);
    if (!mode) return;
    context.glyphUserToSurface = viewMatrix * transform.worldMatrix;
    context.drawGlyphs(font.get(), glyphs, mode);
}

void Text::computeBounds() {
    if (!font || text.empty()) return;
    // When conversion fails, both lists are emptied, so draw does nothing, and the earlier bounds
    // and pivot stay.
    if (!layOutGlyphs(*font, text, glyphs, glyphPositions)) return;
    const math::Box2 bounds = glyphRunBounds(*font, glyphs, glyphPositions);
    setLocalBounds(bounds);
    // A text turns and scales about its middle.
    if (bounds.isEmpty()) return;
    transform().flags |= NodeTransform::HasPivot;
    // For example, bounds (0, -10) to (40, 2) put the pivot at (20, -4).
    transform().pivot = bounds.center();
}

} // namespace tyx::svg
