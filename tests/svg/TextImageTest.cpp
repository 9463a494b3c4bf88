/*
 * Tests cover text, path-text, image and state nodes: how a font lays out glyph positions and
 * bounds, how glyphs are placed along a model's path, how controllers drive node fields, how
 * objects round trip through the core factory, and how they clone. Helpers build small paths, a
 * four-glyph font and solid paints. roundTripAll writes several objects to one stream and reads
 * them back linked. expectTruncationsFail checks that each short cut of such a stream throws and
 * leaves no object alive. Each test opens the log in a temporary directory, so a test can search
 * the log for the messages that refused reads write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SceneFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/ColorController.h"
#include "svg/Model.h"
#include "svg/state/ColorTransform.h"
#include "svg/state/ColorTransformController.h"
#include "svg/state/Image.h"
#include "svg/state/ScissorState.h"
#include "svg/text/GlyphRun.h"
#include "svg/text/PathText.h"
#include "svg/text/PathTextController.h"
#include "svg/text/Text.h"
#include "vg/Context.h"
#include "vg/Font.h"
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Box2;
using math::Mat3;
using math::Vec2;

// Builds a closed rectangle: a move to (x0, y0), lines to the other three corners, and a close.
// That is five commands for four points, since ClosePath takes no coordinates. A failed setData is
// flagged, but the path is still returned.
Ref<vg::Path> box(float x0, float y0, float x1, float y1) {
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo, vg::Path::LineTo, vg::Path::LineTo,
                                vg::Path::ClosePath};
    const float coordinates[] = {x0, y0, x1, y0, x1, y1, x0, y1};
    Ref<vg::Path> path(new vg::Path);
    EXPECT_TRUE(path->setData(commands, coordinates));
    return path;
}

// A two-point open path, used below as the path a PathText follows.
Ref<vg::Path> line(Vec2 from, Vec2 to) {
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo};
    const float coordinates[] = {from.x, from.y, to.x, to.y};
    Ref<vg::Path> path(new vg::Path);
    EXPECT_TRUE(path->setData(commands, coordinates));
    return path;
}

// A glyph with an outline and a pen advance and no image.
vg::Glyph outlineGlyph(char32_t code, Ref<vg::Path> path, Vec2 advance) {
    vg::Glyph g;
    g.code = int32_t(code);
    g.path = std::move(path);
    g.advance = advance;
    return g;
}

// A: outline (0, -10)-(18, 2), advance 20; B: outline (0, -10)-(20, 0),
// advance 20; I: a 4 x 6 bitmap, advance 5; space: advance 6, no shape.
Ref<vg::Font> testFont() {
    Ref<vg::Font> font(new vg::Font);
    std::vector<vg::Glyph> glyphs;
    glyphs.push_back(outlineGlyph('A', box(0, -10, 18, 2), {20, 0}));
    glyphs.push_back(outlineGlyph('B', box(0, -10, 20, 0), {20, 0}));
    vg::Glyph bitmap;
    bitmap.code = 'I';
    bitmap.image = Ref<vg::Image>(new vg::Image);
    // 24 bytes fill the 4 x 6 coverage bitmap; its extent, not an outline, gives the glyph's box
    // in the layout test.
    bitmap.image->setPixels(vg::Image::Coverage, 4, 6, std::vector<uint8_t>(24, 255));
    bitmap.advance = {5, 0};
    glyphs.push_back(bitmap);
    vg::Glyph space;
    space.code = ' ';
    space.advance = {6, 0};
    glyphs.push_back(space);
    EXPECT_TRUE(font->setGlyphs(std::move(glyphs)));
    font->setBaseline(3);
    return font;
}

// Every paint in these tests is a plain colour, (1, 0, 0, 1) unless one is given.
Ref<vg::Paint> solid(math::Vec4 color = {1, 0, 0, 1}) {
    Ref<vg::Paint> paint(new vg::Paint);
    paint->setColor(color);
    return paint;
}

// Writes the objects into one stream and reads them back linked, so that
// pointer records between them resolve.
std::vector<Ref<core::Object>> roundTripAll(std::initializer_list<const core::Object*> objects,
                                            std::string* bytes = nullptr) {
    auto& factory = core::Factory::instance();
    std::ostringstream out;
    // All objects are written in one session begun here, so every object shares it.
    factory.beginWrite();
    for (const core::Object* object : objects)
        factory.writeToStream(out, object);
    // The bytes are kept so that a caller can compare a second write byte for byte and cut the
    // stream for truncation checks.
    if (bytes) *bytes = out.str();
    std::istringstream in(out.str());
    factory.clearLinker();
    std::vector<Ref<core::Object>> back;
    // Reads exactly as many objects as were written, in the same order, so back[i] is the copy of
    // objects[i].
    for (size_t i = 0; i < objects.size(); ++i)
        back.emplace_back(factory.readFromStream(in));
    // link() runs only after every object is read; a false result fails the test.
    EXPECT_TRUE(factory.link());
    return back;
}

// Every cut of `bytes` short of the whole fails with a factory exception,
// and leaves no object alive.
void expectTruncationsFail(const std::string& bytes, size_t objectCount) {
    // The live object count is taken before and compared after, so any object leaked by a failed
    // read shows up.
    const uint64_t before = core::Object::liveCount();
    // Cut lengths are 0, 3, 6 and so on, while n + 1 stays below the size; a 10-byte stream is cut
    // to 0, 3 and 6 bytes.
    for (size_t n = 0; n + 1 < bytes.size(); n += 3) {
        std::istringstream in(bytes.substr(0, n));
        auto& factory = core::Factory::instance();
        factory.clearLinker();
        std::vector<Ref<core::Object>> read;
        // The throw must come from somewhere in reading the objectCount objects; n goes into the
        // failure message to name the cut.
        EXPECT_THROW(
            {
                for (size_t i = 0; i < objectCount; ++i)
                    read.emplace_back(factory.readFromStream(in));
            },
            core::FactoryException)
            << n;
        // Objects read before the throw drop their links, so the live count can fall back to its
        // starting value.
        factory.clearLinker();
        for (auto& object : read)
            if (auto* node = dynamic_cast<Node*>(object.get())) node->releaseLinks();
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

// Each test logs to demo.log in its own temporary directory; log() returns that file's whole text.
class TextImageTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string log() const { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

// ---- Text ----

TEST_F(TextImageTest, TextLayoutPlacesGlyphsAlongThePenAndCentresThePivot) {
    // positions holds one more entry than glyphs, the pen after the last advance; bounds is the
    // expected local box, and its centre is the expected pivot.
    struct Case {
        const char* text;
        std::vector<int32_t> glyphs;
        std::vector<Vec2> positions;
        Box2 bounds;
    };
    // Tracing ACB: A stands at 0 and advances 20, the space at 20 advances 6, and B at 26 ends the
    // pen at 46, which is also the bounds' right edge.
    const Case cases[] = {
        {"AB", {'A', 'B'}, {{0, 0}, {20, 0}, {40, 0}}, Box2({0, -10}, {40, 2})},
        // The font has no C: it becomes a space, which this font has.
        {"ACB", {'A', ' ', 'B'}, {{0, 0}, {20, 0}, {26, 0}, {46, 0}}, Box2({0, -10}, {46, 2})},
        // Bitmaps give their extent; a shapeless space adds no box.
        {"I A", {'I', ' ', 'A'}, {{0, 0}, {5, 0}, {11, 0}, {31, 0}}, Box2({0, -10}, {29, 6})},
    };
    // Each case uses a fresh Text, so computeBounds fills glyphs, positions, bounds and pivot from
    // nothing.
    for (const Case& c : cases) {
        Ref<Text> text(new Text);
        text->font = testFont();
        text->text = c.text;
        text->computeBounds();
        EXPECT_EQ(text->glyphs, c.glyphs) << c.text;
        EXPECT_EQ(text->glyphPositions, c.positions) << c.text;
        EXPECT_EQ(text->localBounds(), c.bounds) << c.text;
        // Layout sets the pivot flag as well as the pivot value.
        EXPECT_TRUE(text->transform().flags & NodeTransform::HasPivot);
        EXPECT_EQ(text->transform().pivot, c.bounds.center()) << c.text;
    }
    // The worked example: (0, -10)-(40, 2) turns about (20, -4).
    Ref<Text> text(new Text);
    text->font = testFont();
    text->text = "AB";
    text->computeBounds();
    EXPECT_EQ(text->transform().pivot, Vec2(20, -4));
}

// The glyph list still holds all four codes, but only three positions come out: A at 0, B at 20,
// and the pen after B at 40.
TEST_F(TextImageTest, TextStopsPositioningAtAGlyphTheFontCannotDraw) {
    // A font without a space: the third character (unknown, so a space)
    // has no record; positions and bounds come from the first two.
    Ref<vg::Font> font(new vg::Font);
    std::vector<vg::Glyph> glyphs;
    glyphs.push_back(outlineGlyph('A', box(0, -10, 18, 2), {20, 0}));
    glyphs.push_back(outlineGlyph('B', box(0, -10, 20, 0), {20, 0}));
    ASSERT_TRUE(font->setGlyphs(std::move(glyphs)));
    Ref<Text> text(new Text);
    text->font = font;
    text->text = "ABCA";
    text->computeBounds();
    EXPECT_EQ(text->glyphs, (std::vector<int32_t>{'A', 'B', ' ', 'A'}));
    EXPECT_EQ(text->glyphPositions, (std::vector<Vec2>{{0, 0}, {20, 0}, {40, 0}}));
    EXPECT_EQ(text->localBounds(), Box2({0, -10}, {40, 2}));
}

// With no font, computeBounds makes no glyphs from the text.
TEST_F(TextImageTest, TextWithoutFontOrCharactersKeepsItsLayout) {
    Ref<Text> text(new Text);
    text->text = "AB";
    text->computeBounds(); // no font
    EXPECT_TRUE(text->glyphs.empty());
    text->font = testFont();
    // With a font but empty text, preset glyphs are kept as they are and no pivot is set.
    text->text.clear();
    text->glyphs = {'A'};
    text->computeBounds(); // no text
    EXPECT_EQ(text->glyphs, (std::vector<int32_t>{'A'}));
    EXPECT_FALSE(text->transform().flags & NodeTransform::HasPivot);
}

TEST_F(TextImageTest, TextRoundTripsAndClonesShareFontAndPaints) {
    Ref<vg::Font> font = testFont();
    Ref<Text> text(new Text);
    text->setName("title");
    text->font = font;
    text->text = "BA";
    text->fillPaint = solid();
    text->blendMode = 4;
    // The spare fields get non-zero values so that the test can see them survive the trip.
    text->spareByte = 7;
    text->spareBlock[3] = 2.5f;
    text->setGeometryScale(3);
    text->computeBounds();

    std::string bytes;
    // The font is written first, and the text refers to it; back[0] is the read font.
    auto back = roundTripAll({font.get(), text.get()}, &bytes);
    auto readText = back[1].cast<Text>();
    ASSERT_TRUE(readText);
    // The read text points at the read font, not at the original one.
    EXPECT_EQ(readText->font.get(), back[0].get());
    EXPECT_EQ(readText->text, "BA");
    EXPECT_EQ(readText->glyphs, text->glyphs);
    EXPECT_EQ(readText->glyphPositions, text->glyphPositions);
    // The stroke paint was never set and stays empty after reading.
    EXPECT_TRUE(readText->fillPaint && !readText->strokePaint);
    EXPECT_EQ(readText->blendMode, 4);
    EXPECT_EQ(readText->spareBlock[3], 2.5f);
    EXPECT_EQ(readText->geometryScale(), 3);
    // Writing the read objects again must give identical bytes, so every field is written back as
    // it was read.
    std::string again;
    roundTripAll({back[0].get(), readText.get()}, &again);
    EXPECT_EQ(again, bytes);
    expectTruncationsFail(bytes, 2);

    // A clone shares the font and fill paint by pointer and copies layout, spare fields and
    // geometry scale.
    auto copy = text->clone().cast<Text>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->font.get(), font.get());
    EXPECT_EQ(copy->fillPaint.get(), text->fillPaint.get());
    EXPECT_EQ(copy->glyphPositions, text->glyphPositions);
    EXPECT_EQ(copy->spareByte, 7);
    EXPECT_EQ(copy->geometryScale(), 3);
}

// A Text with no paint is written without complaint but refused when read, with a log message.
TEST_F(TextImageTest, StoredTextsNeedAPaintAndAFewGlyphs) {
    Ref<vg::Font> font = testFont();
    Ref<Text> text(new Text);
    text->font = font;
    text->text = "A";
    std::string bytes;
    core::Factory::instance().beginWrite();
    {
        std::ostringstream out;
        core::Factory::instance().writeToStream(out, font.get());
        core::Factory::instance().writeToStream(out, text.get());
        bytes = out.str();
    }
    std::istringstream in(bytes);
    auto& factory = core::Factory::instance();
    factory.clearLinker();
    // The font reads; the text record after it throws.
    Ref<core::Object> readFont(factory.readFromStream(in));
    EXPECT_THROW(factory.readFromStream(in), core::FactoryException);
    // The linker is cleared after a failed read, as in the other tests.
    factory.clearLinker();
    EXPECT_NE(log().find("has neither a fill nor a stroke paint"), std::string::npos);

    text->fillPaint = solid();
    // Glyphs are set directly, one more than maxTextGlyphs; computeBounds is not called, so they
    // stay as set when written.
    text->glyphs.assign(maxTextGlyphs + 1, 'A');
    std::ostringstream out;
    factory.beginWrite();
    factory.writeToStream(out, font.get());
    factory.writeToStream(out, text.get());
    std::istringstream big(out.str());
    factory.clearLinker();
    readFont = factory.readFromStream(big);
    EXPECT_THROW(factory.readFromStream(big), core::FactoryException);
    factory.clearLinker();
    EXPECT_NE(log().find("has more than 65536 glyphs"), std::string::npos);
}

// ---- PathText ----

// A path of length 100 running right from (0, 0) and the text "aaaa" whose
// glyphs stand at pen x 0, 10, 20 and 30; font baseline 3.
struct PathTextScene {
    Ref<vg::Font> font{new vg::Font};
    Ref<Model> model{new Model};
    Ref<PathText> text{new PathText};

    PathTextScene() {
        model->setPath(line({0, 0}, {100, 0}));
        model->strokePaint = solid();
        std::vector<vg::Glyph> glyphs;
        // The only glyph, a, has an outline (0, -5)-(8, 0) and an advance of 10.
        glyphs.push_back(outlineGlyph('a', box(0, -5, 8, 0), {10, 0}));
        font->setGlyphs(std::move(glyphs));
        font->setBaseline(3);
        text->font = font;
        text->pathModel = model;
        text->fillPaint = solid();
        text->text = "aaaa";
        // With glyphScale 2 and letterSpacing 1, each pen step of 10 moves a glyph 20 back along
        // the path from 50.
        text->startDistance = 50;
        text->glyphScale = 2;
        text->letterSpacing = 1;
        text->baselineShift = 1;
    }
};

TEST_F(TextImageTest, PathTextPlacesGlyphsBackwardsFromTheStartTurnedHalfATurn) {
    PathTextScene s;
    s.model->transform().flags |= NodeTransform::HasTranslation;
    s.model->transform().translation = {7, 9};
    s.text->computeBounds();
    ASSERT_EQ(s.text->glyphs.size(), 4u);
    // d = 50 - 1 x 2 x pen x.
    EXPECT_EQ(s.text->glyphDistances, (std::vector<float>{50, 30, 10, -10}));
    // The local bounds come out as (-1, -1)-(1, 1), not as the glyphs' extent.
    EXPECT_EQ(s.text->localBounds(), Box2({-1, -1}, {1, 1}));
    // The text takes the model's translation of (7, 9) as its own transform.
    EXPECT_EQ(s.text->transform().translation, Vec2(7, 9)); // the model's transform
    // Straight path running right: turned by pi, scale 2, then moved across
    // the path by baselineShift - baseline = 1 - 3.
    for (size_t i = 0; i < 4; ++i) {
        const double d = s.text->glyphDistances[i];
        // Path points clamp to the path's 0..100 length, so the glyph at distance -10 sits at x 0.
        const double px = std::clamp(d, 0.0, 100.0);
        // c is -2 and n is about 0, so each placement is about [[-2, 0, px], [0, -2, 4], [0, 0,
        // 1]]; the tolerance absorbs sin(pi) not being exactly zero.
        const double c = std::cos(M_PI) * 2, n = std::sin(M_PI) * 2;
        const double expected[3][3] = {{c, -n, px + -n * -2}, {n, c, 0 + c * -2}, {0, 0, 1}};
        const Mat3& m = s.text->glyphPlacements[i];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(m.m[r][k], expected[r][k], 1e-4) << i << " " << r << k;
    }
}

// Distances here are 40 - pen x: 40, 30, 20 and 10, and the envelope maps distance 30 to scale
// 0.3.
TEST_F(TextImageTest, PathTextScaleEnvelopeFollowsTheDistanceAndTheTangentTurns) {
    PathTextScene s;
    s.model->setPath(line({0, 0}, {0, 100})); // running down
    s.text->scaleEnvelope = test::linear({{0, 0}, {100, 1}});
    s.text->glyphScale = 1;
    s.text->startDistance = 40;
    s.text->computeBounds();
    // Glyph 1 at distance 30: scale 0.3, direction (0, 1) turned by pi: theta = 3pi/2.
    const double theta = std::atan2(1.0, 0.0) + M_PI, k = 0.3;
    const Mat3& m = s.text->glyphPlacements[1];
    EXPECT_NEAR(m.m[0][0], std::cos(theta) * k, 1e-5);
    EXPECT_NEAR(m.m[1][0], std::sin(theta) * k, 1e-5);
    EXPECT_NEAR(m.m[0][1], -std::sin(theta) * k, 1e-5);
    // The point on the path, moved across it by -2 in the glyph's frame.
    EXPECT_NEAR(m.m[0][2], 0 + -std::sin(theta) * k * -2, 1e-4);
    EXPECT_NEAR(m.m[1][2], 30 + std::cos(theta) * k * -2, 1e-4);
}

// Without a path model, layout makes no placements.
TEST_F(TextImageTest, PathTextWithoutModelFontOrTextLaysNothingOut) {
    PathTextScene s;
    s.text->pathModel = nullptr;
    s.text->computeBounds();
    EXPECT_TRUE(s.text->glyphPlacements.empty());
    s.text->pathModel = s.model;
    // With the model back but no text, layout still makes no placements.
    s.text->text.clear();
    s.text->computeBounds();
    EXPECT_TRUE(s.text->glyphPlacements.empty());
}

TEST_F(TextImageTest, PathTextControllerDrivesTheLayout) {
    PathTextScene s;
    Ref<PathTextController> controller(new PathTextController);
    // The start-distance curve runs from 0 at time 0 to 100 at time 10, so update(6) sets 60.
    controller->startDistance = test::linear({{0, 0}, {10, 100}});
    controller->letterSpacing = test::constant(0.5);
    s.text->addController(controller);
    s.text->update(6);
    EXPECT_EQ(s.text->startDistance, 60);
    EXPECT_EQ(s.text->letterSpacing, 0.5f);
    EXPECT_EQ(s.text->glyphScale, 2); // no envelope: kept
    // With letterSpacing 0.5 and glyphScale 2, distances are 60 - pen x: 60, 50, 40 and 30.
    EXPECT_EQ(s.text->glyphDistances, (std::vector<float>{60, 50, 40, 30}));

    Ref<Text> other(new Text); // not a path text: untouched
    // Applied to a Text, the controller must not fail; there is nothing it can set.
    controller->apply(*other, 6);

    // A clone copies each set curve as a new object and leaves unset curves empty.
    auto copy = controller->clone().cast<PathTextController>();
    ASSERT_TRUE(copy && copy->startDistance && !copy->glyphScale);
    EXPECT_NE(copy->startDistance.get(), controller->startDistance.get());

    auto back = test::roundTrip(*controller).cast<PathTextController>();
    ASSERT_TRUE(back && back->startDistance && back->letterSpacing && !back->baselineShift);
    // A controller with no curve at all is written but refused when read.
    Ref<PathTextController> empty(new PathTextController);
    std::ostringstream out;
    core::Factory::instance().beginWrite();
    core::Factory::instance().writeToStream(out, empty.get());
    std::istringstream in(out.str());
    core::Factory::instance().clearLinker();
    EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException);
    core::Factory::instance().clearLinker();
}

TEST_F(TextImageTest, PathTextRoundTripsAndReadsTheOlderVersion) {
    PathTextScene s;
    // The envelope runs from 1 at 0 to 3 at 100, so the read copy must give 2 at 50.
    s.text->scaleEnvelope = test::linear({{0, 1}, {100, 3}});
    s.text->strokePaint = solid({0, 0, 1, 1});
    s.text->spareByte = 5;
    s.text->spareBlock[0] = 1.5f;
    s.text->computeBounds();
    std::string bytes;
    // The order is font, model, then text; the text refers to both of the others.
    auto back = roundTripAll({s.font.get(), s.model.get(), s.text.get()}, &bytes);
    auto text = back[2].cast<PathText>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->pathModel.get(), back[1].get());
    EXPECT_EQ(text->font.get(), back[0].get());
    EXPECT_EQ(text->glyphPlacements, s.text->glyphPlacements);
    EXPECT_EQ(text->glyphDistances, s.text->glyphDistances);
    EXPECT_EQ(text->scaleEnvelope->evaluate(50), 2);
    EXPECT_EQ(text->spareBlock[0], 1.5f);
    std::string again;
    roundTripAll({back[0].get(), back[1].get(), text.get()}, &again);
    EXPECT_EQ(again, bytes);
    expectTruncationsFail(bytes, 3);

    // Version 1.4: the same record without the envelope.
    std::ostringstream envelopeRecord;
    // Written alone, the envelope shows its record length and where its class name sits within the
    // record.
    core::Factory::instance().writeToStream(envelopeRecord, s.text->scaleEnvelope.get());
    // The record's object identifier differs between writes: find it by its
    // class name, which stands at the same offset in both.
    const std::string record = envelopeRecord.str();
    const std::string className = "tyx::math::Envelope";
    ASSERT_NE(record.find(className), std::string::npos);
    std::string old = bytes;
    const size_t nameAt = old.find(className);
    ASSERT_NE(nameAt, std::string::npos);
    // The record starts at the name's offset in the stream minus the name's offset inside the
    // record.
    const size_t envelopeAt = nameAt - record.find(className);
    // Erasing record.size() bytes there removes the whole envelope record from the text record.
    old.erase(envelopeAt, record.size());
    const size_t headerAt = old.find("PTXT");
    ASSERT_NE(headerAt, std::string::npos);
    old[headerAt + 4] = 4; // version 1.4, little-endian
    std::istringstream in(old);
    auto& factory = core::Factory::instance();
    factory.clearLinker();
    std::vector<Ref<core::Object>> read;
    for (int i = 0; i < 3; ++i)
        read.emplace_back(factory.readFromStream(in));
    ASSERT_TRUE(factory.link());
    auto older = read[2].cast<PathText>();
    ASSERT_TRUE(older);
    // Placements are cleared so that computeBounds must rebuild them from the fields that were
    // read.
    older->glyphPlacements.clear();
    older->computeBounds();
    // Constant 1: the glyphs scale by glyphScale alone.
    EXPECT_NEAR(older->glyphPlacements[0].m[0][0], -2, 1e-5);
    EXPECT_NEAR(older->glyphPlacements[3].m[0][0], -2, 1e-5);

    old[headerAt + 4] = 3; // 1.3 is not read
    std::istringstream refused(old);
    factory.clearLinker();
    // The font and model records still read; only the text record throws.
    factory.readFromStream(refused);
    factory.readFromStream(refused);
    EXPECT_THROW(factory.readFromStream(refused), core::FactoryException);
    factory.clearLinker();
    EXPECT_NE(log().find("path text version 1.3 cannot be read"), std::string::npos);
}

TEST_F(TextImageTest, PathTextListsOfDifferentLengthsFromAFileAreSafe) {
    PathTextScene s;
    // Five glyphs meet one position, two placements and three distances, and the font lacks 'b'.
    s.text->glyphs = {'a', 'a', 'a', 'a', 'b'}; // 'b' is not in the font
    s.text->glyphPositions = {{0, 0}};
    s.text->glyphPlacements.resize(2);
    s.text->glyphDistances = {1, 2, 3};
    vg::Context context; // not initiated: drawing reaches no device
    // Drawing before layout, with the lists out of step, must not fail.
    s.text->draw(context, Mat3(), s.text->transform());
    // Layout resizes placements and distances to the glyph count, 5.
    s.text->computeBounds();
    EXPECT_EQ(s.text->glyphPlacements.size(), 5u);
    EXPECT_EQ(s.text->glyphDistances.size(), 5u);
    // Glyphs without a position stand at the start distance.
    EXPECT_EQ(s.text->glyphDistances[4], 50);
    s.text->draw(context, Mat3(), s.text->transform());

    // A Text with no positions at all, and a glyph missing from its font, must draw without
    // failing too.
    Ref<Text> text(new Text);
    text->font = s.font;
    text->fillPaint = solid();
    text->glyphs = {'a', 'b', 'a'};
    text->glyphPositions = {};
    text->draw(context, Mat3(), text->transform());
}

// A clone keeps the same font and path model pointers; the fill paint and envelope pointers
// differ.
TEST_F(TextImageTest, PathTextClonesOwnPaintsAndEnvelopeAndShareTheRest) {
    PathTextScene s;
    s.text->computeBounds();
    auto copy = s.text->clone().cast<PathText>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->font.get(), s.text->font.get());
    EXPECT_EQ(copy->pathModel.get(), s.model.get());
    EXPECT_NE(copy->fillPaint.get(), s.text->fillPaint.get());
    EXPECT_NE(copy->scaleEnvelope.get(), s.text->scaleEnvelope.get());
    EXPECT_EQ(copy->glyphPlacements, s.text->glyphPlacements);
    EXPECT_EQ(copy->startDistance, 50);
}

// ---- Image and state nodes ----

TEST_F(TextImageTest, ImageBoundsComeFromItsSizeUnlessAlreadySet) {
    // Bounds span (0, 0) to the size.
    Ref<Image> image(new Image);
    image->size = {64, 32};
    image->computeBounds();
    EXPECT_EQ(image->localBounds(), Box2({0, 0}, {64, 32}));
    // Once bounds are set, a new size and another computeBounds leave them as they were.
    image->size = {8, 8};
    image->computeBounds();
    EXPECT_EQ(image->localBounds(), Box2({0, 0}, {64, 32}));
}

TEST_F(TextImageTest, ImageRoundTripsAndClonesShareImageAndPaint) {
    Ref<vg::Image> bitmap(new vg::Image);
    bitmap->setPixels(vg::Image::Rgba, 2, 2, std::vector<uint8_t>(16, 200));
    Ref<Image> image(new Image);
    image->setName("photo");
    image->image = bitmap;
    image->paint = solid();
    image->imageMode = vg::ImageMode::Multiply;
    image->sparePair = {1, 2};
    image->size = {40, 30};
    image->blendMode = 3;
    image->spareByte = 1;
    image->spareBlock[8] = 9;
    std::string bytes;
    auto back = roundTripAll({bitmap.get(), image.get()}, &bytes);
    auto read = back[1].cast<Image>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->image.get(), back[0].get());
    EXPECT_TRUE(read->paint);
    EXPECT_EQ(read->imageMode, vg::ImageMode::Multiply);
    EXPECT_EQ(read->sparePair, (std::array<float, 2>{1, 2}));
    EXPECT_EQ(read->size, Vec2(40, 30));
    EXPECT_EQ(read->blendMode, 3);
    std::string again;
    roundTripAll({back[0].get(), read.get()}, &again);
    EXPECT_EQ(again, bytes);
    expectTruncationsFail(bytes, 2);

    // A clone shares the bitmap and paint pointers and copies the size.
    auto copy = image->clone().cast<Image>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->image.get(), bitmap.get());
    EXPECT_EQ(copy->paint.get(), image->paint.get());
    EXPECT_EQ(copy->size, Vec2(40, 30));

    // An image with no bitmap and no paint still round trips, and comes back with no bitmap.
    Ref<Image> empty(new Image); // no image, no paint
    auto emptyBack = test::roundTrip(*empty).cast<Image>();
    ASSERT_TRUE(emptyBack);
    EXPECT_FALSE(emptyBack->image);
}

TEST_F(TextImageTest, ColorTransformSetsOrResetsTheContext) {
    vg::Context context; // not initiated: the fields alone
    Ref<ColorTransform> on(new ColorTransform);
    on->colorEnabled = true;
    on->colorScale = {0.5f, 1, 1, 0.25f};
    on->colorBias = {0.1f, 0, 0, 0};
    on->draw(context, Mat3(), on->transform());
    EXPECT_TRUE(context.colorXformEnabled);
    EXPECT_EQ(context.colorXformScale, math::Vec4(0.5f, 1, 1, 0.25f));
    EXPECT_EQ(context.colorXformBias, math::Vec4(0.1f, 0, 0, 0));

    // A disabled transform resets the context to scale 1 and bias 0, whatever its own fields hold.
    Ref<ColorTransform> off(new ColorTransform);
    off->colorScale = {2, 2, 2, 2};
    off->colorBias = {1, 1, 1, 1};
    off->draw(context, Mat3(), off->transform());
    EXPECT_FALSE(context.colorXformEnabled);
    EXPECT_EQ(context.colorXformScale, math::Vec4(1, 1, 1, 1));
    EXPECT_EQ(context.colorXformBias, math::Vec4(0, 0, 0, 0));
}

TEST_F(TextImageTest, ColorTransformControllerSetsOnlyItsChannels) {
    Ref<ColorTransform> node(new ColorTransform);
    node->colorEnabled = true;
    Ref<ColorTransformController> alphaOnly(new ColorTransformController);
    // Only the alpha scale has a curve, so the other scale channels stay 1 and every bias channel
    // stays 0.
    alphaOnly->scale[3] = test::constant(0.5);
    node->addController(alphaOnly);
    node->update(0);
    EXPECT_EQ(node->colorScale, math::Vec4(1, 1, 1, 0.5f));
    EXPECT_EQ(node->colorBias, math::Vec4(0, 0, 0, 0));

    Ref<ColorTransformController> all(new ColorTransformController);
    for (size_t i = 0; i < 4; ++i) {
        // Scale channel i gets i + 1 and bias channel i gets -(i + 1).
        all->scale[i] = test::constant(double(i + 1));
        all->bias[i] = test::constant(-double(i + 1));
    }
    all->apply(*node, 0);
    EXPECT_EQ(node->colorScale, math::Vec4(1, 2, 3, 4));
    EXPECT_EQ(node->colorBias, math::Vec4(-1, -2, -3, -4));
    // colorEnabled, set true beforehand, is still true after the controller runs.
    EXPECT_TRUE(node->colorEnabled);
    Ref<Text> other(new Text);
    all->apply(*other, 0); // another class: nothing

    // A round trip keeps just the curves that were set; the others come back empty.
    auto back = test::roundTrip(*alphaOnly).cast<ColorTransformController>();
    ASSERT_TRUE(back && back->scale[3] && !back->scale[0] && !back->bias[3]);
    // A clone's curves are new objects that evaluate the same, -3 for bias[2].
    auto copy = all->clone().cast<ColorTransformController>();
    ASSERT_TRUE(copy && copy->bias[2]);
    EXPECT_NE(copy->bias[2].get(), all->bias[2].get());
    EXPECT_EQ(copy->bias[2]->evaluate(0), -3);
}

TEST_F(TextImageTest, StateNodesRoundTripByteForByte) {
    Ref<ColorTransform> color(new ColorTransform);
    color->setName("fade");
    color->colorEnabled = true;
    color->colorScale = {1, 0.5f, 0.25f, 0.75f};
    color->colorBias = {0.1f, 0.2f, 0.3f, 0.4f};
    Ref<ScissorState> scissor(new ScissorState);
    scissor->setName("mask");
    scissor->scissorOperation = ScissorState::Enable;
    std::string bytes;
    auto back = roundTripAll({color.get(), scissor.get()}, &bytes);
    auto c = back[0].cast<ColorTransform>();
    auto s = back[1].cast<ScissorState>();
    ASSERT_TRUE(c && s);
    EXPECT_TRUE(c->colorEnabled);
    EXPECT_EQ(c->colorScale, color->colorScale);
    EXPECT_EQ(c->colorBias, color->colorBias);
    // Enable reads back as 4.
    EXPECT_EQ(s->scissorOperation, 4u);
    std::string again;
    roundTripAll({c.get(), s.get()}, &again);
    EXPECT_EQ(again, bytes);
    expectTruncationsFail(bytes, 2);

    // Any non-zero byte reads as on and is written back as 1.
    std::string single;
    // In a single-object stream, the last byte is the colorEnabled flag; the test asserts it is 1.
    test::roundTrip(*color, &single);
    ASSERT_EQ(single.back(), 1);
    single.back() = 7;
    std::istringstream in(single);
    core::Factory::instance().clearLinker();
    Ref<ColorTransform> seven(dynamic_cast<ColorTransform*>(core::Factory::instance().readFromStream(in)));
    core::Factory::instance().clearLinker();
    ASSERT_TRUE(seven);
    EXPECT_TRUE(seven->colorEnabled);
    std::string written;
    test::roundTrip(*seven, &written);
    EXPECT_EQ(written.back(), 1);

    auto copyColor = color->clone().cast<ColorTransform>();
    auto copyScissor = scissor->clone().cast<ScissorState>();
    ASSERT_TRUE(copyColor && copyScissor);
    EXPECT_EQ(copyColor->colorBias, color->colorBias);
    EXPECT_EQ(copyScissor->scissorOperation, 4u);
    // A clone's name is the source's name with "Copy of " before it.
    EXPECT_EQ(copyScissor->name(), "Copy of mask");
}

TEST_F(TextImageTest, PaintControllersReachTextAndImagePaints) {
    Ref<ColorController> colorFill(new ColorController);
    // A single colour stop at position 0, with p held at 0, gives that colour: green for fill,
    // blue for stroke.
    colorFill->stops = {{{0, 1, 0, 1}, 0}};
    // Selector 1 reaches fill paints and selector 2 reaches stroke paints on Text and PathText.
    colorFill->selector = 1;
    colorFill->p = test::constant(0);
    Ref<ColorController> colorStroke(new ColorController);
    colorStroke->stops = {{{0, 0, 1, 1}, 0}};
    colorStroke->selector = 2;
    colorStroke->p = test::constant(0);

    Ref<Text> text(new Text);
    text->fillPaint = solid();
    text->strokePaint = solid();
    Ref<PathText> pathText(new PathText);
    pathText->fillPaint = solid();
    pathText->strokePaint = solid();
    Ref<Image> image(new Image);
    image->paint = solid();
    // Each node gets the fill controller first and then the stroke controller; for the image, the
    // later one wins.
    for (Node* node : std::initializer_list<Node*>{text.get(), pathText.get(), image.get()}) {
        colorFill->apply(*node, 0);
        colorStroke->apply(*node, 0);
    }
    EXPECT_EQ(text->fillPaint->color(), math::Vec4(0, 1, 0, 1));
    EXPECT_EQ(text->strokePaint->color(), math::Vec4(0, 0, 1, 1));
    EXPECT_EQ(pathText->fillPaint->color(), math::Vec4(0, 1, 0, 1));
    EXPECT_EQ(pathText->strokePaint->color(), math::Vec4(0, 0, 1, 1));
    EXPECT_EQ(image->paint->color(), math::Vec4(0, 0, 1, 1)); // one paint, whatever the selector
}

} // namespace
} // namespace tyx::svg
