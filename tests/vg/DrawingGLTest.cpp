// Blend modes, scissor masks, images, glyphs and models drawn through the
// context, checked on pixels read back.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ContextGLFixture.h"
#include "PathTestSupport.h"
#include "svg/Model.h"

namespace tyx::vg::test {
namespace {

using math::Vec4;

// Closed path through the corners in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1).
core::Ref<Path> rectangle(float x0, float y0, float x1, float y1) {
    return makePath({M(x0, y0), L(x1, y0), L(x1, y1), L(x0, y1), Z()});
}

// A paint with only its colour set; every other paint field keeps its default.
core::Ref<Paint> solid(Vec4 color) {
    core::Ref<Paint> p(new Paint);
    p->setColor(color);
    return p;
}

// ---------------------------------------------------------------- blending

// The effect of each mode on one channel, premultiplied source s (alpha sa)
// over destination d (alpha da).
struct BlendCase {
    // Passed to setBlendMode as a uint8_t, so values past the named modes can be tried.
    int mode;
    const char* name;
    // The expected value of one channel. It is applied to all four channels, alpha included, with
    // the source alpha and the destination alpha read back.
    std::function<float(float s, float sa, float d, float da)> effect;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const BlendCase& c) { return os << c.name; }

// One entry per mode 0 to 18, plus 25. The last entry reuses the Minimum formula, because the
// context treats that number as the last mode.
const BlendCase blendCases[] = {
    {0, "Replace", [](float s, float, float, float) { return s; }},
    {1, "SourceOver", [](float s, float sa, float d, float) { return s + d * (1 - sa); }},
    {2, "DestinationOver", [](float s, float, float d, float da) { return s * (1 - da) + d; }},
    {3, "SourceIn", [](float s, float, float, float da) { return s * da; }},
    {4, "DestinationIn", [](float, float sa, float d, float) { return d * sa; }},
    {5, "Clear", [](float, float, float, float) { return 0.0f; }},
    {6, "KeepDestination", [](float, float, float d, float) { return d; }},
    {7, "SourceOut", [](float s, float, float, float da) { return s * (1 - da); }},
    {8, "DestinationOut", [](float, float sa, float d, float) { return d * (1 - sa); }},
    {9, "SourceAtop", [](float s, float sa, float d, float da) { return s * da + d * (1 - sa); }},
    {10, "DestinationAtop", [](float s, float sa, float d, float da) { return s * (1 - da) + d * sa; }},
    {11, "ExclusiveOr", [](float s, float sa, float d, float da) { return s * (1 - da) + d * (1 - sa); }},
    {12, "Multiply", [](float s, float, float d, float) { return s * d; }},
    {13, "Screen", [](float s, float, float d, float) { return s + d * (1 - s); }},
    {14, "Subtract", [](float s, float sa, float d, float da) { return s * (1 - da) - d * (1 - sa); }},
    {15, "ReverseSubtract", [](float s, float sa, float d, float da) { return d * (1 - sa) - s * (1 - da); }},
    {16, "AdditiveStraight", [](float s, float sa, float d, float) { return s * sa + d; }},
    {17, "Additive", [](float s, float, float d, float) { return s + d; }},
    {18, "Minimum", [](float s, float, float d, float) { return std::min(s, d); }},
    // Numbers past the table act as the last mode.
    {25, "PastTheTable", [](float s, float, float d, float) { return std::min(s, d); }},
};

class BlendTest : public ContextGLTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendTest, ResultFollowsTheModesEffect) {
    const BlendCase& c = GetParam();
    // Half alpha, so every mode that weighs source against destination differs from Replace and
    // from KeepDestination.
    core::Ref<Paint> paint = solid({0.6f, 0.2f, 0.8f, 0.5f});
    core::Ref<Path> rect = rectangle(100, 100, 500, 500);
    context().clearColor = {0.2f, 0.3f, 0.1f, 0.5f};
    // The clear colour has alpha 0.5 as well, so formulas that use da give values distinct from
    // those that ignore it.
    const Frame frame = render([&](Context& ctx) {
        ctx.setBlendMode(uint8_t(c.mode));
        ctx.setPaint(Context::FillMode, paint.get());
        ctx.drawPath(rect.get(), Context::FillMode);
    });
    // The destination comes from an uncovered pixel rather than from clearColor. The expectation
    // therefore starts from the bytes the target actually holds after its clear.
    const Rgba dst = frame.at(20, 20);
    const Vec4 s = paint->premultipliedColor();
    const float src[4] = {s.x, s.y, s.z, s.w};
    Rgba want{};
    for (int i = 0; i < 4; ++i)
        want[size_t(i)] = toByte(c.effect(src[i], s.w, dst[size_t(i)] / 255.0f, dst[3] / 255.0f));
    // (300, 300) lies inside the 100..500 rectangle; the tolerance of 2 levels absorbs rounding in
    // the blend hardware and in toByte.
    EXPECT_TRUE(near(frame.at(300, 300), want, 2))
        << "got " << show(frame.at(300, 300)) << " want " << show(want) << " over " << show(dst);
}

// Each case is named after its mode, so a failing mode shows up as its own test.
INSTANTIATE_TEST_SUITE_P(Modes, BlendTest, ::testing::ValuesIn(blendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Paths in source-over mode whose paint is opaque are drawn with blending
// off (the same pixels, less work for a software rasteriser); translucent
// paints, and everything drawn after an opaque path, still blend. Each
// case draws two overlapping rectangles over the clear colour; the pixels
// are the source-over chain computed in doubles, within 2 levels.
struct OpaqueCase {
    const char* name;
    Vec4 first;  // colour of the first rectangle (flat, or the ramp's only stop)
    Vec4 second; // colour of the rectangle drawn over it
    bool gradient = false;  // the first as a linear gradient of its colour
    float xformAlpha = 1.0f; // colour transform alpha scale of every draw (1: none)
    bool image = false;      // the second as a 1 x 1 image instead of a path
};

std::ostream& operator<<(std::ostream& os, const OpaqueCase& c) { return os << c.name; }

// Each pair of cases swaps which rectangle is opaque. The expected pixels come from the same
// source-over formula whatever path the context takes, so an opaque shortcut must match blending
// exactly.
const OpaqueCase opaqueCases[] = {
    {"OpaqueUnderTranslucent", {0.9f, 0.1f, 0.3f, 1.0f}, {0.2f, 0.6f, 0.9f, 0.5f}},
    {"TranslucentUnderOpaque", {0.9f, 0.1f, 0.3f, 0.4f}, {0.2f, 0.6f, 0.9f, 1.0f}},
    {"OpaqueGradientUnderTranslucent", {0.1f, 0.8f, 0.2f, 1.0f}, {0.7f, 0.3f, 0.1f, 0.25f}, true},
    {"TranslucentGradientUnderOpaque", {0.1f, 0.8f, 0.2f, 0.6f}, {0.7f, 0.3f, 0.1f, 1.0f}, true},
    {"OpaqueMadeTranslucentByTheTransform", {0.9f, 0.5f, 0.3f, 1.0f}, {0.2f, 0.6f, 0.9f, 1.0f}, false, 0.5f},
    {"ImageOverOpaque", {0.9f, 0.1f, 0.3f, 1.0f}, {0.2f, 0.6f, 0.9f, 0.5f}, false, 1.0f, true},
};

class OpaqueDrawTest : public ContextGLTest, public ::testing::WithParamInterface<OpaqueCase> {};

TEST_P(OpaqueDrawTest, OpaquePathsReplaceAndOthersBlend) {
    const OpaqueCase& c = GetParam();
    core::Ref<Paint> first = solid(c.first);
    // Two stops of one colour make the ramp flat: the expected pixels are those of c.first, while
    // the paint still goes through the gradient path. Start and end span the first rectangle's x
    // range, 100 to 500.
    if (c.gradient) {
        core::Ref<ColorRamp> ramp(new ColorRamp);
        ramp->setStops({{c.first, 0.0f}, {c.first, 1.0f}});
        first->setPaintType(1);
        first->setStart({100, 0});
        first->setEnd({500, 0});
        first->setColorRamp(ramp);
    }
    core::Ref<Paint> second = solid(c.second);
    // The image is built for every case but drawn only when c.image is set. Its single pixel holds
    // the second paint's premultiplied colour, and its quad covers 300..600 like the `over`
    // rectangle, so both variants touch the same pixels.
    core::Ref<Image> image(new Image);
    const Vec4 p = second->premultipliedColor();
    image->setPixels(Image::Rgba, 1, 1, {toByte(p.x), toByte(p.y), toByte(p.z), toByte(p.w)});
    image->setQuad({300, 300}, {0, 0}, {600, 600}, {1, 1});
    core::Ref<Path> under = rectangle(100, 100, 500, 500), over = rectangle(300, 300, 600, 600);
    const Vec4 clear{0.2f, 0.3f, 0.1f, 0.5f};
    context().clearColor = clear;
    // The transform is switched on only when the alpha scale is not 1. Only alpha is scaled; red,
    // green and blue keep scale 1.
    context().colorXformEnabled = c.xformAlpha != 1.0f;
    context().colorXformScale = {1, 1, 1, c.xformAlpha};
    const Frame frame = render([&](Context& ctx) {
        // Mode 1 is SourceOver in the blendCases table.
        ctx.setBlendMode(1);
        ctx.setPaint(Context::FillMode, first.get());
        ctx.drawPath(under.get(), Context::FillMode);
        if (c.image) {
            // The image uses the default paint, identity matrices and the context's colour
            // transform, so xformAlpha reaches it as well as the paths.
            ctx.drawImage(image.get(), ctx.defaultPaint(), Context::ImageNormal, math::Mat3::identity(),
                          math::Mat3::identity(), ctx.colorTransform());
        } else {
            ctx.setPaint(Context::FillMode, second.get());
            ctx.drawPath(over.get(), Context::FillMode);
        }
    });
    // The fixture's context outlives this test, so the transform is put back to its neutral state.
    context().colorXformEnabled = false;
    context().colorXformScale = {1, 1, 1, 1};
    // Premultiplied, alpha scaled by the transform, over the destination.
    auto over1 = [&](const Vec4& straight, const std::array<double, 4>& d) {
        const double a = double(straight.w) * c.xformAlpha;
        const double s[4] = {double(straight.x) * straight.w, double(straight.y) * straight.w,
                             double(straight.z) * straight.w, a};
        std::array<double, 4> out{};
        for (size_t i = 0; i < 4; ++i)
            out[i] = s[i] + d[i] * (1.0 - a);
        return out;
    };
    // The clear colour is used as the destination exactly as given, without premultiplying.
    const std::array<double, 4> background{double(clear.x), double(clear.y), double(clear.z), double(clear.w)};
    const std::array<double, 4> firstOnly = over1(c.first, background);
    const std::array<double, 4> both = over1(c.second, firstOnly);
    // Clamps to 0..1, then rounds to the nearest byte.
    auto bytes = [](const std::array<double, 4>& v) {
        Rgba out{};
        for (size_t i = 0; i < 4; ++i)
            out[i] = uint8_t(std::lround(std::clamp(v[i], 0.0, 1.0) * 255.0));
        return out;
    };
    // The three probes are (200, 200), covered only by the first rectangle; (400, 400), inside the
    // 300..500 overlap; and (550, 550), covered only by the second.
    EXPECT_TRUE(near(frame.at(200, 200), bytes(firstOnly), 2))
        << "first alone: got " << show(frame.at(200, 200)) << " want " << show(bytes(firstOnly));
    EXPECT_TRUE(near(frame.at(400, 400), bytes(both), 2))
        << "both: got " << show(frame.at(400, 400)) << " want " << show(bytes(both));
    // Over the bare background, so the second draw is checked apart from its interaction with the
    // first.
    EXPECT_TRUE(near(frame.at(550, 550), bytes(over1(c.second, background)), 2))
        << "second alone: got " << show(frame.at(550, 550));
}

INSTANTIATE_TEST_SUITE_P(Paints, OpaqueDrawTest, ::testing::ValuesIn(opaqueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame whose first draw is an opaque quadrilateral holding the whole
// surface (a background) skips its clear; any other first draw clears
// first. Each case draws over a target left magenta by the frame before;
// the pixels at the surface's corners and centre are the quad over the
// clear colour, computed in doubles, within 2 levels: no magenta ever
// shows.
struct ClearCase {
    const char* name;
    std::vector<Cmd> quad; // drawn first, with the identity transform
    float alpha;           // of its colour
    // Becomes pathUserToSurface for the first draw. A translation of (0, 2) moves the quad down
    // two pixels and leaves the top rows uncovered.
    math::Mat3 place = math::Mat3::identity();
};

std::ostream& operator<<(std::ostream& os, const ClearCase& c) { return os << c.name; }

// Single-value horizontal and vertical line commands.
Cmd H(float x) { return {Path::HLineTo, {x}}; }
Cmd V(float y) { return {Path::VLineTo, {y}}; }
// LineTo with the Relative flag OR'd in: each point is an offset from the previous one.
Cmd l(float x, float y) { return {Path::LineTo | Path::Relative, {x, y}}; }

// The surface is 1280 x 720. The relative case reaches -5..1295 by -5..735. The turned quad is a
// diamond around (640, 360), with reach 1350 across and 1060 down; corner (0, 0) gives 640/1350 +
// 360/1060 ≈ 0.81 < 1, so it is inside. At y = 719 the triangle spans about x = -1361 to 2361, so
// it covers every probe.
const ClearCase clearCases[] = {
    {"SurfaceRectangle", {M(0, 0), H(1280), V(720), H(0), Z()}, 1.0f},
    {"RelativeLinesBeyondTheSurface", {M(-5, -5), l(1300, 0), l(0, 740), l(-1300, 0), Z()}, 1.0f},
    {"TurnedQuadHoldingTheSurface", {M(640, -700), L(1990, 360), L(640, 1420), L(-710, 360), Z()}, 1.0f},
    {"ShortOfTheRightEdge", {M(0, 0), H(1279), V(720), H(0), Z()}, 1.0f},
    {"MovedOffTheTop", {M(0, 0), H(1280), V(720), H(0), Z()}, 1.0f, math::Mat3::translation(0, 2)},
    {"TranslucentSurfaceRectangle", {M(0, 0), H(1280), V(720), H(0), Z()}, 0.5f},
    {"Triangle", {M(-2000, -10), L(3000, -10), L(640, 3000), Z()}, 1.0f},
};

class FrameClearTest : public ContextGLTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(FrameClearTest, TheClearIsSkippedOnlyUnderAFullOpaqueQuad) {
    const ClearCase& c = GetParam();
    // An empty frame leaves the target magenta, so any pixel the next frame neither clears nor
    // covers shows magenta and fails the comparison.
    context().clearColor = {1, 0, 1, 1};
    render([](Context&) {});
    const Vec4 clear{0.1f, 0.3f, 0.2f, 1.0f};
    context().clearColor = clear;
    const Vec4 colour{0.8f, 0.6f, 0.1f, c.alpha};
    core::Ref<Paint> paint = solid(colour);
    core::Ref<Path> quad(new Path);
    {
        // The commands are flattened into one byte per command plus one shared value array, the
        // form setData takes. ASSERT ends the case if the data is refused.
        std::vector<uint8_t> bytes;
        std::vector<float> values;
        for (const Cmd& cmd : c.quad) {
            bytes.push_back(cmd.command);
            values.insert(values.end(), cmd.values.begin(), cmd.values.end());
        }
        ASSERT_TRUE(quad->setData(bytes, values));
    }
    const Frame frame = render([&](Context& ctx) {
        ctx.pathUserToSurface = c.place;
        ctx.setPaint(Context::FillMode, paint.get());
        ctx.drawPath(quad.get(), Context::FillMode);
    });
    // Restores the shared context so later tests draw with the identity transform.
    context().pathUserToSurface = math::Mat3::identity();
    // Where the quad covers: its colour over the clear colour; elsewhere the
    // clear colour.
    auto expected = [&](bool covered) {
        const double a = covered ? double(colour.w) : 0.0;
        const double s[4] = {double(colour.x) * a, double(colour.y) * a, double(colour.z) * a, a};
        const double d[4] = {double(clear.x), double(clear.y), double(clear.z), double(clear.w)};
        Rgba out{};
        for (size_t i = 0; i < 4; ++i)
            out[i] = uint8_t(std::lround(std::clamp(s[i] + d[i] * (1.0 - a), 0.0, 1.0) * 255.0));
        return out;
    };
    // The two partial cases are told apart by name: ShortOfTheRightEdge stops at x = 1279, so
    // column 1279 stays bare; MovedOffTheTop leaves row 0 bare.
    const bool shortRight = std::string(c.name) == "ShortOfTheRightEdge";
    const bool offTop = std::string(c.name) == "MovedOffTheTop";
    // The four corner pixels and the centre of the surface.
    const struct {
        int x, y;
        bool covered;
    } probes[] = {
        {0, 0, !offTop}, {1279, 0, !shortRight && !offTop}, {0, 719, true}, {1279, 719, !shortRight}, {640, 360, true},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(near(frame.at(p.x, p.y), expected(p.covered), 2))
            << "at " << p.x << ", " << p.y << ": got " << show(frame.at(p.x, p.y)) << " want "
            << show(expected(p.covered));
}

INSTANTIATE_TEST_SUITE_P(FirstDraws, FrameClearTest, ::testing::ValuesIn(clearCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextGLTest, AFrameWithoutDrawsIsCleared) {
    // Magenta first, so a frame that skipped its clear would show it.
    context().clearColor = {1, 0, 1, 1};
    render([](Context&) {});
    context().clearColor = {0.2f, 0.4f, 0.6f, 1.0f};
    const Frame frame = render([](Context&) {});
    // 0.2, 0.4 and 0.6 of 255 give 51, 102 and 153.
    EXPECT_TRUE(near(frame.at(10, 10), (Rgba{51, 102, 153, 255}), 1)) << show(frame.at(10, 10));
}

using ContextStateTest = ContextGLTest;

TEST_F(ContextStateTest, BlendModeChangesOnlyWhenItDiffers) {
    context().beginFrame();
    context().setBlendMode(12);
    // stateCallCount counts device state changes, so an unchanged count shows that the repeated
    // mode sent nothing.
    const uint64_t calls = device().stateCallCount();
    context().setBlendMode(12);
    EXPECT_EQ(device().stateCallCount(), calls);
    context().setBlendMode(25);
    // The number is stored as given, but the device gets the blend state of mode 18, the last in
    // the table.
    EXPECT_EQ(context().blendMode(), 25);
    EXPECT_EQ(context().blendState(), blendStateOfMode(18));
    context().endFrame();
}

TEST_F(ContextStateTest, ScissorSwitchesIgnoreRepeats) {
    context().beginFrame();
    // Each toggle is compared with the call count taken just before it, so only redundant calls
    // are tested for silence.
    uint64_t calls = device().stateCallCount();
    context().disableScissor(); // not enabled: nothing
    EXPECT_EQ(device().stateCallCount(), calls);
    context().enableScissor();
    EXPECT_TRUE(context().scissorActive());
    calls = device().stateCallCount();
    context().enableScissor();
    EXPECT_EQ(device().stateCallCount(), calls);
    context().disableScissor();
    EXPECT_FALSE(context().scissorActive());
    // Blend changes wait while a mask is being defined, and colour writes stay off.
    context().beginScissorMask();
    // Mode 5 (Clear in the table) is not reported while the mask is open; blendMode() still gives
    // 1.
    context().setBlendMode(5);
    EXPECT_EQ(context().blendMode(), 1);
    EXPECT_FALSE(device().stateCache().blendState().writeRed);
    context().endScissorMask();
    EXPECT_TRUE(device().stateCache().blendState().writeRed);
    context().endFrame();
}

// The surface maps onto the viewport: (0, 0) to the top-left corner and
// (640, 360) to the centre.
TEST_F(ContextStateTest, SurfaceOriginIsTopLeft) {
    // With no paint set, the default paint draws opaque white.
    core::Ref<Path> corner = rectangle(0, 0, 10, 10);
    core::Ref<Path> centre = rectangle(630, 350, 640, 360);
    const Frame frame = render([&](Context& ctx) {
        ctx.drawPath(corner.get(), Context::FillMode);
        ctx.drawPath(centre.get(), Context::FillMode);
    });
    EXPECT_EQ(frame.at(5, 5), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(frame.at(635, 355), (Rgba{255, 255, 255, 255}));
    // (645, 365) lies just past the centre rectangle; (5, 715), near the bottom-left, is empty, so
    // y is not flipped.
    EXPECT_EQ(frame.at(645, 365), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(frame.at(5, 715), (Rgba{0, 0, 0, 0}));
}

// A single open line has no fill, but its stroke is still drawn.
TEST_F(ContextStateTest, StrokeDrawnWhenTheFillIsEmpty) {
    // Two points only: the fill has no area, and the stroke of width 20 spans y = 190..210.
    core::Ref<Path> line = makePath({M(100, 200), L(600, 200)});
    line->setStrokeWidth(20);
    const Frame frame =
        render([&](Context& ctx) { ctx.drawPath(line.get(), Context::FillMode | Context::StrokeMode); });
    EXPECT_EQ(frame.at(300, 200), (Rgba{255, 255, 255, 255}));
    // y = 230 lies outside the stroke's ±10 around y = 200.
    EXPECT_EQ(frame.at(300, 230), (Rgba{0, 0, 0, 0}));
}

// The colour transform applies scale and bias last.
TEST_F(ContextStateTest, ColorTransformScalesAndBiases) {
    // An opaque grey, so premultiplying changes nothing and the arithmetic stays plain.
    core::Ref<Paint> paint = solid({0.5f, 0.5f, 0.5f, 1});
    core::Ref<Path> rect = rectangle(100, 100, 300, 300);
    const Frame frame = render([&](Context& ctx) {
        ctx.colorXformEnabled = true;
        ctx.colorXformScale = {2, 0, 1, 1};
        ctx.colorXformBias = {0, 0.25f, 0.1f, 0};
        ctx.setPaint(Context::FillMode, paint.get());
        ctx.drawPath(rect.get(), Context::FillMode);
        ctx.colorXformEnabled = false;
    });
    // Red: 0.5 × 2 = 1 → 255. Green: 0.5 × 0 + 0.25 → 64. Blue: 0.5 × 1 + 0.1 = 0.6 → 153. Alpha:
    // 1 → 255.
    EXPECT_TRUE(near(frame.at(200, 200), Rgba{255, 64, 153, 255}, 2)) << show(frame.at(200, 200));
}

// The 58 common programs are made at initiate; others on first use.
TEST_F(ContextStateTest, VariantsCompileOnDemand) {
    ShaderCache& shaders = context().shaderCache();
    // findVariant only looks things up; these variants already exist, being among the programs
    // made at initiate.
    EXPECT_TRUE(shaders.findVariant(variantBits(16, ImageMode::None, true)));
    EXPECT_TRUE(shaders.findVariant(variantBits(5, ImageMode::Stencil, false)));
    EXPECT_TRUE(shaders.findVariant(variant::Scissor));
    EXPECT_TRUE(shaders.findVariant(variant::Masking));
    const uint64_t bits = variantBits(17, ImageMode::Stencil, true);
    // This combination is not made at initiate, which the rest of the test depends on.
    ASSERT_FALSE(shaders.findVariant(bits));
    const uint32_t used = shaders.usedSlots();
    // getVariant compiles the missing program into one new slot; a second call returns the same
    // object instead of compiling again.
    const VariantUniforms& u = shaders.getVariant(17, ImageMode::Stencil, true);
    ASSERT_TRUE(u.program);
    EXPECT_EQ(u.program->name(), "ConicalGradientPatternImageStencilTintedColorXform");
    EXPECT_EQ(shaders.usedSlots(), used + 1);
    EXPECT_EQ(&shaders.getVariant(17, ImageMode::Stencil, true), &u);
    // Each uniform this variant uses must have been located; Focus, which it lacks, must not be.
    for (auto slot :
         {VariantUniforms::Color, VariantUniforms::Centre, VariantUniforms::ColorRampUnit, VariantUniforms::PatternUnit,
          VariantUniforms::ImageUnit, VariantUniforms::ColorXformBias, VariantUniforms::SurfaceToPattern})
        EXPECT_TRUE(u.has(slot)) << VariantUniforms::names[slot];
    EXPECT_FALSE(u.has(VariantUniforms::Focus));
}

// A context of its own: what initiate makes and what terminate reports.
TEST_F(ContextStateTest, InitiateAndTerminateReport) {
    // Collects the log output that terminate writes, for the text checks below.
    LogCapture log;
    core::Ref<Context> own(new Context);
    ASSERT_TRUE(own->initiate(&device()));
    EXPECT_EQ(own->shaderCache().usedSlots(), 58u);
    EXPECT_EQ(own->blendMode(), 1);
    // Before any setPaint, the fill paint is the default paint, and that paint is opaque.
    EXPECT_EQ(own->fillPaint(), own->defaultPaint());
    EXPECT_EQ(own->defaultPaint()->premultipliedColor().w, 1.0f);
    core::Ref<Path> path = rectangle(0, 0, 10, 10);
    // The same path is drawn in three frames as fill and stroke. The cache report counts one
    // non-zero fill and one stroke, two entries in total, so repeated frames reuse the entries
    // they built.
    for (int frame = 0; frame < 3; ++frame) {
        own->beginFrame();
        own->drawPath(path.get(), Context::FillMode | Context::StrokeMode);
        own->endFrame();
    }
    EXPECT_EQ(own->frameCounter(), 3u);
    own->terminate();
    const std::string text = log.text();
    EXPECT_NE(text.find("CPU: avg:"), std::string::npos) << text;
    EXPECT_NE(text.find("GPU: avg:"), std::string::npos) << text;
    EXPECT_NE(text.find("PathCache: even-odd=0 non-zero=1 stroke=1"), std::string::npos) << text;
    EXPECT_NE(text.find("Total: 2"), std::string::npos) << text;
    // The device's state is left to the shared context of the other tests.
    device().resetDevice();
}

// ---------------------------------------------------------------- scissor

TEST_F(ContextStateTest, ScissorMaskClipsLaterDrawing) {
    // The mask is the 100..300 square plus the rectangle queued at 500..600 × 100..200. The red
    // full-surface fill is clipped to both; the green rectangle comes after clipping is off.
    core::Ref<Path> mask = rectangle(100, 100, 300, 300);
    core::Ref<Path> late = rectangle(1000, 500, 1100, 600);
    core::Ref<Paint> red = solid({1, 0, 0, 1});
    core::Ref<Paint> green = solid({0, 1, 0, 1});
    const Frame frame = render([&](Context& ctx) {
        ctx.clearScissorMask();
        ctx.beginScissorMask();
        ctx.drawPath(mask.get(), Context::FillMode);
        // A queued rectangle joins the mask (surface units).
        ctx.rectangleRenderer().addQuad({500, 100}, {600, 100}, {600, 200}, {500, 200});
        ctx.endScissorMask();
        ctx.enableScissor();
        ctx.setPaint(Context::FillMode, red.get());
        ctx.drawPath(rectangle(0, 0, 1280, 720).get(), Context::FillMode);
        ctx.disableScissor();
        ctx.setPaint(Context::FillMode, green.get());
        ctx.drawPath(late.get(), Context::FillMode);
    });
    EXPECT_EQ(frame.at(200, 200), (Rgba{255, 0, 0, 255}));  // inside the mask
    EXPECT_EQ(frame.at(550, 150), (Rgba{255, 0, 0, 255}));  // inside the queued rectangle
    EXPECT_EQ(frame.at(400, 400), (Rgba{0, 0, 0, 0}));      // outside
    EXPECT_EQ(frame.at(1050, 550), (Rgba{0, 255, 0, 255})); // after disabling
}

TEST_F(ContextStateTest, DefiningAMaskWritesNoColour) {
    // The mask (100..300) and leftHalf (x 0..200) overlap only in 100..200 × 100..300.
    core::Ref<Path> mask = rectangle(100, 100, 300, 300);
    core::Ref<Path> leftHalf = rectangle(0, 0, 200, 720);
    core::Ref<Paint> red = solid({1, 0, 0, 1});
    const Frame frame = render([&](Context& ctx) {
        ctx.beginScissorMask();
        ctx.drawPath(mask.get(), Context::FillMode);
        ctx.endScissorMask();
        ctx.enableScissor();
        ctx.setPaint(Context::FillMode, red.get());
        ctx.drawPath(leftHalf.get(), Context::FillMode);
        ctx.disableScissor();
    });
    EXPECT_EQ(frame.at(150, 150), (Rgba{255, 0, 0, 255}));
    // (250, 150) is inside the mask but outside leftHalf: it stays empty, which also shows that
    // the mask draw wrote no colour. (50, 150) is inside leftHalf but outside the mask.
    EXPECT_EQ(frame.at(250, 150), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(frame.at(50, 150), (Rgba{0, 0, 0, 0}));
}

// The stencil is cleared when a frame first uses a mask, not at its start:
// a mask of one frame never reaches the next, whether that frame only
// enables clipping or defines a mask of its own.
TEST_F(ContextStateTest, MasksOfAnEarlierFrameDoNotReachTheNext) {
    core::Ref<Path> first = rectangle(100, 100, 300, 300);
    core::Ref<Path> second = rectangle(400, 100, 600, 300);
    core::Ref<Path> everything = rectangle(0, 0, 1280, 720);
    core::Ref<Paint> red = solid({1, 0, 0, 1});
    auto clippedFill = [&](Context& ctx) {
        ctx.enableScissor();
        ctx.setPaint(Context::FillMode, red.get());
        ctx.drawPath(everything.get(), Context::FillMode);
        ctx.disableScissor();
    };
    auto masked = [&](Path* mask) {
        // The mask pointer is captured by value, because the returned lambda outlives masked's
        // parameter. clippedFill is captured by reference and lives for the whole test.
        return [&, mask](Context& ctx) {
            ctx.beginScissorMask();
            ctx.drawPath(mask, Context::FillMode);
            ctx.endScissorMask();
            clippedFill(ctx);
        };
    };
    EXPECT_EQ(render(masked(first.get())).at(200, 200), (Rgba{255, 0, 0, 255}));
    // Clipping is enabled without defining a mask in this frame; nothing red appears, either at
    // the earlier mask or elsewhere.
    const Frame unmasked = render(clippedFill);
    EXPECT_EQ(unmasked.at(200, 200), (Rgba{0, 0, 0, 0})) << "the earlier mask is gone";
    EXPECT_EQ(unmasked.at(500, 200), (Rgba{0, 0, 0, 0}));
    // Two masked frames in a row: only the second frame's mask may clip the fill.
    render(masked(first.get()));
    const Frame other = render(masked(second.get()));
    EXPECT_EQ(other.at(200, 200), (Rgba{0, 0, 0, 0})) << "the earlier mask is gone";
    EXPECT_EQ(other.at(500, 200), (Rgba{255, 0, 0, 255}));
    // A frame without masks clears nothing but its colour.
    const Frame plain = render([&](Context& ctx) {
        ctx.setPaint(Context::FillMode, red.get());
        ctx.drawPath(first.get(), Context::FillMode);
    });
    EXPECT_EQ(plain.at(200, 200), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(plain.at(500, 200), (Rgba{0, 0, 0, 0}));
}

// ---------------------------------------------------------------- images

core::Ref<Image> image2x2() {
    // Rows are stored top first, left to right: red, green, then blue, yellow. The quad maps (0,
    // 0)..(1, 1) onto 100..300, so each texel covers 100 x 100 pixels.
    core::Ref<Image> image(new Image);
    image->setPixels(Image::Rgba, 2, 2,
                     {255, 0, 0, 255, /**/ 0, 255, 0, 255, /**/ 0, 0, 255, 255, /**/ 255, 255, 0, 255});
    image->setQuad({100, 100}, {0, 0}, {300, 300}, {1, 1});
    return image;
}

TEST_F(ContextStateTest, NormalImageShowsItsTexels) {
    core::Ref<Image> image = image2x2();
    const Frame frame = render([&](Context& ctx) {
        ctx.drawImage(image.get(), ctx.defaultPaint(), Context::ImageNormal, math::Mat3::identity(),
                      math::Mat3::identity(), {});
    });
    // Texture coordinates (0, 0) sit at the quad's first corner: the first
    // pixel row of the buffer runs along its top edge.
    EXPECT_EQ(frame.at(150, 150), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(frame.at(250, 150), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(frame.at(150, 250), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(frame.at(250, 250), (Rgba{255, 255, 0, 255}));
    // (350, 250) lies past the quad's right edge.
    EXPECT_EQ(frame.at(350, 250), (Rgba{0, 0, 0, 0}));
}

// Changed pixels reach the texture at the next draw, as image and as pattern.
TEST_F(ContextStateTest, ChangedPixelsAreUploadedAgain) {
    core::Ref<Image> image = image2x2();
    core::Ref<Paint> pattern(new Paint);
    // The same image also serves as a repeating pattern, filling the 400..500 square.
    pattern->setPaintType(5);
    pattern->setTilingMode(Paint::Repeat);
    pattern->setPattern(image);
    core::Ref<Path> rect = rectangle(400, 100, 500, 200);
    auto draw = [&](Context& ctx) {
        ctx.drawImage(image.get(), ctx.defaultPaint(), Context::ImageNormal, math::Mat3::identity(),
                      math::Mat3::identity(), {});
        ctx.setPaint(Context::FillMode, pattern.get());
        ctx.drawPath(rect.get(), Context::FillMode);
    };
    Frame frame = render(draw);
    EXPECT_EQ(frame.at(150, 150), (Rgba{255, 0, 0, 255}));
    // At the square's top-left pixel, the pattern shows its first texel, red.
    EXPECT_EQ(frame.at(400, 100), (Rgba{255, 0, 0, 255}));
    std::vector<uint8_t> grey(16, 128);
    // The same image object gets new pixels; 16 bytes are 2 x 2 RGBA texels, all 128, alpha
    // included.
    image->setPixels(Image::Rgba, 2, 2, grey);
    frame = render(draw);
    EXPECT_EQ(frame.at(150, 150), (Rgba{128, 128, 128, 128}));
    EXPECT_EQ(frame.at(400, 100), (Rgba{128, 128, 128, 128}));
}

// A coverage image multiplied with a red paint: red where the grey is high,
// transparent elsewhere.
TEST_F(ContextStateTest, MultipliedCoverageImageTakesThePaintColour) {
    core::Ref<Image> mask(new Image);
    // Two coverage texels: full on the left, none on the right.
    mask->setPixels(Image::Coverage, 2, 1, {255, 0});
    mask->setQuad({0, 0}, {0, 0}, {200, 100}, {1, 1});
    core::Ref<Paint> red = solid({1, 0, 0, 1});
    const Frame frame = render([&](Context& ctx) {
        // The 0..200 × 0..100 quad, moved by (100, 100), covers 100..300 × 100..200; (150, 150)
        // falls on the full texel and (250, 150) on the empty one.
        ctx.drawImage(mask.get(), red.get(), Context::ImageMultiply, math::Mat3::translation(100, 100),
                      math::Mat3::identity(), {});
    });
    EXPECT_EQ(frame.at(150, 150), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(frame.at(250, 150), (Rgba{0, 0, 0, 0}));
}

// Stencil mode: image colour times paint colour, the paint's alpha.
TEST_F(ContextStateTest, StencilImageKeepsThePaintAlpha) {
    core::Ref<Image> image(new Image);
    image->setPixels(Image::Rgb, 1, 1, {255, 128, 0});
    image->setQuad({100, 100}, {0, 0}, {200, 200}, {1, 1});
    core::Ref<Paint> paint = solid({1, 1, 1, 0.5f});
    const Frame frame = render([&](Context& ctx) {
        ctx.drawImage(image.get(), paint.get(), Context::ImageStencil, math::Mat3::identity(), math::Mat3::identity(),
                      {});
    });
    // The image colour times the white half-alpha paint, premultiplied: 255 × 0.5 ≈ 128, 128 × 0.5
    // = 64, 0 stays 0, and alpha 0.5 gives 128.
    EXPECT_TRUE(near(frame.at(150, 150), Rgba{128, 64, 0, 128}, 2)) << show(frame.at(150, 150));
}

// A target image wraps an existing texture; its first pixel row (the bottom
// of the bottom-up texture) shows at the bottom of the drawn rectangle.
TEST_F(ContextStateTest, TargetImageDrawsUpright) {
    core::Ref<rend::Texture2D> texture(rend::Texture2D::create(2, 2, rend::pixel_format::RGBA8));
    ASSERT_TRUE(texture);
    const uint8_t rows[] = {255, 0, 0, 255, 255, 0, 0, 255, /* bottom */ 0, 0, 255, 255, 0, 0, 255, 255 /* top */};
    texture->bind();
    rend::TextureState nearest = texture->state();
    // Nearest filtering keeps the two rows from blending, so each probe sees one row's exact
    // colour.
    nearest.magFilter = nearest.minFilter = rend::TextureFilter::Nearest;
    texture->setTextureState(nearest);
    texture->uploadData(rows);
    texture->unbind();
    core::Ref<Image> target(Image::createTarget(texture, 2, 2));
    const Frame frame = render([&](Context& ctx) {
        ctx.drawImage(target.get(), ctx.defaultPaint(), Context::ImageNormal,
                      math::Mat3::translation(100, 100) * math::Mat3::scaling(100, 100), math::Mat3::identity(), {});
    });
    // y = 120, near the top of the drawn rectangle, shows the texture's top row (blue); y = 280,
    // near the bottom, shows its first row (red).
    EXPECT_EQ(frame.at(200, 120), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(frame.at(200, 280), (Rgba{255, 0, 0, 255}));
}

TEST_F(ContextStateTest, ImageBeyondTheBatchStartsANewOne) {
    core::Ref<Image> image(new Image);
    image->setPixels(Image::Rgba, 1, 1, {255, 255, 255, 255});
    image->setQuad({0, 0}, {0, 0}, {4, 4}, {1, 1});
    ImageBatcher& batcher = context().imageBatcher();
    context().beginFrame();
    const int firstBuffer = batcher.currentBufferIndex();
    // Places 200 images per row, 6 pixels apart, so the 4-pixel images never touch; index i sits
    // at (i % 200 × 6, i / 200 × 6).
    auto at = [](int i) { return math::Mat3::translation(float(i % 200) * 6, float(i / 200) * 6); };
    for (int i = 0; i < ImageBatcher::quadCapacity; ++i)
        context().drawImage(image.get(), context().defaultPaint(), Context::ImageNormal, at(i), math::Mat3::identity(),
                            {});
    // The first 1024 images fill one batch exactly, and no buffer switch happens yet.
    EXPECT_EQ(batcher.pendingCount(), 1024u);
    EXPECT_EQ(batcher.currentBufferIndex(), firstBuffer);
    // One more image flushes the full batch and starts the next buffer with this image alone.
    context().drawImage(image.get(), context().defaultPaint(), Context::ImageNormal, at(1024), math::Mat3::identity(),
                        {});
    EXPECT_EQ(batcher.pendingCount(), 1u);
    EXPECT_EQ(batcher.currentBufferIndex(), (firstBuffer + 1) % ImageBatcher::bufferCount);
    context().endFrame();
    // endFrame flushes the last batch and advances the buffer once more.
    EXPECT_EQ(batcher.currentBufferIndex(), (firstBuffer + 2) % ImageBatcher::bufferCount);
    const Frame frame = readBack();
    EXPECT_EQ(frame.at(2, 2), (Rgba{255, 255, 255, 255}));                  // the first image
    // Index 1024 sits at (24 × 6, 5 × 6) = (144, 30); index 1025, one step right, was never drawn.
    EXPECT_EQ(frame.at(24 * 6 + 2, 5 * 6 + 2), (Rgba{255, 255, 255, 255})); // the 1025th
    EXPECT_EQ(frame.at(25 * 6 + 2, 5 * 6 + 2), (Rgba{0, 0, 0, 0}));
}

// A new demo drops what is queued undrawn, and every cached path.
TEST_F(ContextStateTest, ResetCachesDropsPendingImagesAndPaths) {
    core::Ref<Image> image = image2x2();
    core::Ref<Path> path = rectangle(0, 0, 10, 10);
    // precachePath with scale 0 takes the scale from pathUserToSurface, which is 30 here.
    context().pathUserToSurface = math::Mat3::scaling(30, 30);
    context().precachePath(path.get(), Context::FillMode, 0); // at the scale of pathUserToSurface
    cache::PathCacheEntry* entry = context().pathCache().findEntry(*path, cache::PathCache::NonZeroFills);
    ASSERT_TRUE(entry);
    EXPECT_FLOAT_EQ(entry->record(0).builtScale, 30);
    context().beginFrame();
    context().drawImage(image.get(), nullptr, Context::ImageNormal, math::Mat3::identity(), math::Mat3::identity(), {});
    EXPECT_EQ(context().imageBatcher().pendingCount(), 1u);
    context().resetCaches();
    EXPECT_EQ(context().imageBatcher().pendingCount(), 0u);
    // After the reset, the test's own Ref is the image's only reference, so the queued draw no
    // longer holds it.
    EXPECT_EQ(image->refCount(), 1u);
    EXPECT_FALSE(context().pathCache().findEntry(*path, cache::PathCache::NonZeroFills));
    context().endFrame();
    // The dropped image never reaches the frame.
    EXPECT_EQ(readBack().at(150, 150), (Rgba{0, 0, 0, 0}));
}

// ---------------------------------------------------------------- glyphs

TEST_F(ContextStateTest, GlyphsDrawPathsAndBitmapsUntilAMissingCode) {
    Glyph a;
    a.code = 'A';
    // The path lies above the baseline, at y = -20..0, and is 20 wide.
    a.path = rectangle(0, -20, 20, 0);
    a.advance = {30, 0};
    Glyph b;
    b.code = 'B';
    b.image = new Image;
    b.image->setPixels(Image::Coverage, 1, 1, {255});
    b.image->setQuad({0, 0}, {0, 0}, {20, 20}, {1, 1});
    // The bearing of 20 places the 20-pixel image above the baseline, like A's path.
    b.bearing = {0, 20};
    b.advance = {30, 0};
    core::Ref<Font> font(new Font);
    ASSERT_TRUE(font->setGlyphs({a, b}));
    core::Ref<Paint> red = solid({1, 0, 0, 1});
    // With advances of 30 from x = 100, the glyphs would start at 100, 130, 160, 190 and 220; '?'
    // has no glyph, so drawing stops there.
    const std::vector<int32_t> codes = {'A', 'B', 'A', '?', 'A'};
    const Frame frame = render([&](Context& ctx) {
        ctx.glyphUserToSurface = math::Mat3::translation(100, 200);
        ctx.setPaint(Context::FillMode, red.get());
        ctx.drawGlyphs(font.get(), codes, Context::FillMode);
        // Starts again at the origin, x = 100..120, on top of the first A; that pixel is red
        // either way.
        ctx.drawGlyph(font.get(), 'B', Context::FillMode); // at the origin again
    });
    const Rgba redPixel{255, 0, 0, 255}, none{0, 0, 0, 0};
    EXPECT_EQ(frame.at(110, 190), redPixel); // A
    EXPECT_EQ(frame.at(140, 190), redPixel); // B, its bearing lifting it above the baseline
    EXPECT_EQ(frame.at(170, 190), redPixel); // A
    EXPECT_EQ(frame.at(200, 190), none);     // '?' has no glyph: drawing stops
    EXPECT_EQ(frame.at(230, 190), none);
    EXPECT_EQ(frame.at(125, 190), none); // between glyphs
    EXPECT_EQ(frame.at(110, 210), none); // below the baseline
    // The glyph calls leave pathUserToSurface at identity after the frame.
    EXPECT_TRUE(context().pathUserToSurface == math::Mat3::identity());
}

// ---------------------------------------------------------------- models

core::Ref<svg::Model> squareModel() {
    // A 100 x 100 square, stroked 10 wide, so the stroke reaches 5 pixels to each side of every
    // edge.
    core::Ref<svg::Model> model(new svg::Model);
    model->setPath(rectangle(0, 0, 100, 100));
    model->strokeWidth = 10;
    model->joinStyle = vg::JoinStyle::Miter;
    return model;
}

TEST_F(ContextStateTest, ModelDrawsItsFillAndStrokeWhereItsTransformSays) {
    core::Ref<svg::Model> model = squareModel();
    model->fillPaint = solid({0, 0, 1, 1});
    model->strokePaint = solid({1, 1, 0, 1});
    // World translation (200, 100) plus the draw matrix's (10, 20) puts the square at 210..310 ×
    // 120..220.
    model->transform().worldMatrix = math::Mat3::translation(200, 100);
    const Frame frame =
        render([&](Context& ctx) { model->draw(ctx, math::Mat3::translation(10, 20), model->transform()); });
    EXPECT_EQ(frame.at(260, 170), (Rgba{0, 0, 255, 255}));   // fill
    // x = 210 is the left edge, where the stroke spans 205..215 and lies over the fill; x = 200 is
    // outside both.
    EXPECT_EQ(frame.at(210, 170), (Rgba{255, 255, 0, 255})); // stroke over the left edge
    EXPECT_EQ(frame.at(200, 170), (Rgba{0, 0, 0, 0}));
}

TEST_F(ContextStateTest, ModelWithoutPaintsDrawsNothingAndKeepsTheBlendMode) {
    core::Ref<svg::Model> model = squareModel();
    // A mode different from the context's, so a leaked mode would show in the check inside the
    // frame.
    model->blendMode = 17;
    const Frame frame = render([&](Context& ctx) {
        ctx.setBlendMode(3);
        model->draw(ctx, math::Mat3::identity(), model->transform());
        EXPECT_EQ(ctx.blendMode(), 3);
    });
    EXPECT_EQ(frame.at(50, 50), (Rgba{0, 0, 0, 0}));
}

// A target of another pixel size than the surface: the surface keeps its
// units and paths are built for the target's pixels (the larger axis scale).
TEST_F(ContextStateTest, TargetSizeScalesTheBuildScale) {
    core::Ref<Path> byMatrix = rectangle(0, 0, 10, 10), byScale = rectangle(0, 0, 10, 10);
    // 3840 / 1280 = 3 and 2160 / 720 = 3, so the scale is 3.
    context().setTargetSize(3840, 2160);
    const float scale4k = context().targetScale();
    context().pathUserToSurface = math::Mat3::scaling(30, 30);
    context().precachePath(byMatrix.get(), Context::FillMode, 0);
    // An explicit scale of 25 replaces the matrix's 30; both are multiplied by the target scale:
    // 30 × 3 = 90 and 25 × 3 = 75.
    context().precachePath(byScale.get(), Context::FillMode, 25);
    cache::PathCache& cache = context().pathCache();
    const cache::PathCacheEntry* a = cache.findEntry(*byMatrix, cache::PathCache::NonZeroFills);
    const cache::PathCacheEntry* b = cache.findEntry(*byScale, cache::PathCache::NonZeroFills);
    // 1920 / 1280 = 1.5 and 1000 / 720 ≈ 1.39.
    context().setTargetSize(1920, 1000); // not 16:9: the larger of 1.5 and 1.39
    const float scaleWide = context().targetScale();
    // Back to the surface size so later tests build at scale 1.
    context().setTargetSize(Context::surfaceWidth, Context::surfaceHeight);
    EXPECT_FLOAT_EQ(scale4k, 3);
    EXPECT_FLOAT_EQ(scaleWide, 1.5f);
    EXPECT_FLOAT_EQ(context().targetScale(), 1);
    ASSERT_TRUE(a && b);
    EXPECT_FLOAT_EQ(a->record(0).builtScale, 90);
    EXPECT_FLOAT_EQ(b->record(0).builtScale, 75);
}

TEST_F(ContextStateTest, ModelPrepareBuildsAtItsGeometryScale) {
    core::Ref<svg::Model> model = squareModel();
    model->fillPaint = solid({1, 1, 1, 1});
    model->strokePaint = solid({1, 1, 1, 1});
    // Entries should be built at 25, independent of pathUserToSurface.
    model->setGeometryScale(25);
    cache::PathCache& cache = context().pathCache();
    model->prepare(context());
    for (auto table : {cache::PathCache::NonZeroFills, cache::PathCache::Strokes}) {
        cache::PathCacheEntry* entry = cache.findEntry(*model->path, table);
        ASSERT_TRUE(entry);
        EXPECT_FLOAT_EQ(entry->record(0).builtScale, 25);
    }
    // The stroke was built with the model's style, not the path's own.
    EXPECT_EQ(cache.findEntry(*model->path, cache::PathCache::Strokes)->record(0).strokeWidth, 10);
    // Preparing again starts from nothing: the old entries are evicted.
    model->setGeometryScale(0);
    model->prepare(context());
    EXPECT_FALSE(cache.findEntry(*model->path, cache::PathCache::NonZeroFills));
    EXPECT_FALSE(cache.findEntry(*model->path, cache::PathCache::Strokes));
}

} // namespace
} // namespace tyx::vg::test
