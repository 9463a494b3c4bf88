/*
 * Unit tests for Paint's kind table, defaults, setters and stream format, run on the processor
 * without a drawing context. The stream tests go through the PaintDataStreams helpers, so they
 * share the Factory singleton's write and link state. They keep its order of calls: beginWrite
 * before writing records, clearLinker before reading, and link once every record is read, so that
 * pointer records resolve. Hand-built records use ObjectWriter in the field order that Paint
 * writes, which lets a test place values that the setters would never store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"
#include "vg/Paint.h"
#include "vg/PaintDataStreams.h"

namespace tyx::vg::test {
namespace {

using math::Mat3;
using math::Vec2;
using math::Vec4;

// The table shows one bit per gradient (0x2 to 0x10), 0x1 for a plain colour, 0x20 for a pattern
// and 0x100000 for a tint, combined by OR. For example, kind 16 is tinted radial times pattern:
// 0x4 | 0x20 | 0x100000 = 0x100024.
TEST(Paint, KindsGiveTheirVariantBits) {
    struct Case {
        uint8_t type;
        uint32_t bits;
        Paint::Gradient gradient;
        bool pattern, tinted;
    };
    const Case cases[] = {
        {0, 0x1, Paint::NoGradient, false, false},
        {1, 0x2, Paint::Linear, false, false},
        {2, 0x4, Paint::Radial, false, false},
        {3, 0x8, Paint::Conical, false, false},
        {4, 0x10, Paint::Spherical, false, false},
        {5, 0x20, Paint::NoGradient, true, false},
        {6, 0x100002, Paint::Linear, false, true},
        {7, 0x100004, Paint::Radial, false, true},
        {8, 0x100008, Paint::Conical, false, true},
        {9, 0x100010, Paint::Spherical, false, true},
        {10, 0x100020, Paint::NoGradient, true, true},
        {11, 0x22, Paint::Linear, true, false},
        {12, 0x24, Paint::Radial, true, false},
        {13, 0x28, Paint::Conical, true, false},
        {14, 0x30, Paint::Spherical, true, false},
        {15, 0x100022, Paint::Linear, true, true},
        {16, 0x100024, Paint::Radial, true, true},
        {17, 0x100028, Paint::Conical, true, true},
        {18, 0x100030, Paint::Spherical, true, true},
        // Kinds a file may carry that do not exist: no bits, nothing to draw.
        {19, 0, Paint::NoGradient, false, false},
        {255, 0, Paint::NoGradient, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(Paint::variantBits(c.type), c.bits);
        EXPECT_EQ(Paint::gradientOf(c.type), c.gradient);
        EXPECT_EQ(Paint::hasPattern(c.type), c.pattern);
        EXPECT_EQ(Paint::isTinted(c.type), c.tinted);
    }
}

// A new paint is opaque black with radius 10, identity transforms, and no ramp or pattern.
TEST(Paint, Defaults) {
    Ref<Paint> p(new Paint());
    EXPECT_EQ(p->paintType(), 0);
    EXPECT_EQ(p->tilingMode(), Paint::Fill);
    EXPECT_EQ(p->color(), Vec4(0, 0, 0, 1));
    EXPECT_EQ(p->premultipliedColor(), Vec4(0, 0, 0, 1));
    EXPECT_EQ(p->start(), Vec2(0, 0));
    EXPECT_EQ(p->end(), Vec2(0, 0));
    EXPECT_EQ(p->radius(), 10.0f);
    EXPECT_EQ(p->rampOffset(), 0.0f);
    EXPECT_EQ(p->paintTransform(), Mat3::identity());
    EXPECT_EQ(p->patternTransform(), Mat3::identity());
    EXPECT_FALSE(p->colorRamp());
    EXPECT_FALSE(p->pattern());
}

// setColor clamps each channel to [0, 1] and turns NaN into 0, then stores rgb times alpha as the
// premultiplied colour. For example, (0.5, 0.25, 1) at alpha 0.5 gives (0.25, 0.125, 0.5).
TEST(Paint, SetColorClampsAndPremultiplies) {
    struct Case {
        const char* what;
        Vec4 given, stored, premultiplied;
    };
    const Case cases[] = {
        {"inside the range", {0.5f, 0.25f, 1, 0.5f}, {0.5f, 0.25f, 1, 0.5f}, {0.25f, 0.125f, 0.5f, 0.5f}},
        {"clamped", {2, -1, 0.5f, 4}, {1, 0, 0.5f, 1}, {1, 0, 0.5f, 1}},
        {"transparent", {1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}},
        {"NaN becomes 0", {std::nanf(""), 1, 1, 1}, {0, 1, 1, 1}, {0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Paint> p(new Paint());
        p->setColor(c.given);
        EXPECT_EQ(p->color(), c.stored);
        EXPECT_EQ(p->premultipliedColor(), c.premultiplied);
    }
}

// A focus on or outside the circle is moved along the centre-to-focus direction to 0.999 of the
// radius. For example, centre (10, 10), focus (10, 40) and r 10 give (10, 19.99). A radius that is
// zero, negative or NaN is raised to 0.01 first, so focus (3, 4) ends at (0.6, 0.8) times 0.00999.
TEST(Paint, RadialGradientKeepsTheFocusInsideTheCircle) {
    struct Case {
        const char* what;
        Vec2 centre, focus;
        float radius;
        Vec2 storedFocus;
        float storedRadius;
    };
    const Case cases[] = {
        {"focus inside is kept", {10, 10}, {13, 14}, 10, {13, 14}, 10},
        {"focus at the centre", {10, 10}, {10, 10}, 10, {10, 10}, 10},
        {"focus outside is pulled to 0.999 r", {10, 10}, {10, 40}, 10, {10, 10 + 9.99f}, 10},
        {"focus on the circle is pulled in too", {0, 0}, {-10, 0}, 10, {-9.99f, 0}, 10},
        {"radius raised to 0.01", {0, 0}, {0, 0}, 0, {0, 0}, 0.01f},
        {"negative radius", {0, 0}, {3, 4}, -5, {0.6f * 0.00999f, 0.8f * 0.00999f}, 0.01f},
        {"NaN radius", {0, 0}, {0, 0}, std::nanf(""), {0, 0}, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<Paint> p(new Paint());
        p->setRadialGradient(c.centre, c.focus, c.radius);
        EXPECT_EQ(p->start(), c.centre);
        EXPECT_NEAR(p->end().x, c.storedFocus.x, 1e-5f);
        EXPECT_NEAR(p->end().y, c.storedFocus.y, 1e-5f);
        EXPECT_EQ(p->radius(), c.storedRadius);
        // Whatever the input, the stored focus ends strictly inside the stored circle.
        EXPECT_LT((p->end() - p->start()).length(), p->radius());
    }
}

// Indices 0 to 4 address start.x, start.y, end.x, end.y and radius in that order. Setting index 5
// or -1 changes nothing, and reading index 5 gives 0.
TEST(Paint, GradientParametersAreStartEndAndRadius) {
    Ref<Paint> p(new Paint());
    for (int i = 0; i < 5; ++i)
        p->setGradientParameter(i, float(i + 1));
    p->setGradientParameter(5, 99);
    p->setGradientParameter(-1, 99);
    EXPECT_EQ(p->start(), Vec2(1, 2));
    EXPECT_EQ(p->end(), Vec2(3, 4));
    EXPECT_EQ(p->radius(), 5.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p->gradientParameter(i), float(i + 1));
    EXPECT_EQ(p->gradientParameter(5), 0.0f);
}

// Tiling modes 0 to 3 map to border clamp, edge clamp, repeat and mirrored repeat. Mode 200 shows
// that any value above 3 also gives mirrored repeat.
TEST(Paint, PatternWrapFollowsTilingMode) {
    const std::pair<uint8_t, TextureWrapMode> cases[] = {
        {0, TextureWrapMode::ClampToBorder},  {1, TextureWrapMode::ClampToEdge},      {2, TextureWrapMode::Repeat},
        {3, TextureWrapMode::MirroredRepeat}, {200, TextureWrapMode::MirroredRepeat},
    };
    Ref<Paint> p(new Paint());
    for (auto [mode, wrap] : cases) {
        p->setTilingMode(mode);
        EXPECT_EQ(p->patternWrapMode(), wrap) << int(mode);
    }
}

// A paint with every field away from its default.
Ref<Paint> fullPaint(Ref<ColorRamp> ramp, Ref<Image> pattern) {
    Ref<Paint> p(new Paint());
    // Kind 16 is tinted radial times pattern, so every field written is one the kind uses.
    p->setPaintType(16);
    p->setTilingMode(3);
    p->setColor({0.5f, 0.25f, 0.75f, 0.5f});
    p->setStart({1, 2});
    p->setEnd({3, 4});
    p->setRadius(5);
    p->setRampOffset(0.125f);
    p->setPaintTransform(Mat3::translation(7, 8));
    p->setPatternTransform(Mat3::scaling(2, 3));
    p->setColorRamp(std::move(ramp));
    p->setPattern(std::move(pattern));
    return p;
}

Ref<ColorRamp> someRamp() {
    Ref<ColorRamp> r(new ColorRamp());
    r->setStops({{{1, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 1}});
    return r;
}

Ref<Image> someImage() {
    Ref<Image> image(new Image());
    // A Grey image has one byte per texel, so 2 x 1 texels take two bytes.
    image->setPixels(Image::Grey, 2, 1, {10, 20});
    return image;
}

// clone makes a new object whose bytes match the original. The ramp and pattern are shared by
// pointer, while scalar fields such as colour and ramp offset change independently in the copy.
TEST(Paint, CloneCopiesFieldsAndSharesRampAndPattern) {
    Ref<Paint> p = fullPaint(someRamp(), someImage());
    Ref<Paint> copy(p->clone());
    ASSERT_NE(copy.get(), p.get());
    EXPECT_EQ(copy->refCount(), 1u);
    EXPECT_EQ(ownBytes(*copy), ownBytes(*p));
    EXPECT_EQ(copy->premultipliedColor(), p->premultipliedColor());
    EXPECT_EQ(copy->colorRamp().get(), p->colorRamp().get());
    EXPECT_EQ(copy->pattern().get(), p->pattern().get());
    copy->setColor({1, 1, 1, 1});
    copy->setRampOffset(0.5f);
    EXPECT_EQ(p->color(), Vec4(0.5f, 0.25f, 0.75f, 0.5f)) << "the copy is independent";
    EXPECT_EQ(p->rampOffset(), 0.125f);
}

TEST(Paint, StreamRoundTripWithRampAndPattern) {
    Ref<Image> pattern = someImage();
    Ref<Paint> p = fullPaint(someRamp(), pattern);
    // The image record comes first, as in the scene's image registry.
    const std::vector<Ref<core::Object>> copies = roundTrip({pattern.get(), p.get()});
    Ref<Image> patternCopy = copies[0].cast<Image>();
    Ref<Paint> copy = copies[1].cast<Paint>();
    ASSERT_TRUE(copy && patternCopy);
    EXPECT_EQ(copy->pattern().get(), patternCopy.get()) << "the pointer record links to the image read";
    // The ramp is written inside the paint as an owned record, so reading gives a new ramp with
    // equal stops rather than the same object.
    ASSERT_TRUE(copy->colorRamp());
    EXPECT_NE(copy->colorRamp().get(), p->colorRamp().get());
    EXPECT_EQ(copy->colorRamp()->stops(), p->colorRamp()->stops());
    EXPECT_EQ(copy->premultipliedColor(), p->premultipliedColor());
    EXPECT_EQ(copy->paintTransform(), Mat3::translation(7, 8));
    EXPECT_EQ(copy->patternTransform(), Mat3::scaling(2, 3));
}

TEST(Paint, StreamLayoutWithoutRampOrPattern) {
    Ref<Paint> p(new Paint());
    p->setPaintType(2);
    const std::string bytes = ownBytes(*p);
    // header, two bytes, 4 + 6 + 9 + 9 floats, two absent flags
    ASSERT_EQ(bytes.size(), 6u + 2 + 28 * 4 + 2);
    EXPECT_EQ(bytes.substr(0, 6), std::string("PAIN\x01\x01", 6));
    EXPECT_EQ(bytes[6], 2);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\0\0", 2));
    // radius sits after type, tiling, colour, start and end
    float radius = 0;
    // The offset is 6 header bytes, plus 2 bytes for type and tiling, plus 8 floats (colour 4,
    // start 2, end 2), which comes to byte 40.
    std::memcpy(&radius, bytes.data() + 6 + 2 + 8 * 4, 4);
    EXPECT_EQ(radius, 10.0f);
}

// The colour (2, 1, 0.5, 0.5) is out of range, which setColor would clamp. The read keeps it as
// stored and premultiplies it to (1, 0.5, 0.25, 0.5).
TEST(Paint, ReadingRecomputesPremultipliedColourWithoutClamping) {
    std::ostringstream out;
    core::ObjectWriter ar(out);
    ar.header(io::ChunkHeader("PAIN", 1, 1));
    ar(uint8_t(0), uint8_t(0), Vec4(2, 1, 0.5f, 0.5f));
    ar(Vec2(), Vec2(), 10.0f, 0.0f, Mat3(), Mat3(), false, false);
    Ref<Paint> p(new Paint());
    ASSERT_TRUE(readsInto(*p, out.str()));
    EXPECT_EQ(p->color(), Vec4(2, 1, 0.5f, 0.5f));
    EXPECT_EQ(p->premultipliedColor(), Vec4(1, 0.5f, 0.25f, 0.5f));
}

// Reading a default paint's bytes over a full paint drops its ramp and pattern rather than keeping
// the old ones.
TEST(Paint, ReadingReplacesRampAndPattern) {
    Ref<Paint> p = fullPaint(someRamp(), someImage());
    ASSERT_TRUE(readsInto(*p, ownBytes(Paint())));
    EXPECT_FALSE(p->colorRamp());
    EXPECT_FALSE(p->pattern());
    EXPECT_EQ(p->paintType(), 0);
}

// The ramp slot holds an owned Image record. The read still succeeds, but the paint keeps no ramp.
// The closing false marks the pattern as absent.
TEST(Paint, RampRecordOfAnotherClassLeavesNoRamp) {
    Ref<Image> notARamp = someImage();
    Factory::instance().beginWrite();
    std::ostringstream out;
    core::ObjectWriter ar(out);
    ar.header(io::ChunkHeader("PAIN", 1, 1));
    ar(uint8_t(1), uint8_t(0), Vec4(1), Vec2(), Vec2(), 10.0f, 0.0f, Mat3(), Mat3());
    ar.owned(notARamp);
    ar(false);
    Ref<Paint> p(new Paint());
    ASSERT_TRUE(readsInto(*p, out.str()));
    EXPECT_FALSE(p->colorRamp());
}

// The ramp record is read before the paint, so the paint's pattern pointer can link to it. Link
// succeeds, yet the pattern stays empty because the target is not an Image.
TEST(Paint, PatternPointerToAnotherClassStaysEmpty) {
    Ref<ColorRamp> notAnImage = someRamp();
    Ref<Paint> p(new Paint());
    Factory::instance().beginWrite();
    std::ostringstream out;
    Factory::instance().writeToStream(out, notAnImage.get());
    core::ObjectWriter ar(out);
    ar.header(io::ChunkHeader("PAIN", 1, 1));
    ar(uint8_t(5), uint8_t(0), Vec4(1), Vec2(), Vec2(), 10.0f, 0.0f, Mat3(), Mat3(), false, true);
    ar.pointer(notAnImage);

    Factory::instance().clearLinker();
    std::istringstream in(out.str());
    Ref<core::Object> ramp(Factory::instance().readFromStream(in));
    ASSERT_TRUE(p->readFromStream(in));
    EXPECT_TRUE(Factory::instance().link());
    EXPECT_FALSE(p->pattern());
}

TEST(Paint, CorruptedStreamsFailOrReadConsistently) {
    // Seed 17 makes the 400 random variants repeat from run to run.
    expectCorruptionsAreSurvived(*fullPaint(someRamp(), someImage()), 17);
}

TEST(Paint, EveryTruncationFails) {
    // Both the full paint, with owned ramp and pattern records, and the bare default must reject
    // every proper prefix.
    expectEveryTruncationFails(*fullPaint(someRamp(), someImage()));
    expectEveryTruncationFails(Paint());
}

// Bytes 4 and 5 hold the header's two version numbers, both 1, and byte 0 starts the PAIN tag.
// Changing either version to 0 or 2, or the tag's first letter, must make the read fail.
TEST(Paint, OtherHeaderVersionsFail) {
    Ref<Paint> p(new Paint());
    std::string bytes = ownBytes(*p);
    for (auto [index, value] : {std::pair{4, 0}, {4, 2}, {5, 0}, {5, 2}, {0, 'X'}}) {
        std::string changed = bytes;
        changed[index] = char(value);
        Ref<Paint> copy(new Paint());
        EXPECT_FALSE(readsInto(*copy, changed)) << index << " " << value;
    }
}

} // namespace
} // namespace tyx::vg::test
