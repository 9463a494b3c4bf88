/*
 * Lays text along a model's path. layOut converts the text into glyph codes and pen positions
 * once. It then finds the point and direction at each glyph's distance along the path and stores a
 * placement matrix and that distance. draw replays the placements through the context, one glyph
 * at a time, and skips glyphs that lie off the path. computeBounds and the path text controller's
 * apply both run layOut, and draw runs it when no placements exist yet. Reading accepts only
 * versions 1.4 and 1.5, and complete rejects a text with no paint or with oversized lists.
 */
#include "svg/text/PathText.h"

#include <cmath>

#include "core/Factory.h"
#include "core/Log.h"
#include "svg/Controller.h"
#include "svg/Model.h"
#include "svg/text/GlyphRun.h"
#include "vg/Context.h"
#include "vg/Font.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::svg {

class PathTextCreator final : public core::CreatorFor<PathText> {};
static PathTextCreator pathTextCreator;

namespace {

// Version 1.5 is what is written; it is the only version that carries the scale envelope.
constexpr io::ChunkHeader pathTextHeader("PTXT", 1, 5);
// Version 1.4 has no scale envelope.
constexpr uint16_t versionWithoutEnvelope = 0x0104;
constexpr float halfTurn = 3.1415927f;

// The default scale envelope holds a single key of value 1, so glyphs are sized by glyphScale
// alone.
core::Ref<math::Envelope> constantOne() {
    core::Ref<math::Envelope> one(math::Envelope::create());
    math::EnvelopeKey key;
    key.value = 1;
    one->addKey(key);
    return one;
}

// Only reading can fail here, with a log line for any version other than 1.4 or 1.5. Writing
// always passes because it writes pathTextHeader.
template <class Ar> bool knownVersion(Ar&, const io::ChunkHeader& found) {
    if constexpr (Ar::reading) {
        if (found.version != versionWithoutEnvelope && found.version != pathTextHeader.version) {
            core::Log::instance().print("SVG: path text version %d.%d cannot be read", found.major(), found.minor());
            return false;
        }
    }
    return true;
}

} // namespace

PathText::PathText() : scaleEnvelope(constantOne()) {}

PathText::~PathText() = default;

// "PTXT", drawable data, the font and the path model (pointer records), the
// scale envelope (1.5 only, required), the optional fill and stroke paints,
// text, glyphs (i32 each), glyphPositions, startDistance, glyphScale,
// letterSpacing, baselineShift, glyphPlacements, glyphDistances, blendMode,
// a spare byte and a spare block of nine floats.
template <class Self, class Ar> bool PathText::describe(Self& self, Ar& ar) {
    // found starts as the current header, so when writing, the version test below sees 1.5 and the
    // envelope is written.
    io::ChunkHeader found = pathTextHeader;
    if (!ar.code(pathTextHeader, found) || !knownVersion(ar, found)) return false;
    if (!Drawable::fields(self, ar) || !ar.pointer(self.font) || !ar.pointer(self.pathModel)) return false;
    // A 1.4 stream skips this, and the node keeps the constant-one envelope set by the
    // constructor.
    if (found.version != versionWithoutEnvelope && !requiredEnvelope(ar, self.scaleEnvelope)) return false;
    return ar.optionalObject(self.fillPaint) && ar.optionalObject(self.strokePaint) && ar(self.text) &&
           ar.list(self.glyphs) && ar.list(self.glyphPositions) &&
           ar(self.startDistance, self.glyphScale, self.letterSpacing, self.baselineShift) &&
           ar.list(self.glyphPlacements) && ar.list(self.glyphDistances) &&
           ar(self.blendMode, self.spareByte, self.spareBlock);
}

TYX_DEFINE_FIELDS(PathText)

bool PathText::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathText::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

bool PathText::complete() const {
    if (!fillPaint && !strokePaint) {
        core::Log::instance().print("SVG: path text \"%s\" has neither a fill nor a stroke paint", name().c_str());
        return false;
    }
    // Positions may hold one entry more than the glyphs, for the pen after the last glyph.
    if (glyphs.size() > maxTextGlyphs || glyphPositions.size() > maxTextGlyphs + 1 ||
        glyphPlacements.size() > maxTextGlyphs || glyphDistances.size() > maxTextGlyphs) {
        core::Log::instance().print("SVG: path text \"%s\" has more than %llu glyphs", name().c_str(),
                                    static_cast<unsigned long long>(maxTextGlyphs));
        return false;
    }
    return true;
}

core::Ref<Node> PathText::clone() const {
    core::Ref<PathText> copy(new PathText);
    copyTo(*copy);
    return copy;
}

void PathText::copyTo(Node& target) const {
    if (auto* t = dynamic_cast<PathText*>(&target)) {
        t->glyphs = glyphs;
        t->glyphPositions = glyphPositions;
        t->glyphPlacements = glyphPlacements;
        t->glyphDistances = glyphDistances;
        // The envelope goes through copyEnvelope and each paint is cloned, while the font and path
        // model references are shared.
        t->scaleEnvelope = copyEnvelope(scaleEnvelope);
        t->text = text;
        t->font = font;
        t->pathModel = pathModel;
        t->startDistance = startDistance;
        t->glyphScale = glyphScale;
        t->letterSpacing = letterSpacing;
        t->baselineShift = baselineShift;
        t->blendMode = blendMode;
        t->spareByte = spareByte;
        t->spareBlock = spareBlock;
        t->fillPaint = fillPaint ? core::Ref<vg::Paint>(fillPaint->clone()) : nullptr;
        t->strokePaint = strokePaint ? core::Ref<vg::Paint>(strokePaint->clone()) : nullptr;
    }
    Drawable::copyTo(target);
}

void PathText::link() {
    Node::link();
    if (fillPaint) linkPaint(*fillPaint);
    if (strokePaint) linkPaint(*strokePaint);
}

void PathText::computeBounds() { layOut(); }

void PathText::layOut() {
    if (!pathModel || !font || text.empty()) return;
    // The bounds are a fixed placeholder box and do not depend on where the glyphs land.
    setLocalBounds(math::Box2({-1, -1}, {1, 1}));
    // Glyphs already present (from a stream or an earlier layout) are kept. After text changes,
    // glyphs must be cleared for the new text to be converted.
    if (glyphs.empty()) layOutGlyphs(*font, text, glyphs, glyphPositions);
    // Resizing only when the count differs keeps the repeated layouts driven by the controller
    // free of allocation.
    if (glyphPlacements.size() != glyphs.size()) glyphPlacements.resize(glyphs.size());
    if (glyphDistances.size() != glyphs.size()) glyphDistances.resize(glyphs.size());
    // Each layout overwrites the node's own transform with the model's.
    transform() = pathModel->transform();
    vg::Path* path = pathModel->path.get();
    // Moves the glyph across the path by baselineShift less the font's baseline. For example, a
    // shift of 2 with a baseline of 10 gives a translation of (0, -8).
    const math::Mat3 baseline = math::Mat3::translation(0, baselineShift - font->baseline());
    const float spacing = letterSpacing * glyphScale;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // A glyph without a position (a damaged file) stands at the start.
        const float penX = i < glyphPositions.size() ? glyphPositions[i].x : 0;
        // Later glyphs get smaller distances. For example, startDistance 100, letterSpacing 1,
        // glyphScale 2 and pen x 15 give d = 100 - 2 x 15 = 70.
        const float d = startDistance - spacing * penX;
        glyphDistances[i] = d;
        math::Vec2 p{0, 0}, q{1, 0};
        // Without a path the glyph sits at (0, 0) facing +x. The command count asks for a point on
        // the whole path, with p the point and q the direction.
        if (path) path->getPointAtDistance(int64_t(path->commands().size()), d, p, q);
        const float length = std::sqrt(q.x * q.x + q.y * q.y);
        // A near-zero direction is left unscaled rather than divided by its tiny length.
        if (length >= 1e-20f) q = q * (1 / length);
        // The half turn reverses the path direction, matching distances that fall as the pen moves
        // right.
        const float theta = std::atan2(q.y, q.x) + halfTurn;
        const float s = float(scaleEnvelope ? scaleEnvelope->evaluate(d) : 1.0) * glyphScale;
        const float c = std::cos(theta) * s, n = std::sin(theta) * s;
        // The glyph is first moved by the baseline offset, then rotated and scaled by s, then
        // placed at p. With q = (1, 0), theta is a half turn, so c = -s and n is about 0.
        glyphPlacements[i] = math::Mat3{{{c, -n, p.x}, {n, c, p.y}, {0, 0, 1}}} * baseline;
    }
}

void PathText::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    if (!pathModel || !font || text.empty()) return;
    // This covers a node read from a stream whose bounds were never computed.
    if (glyphPlacements.empty()) layOut();
    const int mode = setGlyphPaints(context, transform, fillPaint.get(), strokePaint.get(), blendMode);
    // Mode 0 means neither paint is present; setGlyphPaints changed nothing in the context in that
    // case.
    if (!mode) return;
    const math::Mat3 m = viewMatrix * transform.worldMatrix;
    // Without a path the length is 0, so only glyphs at distance exactly 0 are drawn.
    const float length = pathModel->path ? float(pathModel->path->getLength()) : 0;
    // Taking the smallest of the three lists keeps mismatched stored lists from being indexed past
    // their end.
    const size_t count = std::min({glyphs.size(), glyphPlacements.size(), glyphDistances.size()});
    for (size_t i = 0; i < count; ++i) {
        const float d = glyphDistances[i];
        // The negated test also skips a NaN distance.
        if (!(d >= 0 && d <= length)) continue;
        context.glyphUserToSurface = m * glyphPlacements[i];
        context.drawGlyph(font.get(), glyphs[i], mode);
    }
}

} // namespace tyx::svg
