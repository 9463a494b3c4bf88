// Gradient, pattern and tinted paints: colours sampled from the drawn target
// against the paint formulas evaluated on the processor.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ContextGLFixture.h"
#include "PathTestSupport.h"

namespace tyx::vg::test {
namespace {

using math::Vec4;

Vec4 mul(Vec4 a, Vec4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
Vec4 lerp(Vec4 a, Vec4 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// A texel index under a wrap mode, for a row of n texels.
int wrapIndex(int i, int n, TextureWrapMode wrap) {
    switch (wrap) {
    case TextureWrapMode::ClampToEdge: return std::clamp(i, 0, n - 1);
    case TextureWrapMode::Repeat: return ((i % n) + n) % n;
    case TextureWrapMode::MirroredRepeat: {
        const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    case TextureWrapMode::ClampToBorder: return (i < 0 || i >= n) ? -1 : i;
    }
    return i;
}

Vec4 texel(const std::vector<uint8_t>& rgba, int index) {
    if (index < 0) return {0, 0, 0, 0};
    const uint8_t* p = &rgba[size_t(index) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// The ramp texture read at u, as the GPU filters it.
Vec4 sampleRamp(ColorRamp& ramp, float u) {
    ramp.bake();
    const std::vector<uint8_t> px(ramp.pixels().begin(), ramp.pixels().end());
    const int n = ColorRamp::texelCount;
    const TextureWrapMode wrap = ramp.wrapMode();
    if (!ramp.linearFilter()) return texel(px, wrapIndex(int(std::floor(u * n)), n, wrap));
    const float x = u * n - 0.5f;
    const int i0 = int(std::floor(x));
    return lerp(texel(px, wrapIndex(i0, n, wrap)), texel(px, wrapIndex(i0 + 1, n, wrap)), x - float(i0));
}

// Nearest sample of a w x h RGBA image at (u, v), rows from the first of the
// buffer.
Vec4 samplePattern(const Image& image, math::Vec2 uv, TextureWrapMode wrap) {
    const int w = image.width(), h = image.height();
    const int i = wrapIndex(int(std::floor(uv.x * w)), w, wrap);
    const int j = wrapIndex(int(std::floor(uv.y * h)), h, wrap);
    if (i < 0 || j < 0) return {0, 0, 0, 0};
    return texel(image.pixels(), j * w + i);
}

float gradientPosition(const Paint& p, math::Vec2 q) {
    const math::Vec2 c = p.start();
    const math::Vec2 d = q - c;
    switch (Paint::gradientOf(p.paintType())) {
    case Paint::Linear: {
        const math::Vec2 e = p.end() - c;
        return math::dot(e, d) / std::max(math::dot(e, e), 0.000001f);
    }
    case Paint::Radial: {
        // 0 at the focus f, 1 where the ray from f through q meets the circle:
        // solve |f + s (q - f) - c| = r for s > 0 in doubles; the position is 1/s.
        const double ex = double(q.x) - p.end().x, ey = double(q.y) - p.end().y;
        const double gx = double(p.end().x) - c.x, gy = double(p.end().y) - c.y;
        const double r = p.radius();
        const double a = ex * ex + ey * ey, b = 2 * (gx * ex + gy * ey), k = gx * gx + gy * gy - r * r;
        if (a == 0) return 0;
        const double s = (-b + std::sqrt(b * b - 4 * a * k)) / (2 * a);
        return float(1 / s);
    }
    case Paint::Conical: return std::atan2(d.y, d.x) / (2 * 3.14159265f) + 0.5f;
    case Paint::Spherical: return std::atan2(d.y, d.x) / (2 * 3.14159265f) + std::fmod(d.length() / p.radius(), 1.0f);
    default: return 0;
    }
}

// The colour a paint gives at paint-space point q (premultiplied).
Vec4 expectedColor(Paint& p, math::Vec2 q) {
    const uint8_t kind = p.paintType();
    Vec4 c = (kind == 0 || Paint::isTinted(kind)) ? p.premultipliedColor() : Vec4{1, 1, 1, 1};
    if (Paint::gradientOf(kind) != Paint::NoGradient)
        c = mul(c, sampleRamp(*p.colorRamp(), gradientPosition(p, q) + p.rampOffset()));
    if (Paint::hasPattern(kind)) {
        const Image& image = *p.pattern();
        const math::Mat3 toPattern =
            math::Mat3::scaling(1.0f / float(image.width()), 1.0f / float(image.height())) * p.patternTransform();
        c = mul(c, samplePattern(image, toPattern.transformPoint(q), p.patternWrapMode()));
    }
    return c;
}

core::Ref<ColorRamp> threeStopRamp(uint8_t spread, uint8_t filter) {
    core::Ref<ColorRamp> ramp(new ColorRamp);
    ramp->setStops({{{1, 0, 0, 1}, 0.0f}, {{0, 0.8f, 0.2f, 1}, 0.5f}, {{0.1f, 0.2f, 1, 1}, 1.0f}});
    ramp->setSpreadMode(spread);
    ramp->setRampFilter(filter);
    return ramp;
}

// 4 x 4 texels, every one a different opaque colour.
core::Ref<Image> checkerImage() {
    std::vector<uint8_t> px;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            for (uint8_t v : {uint8_t(40 + 60 * i), uint8_t(30 + 70 * j), uint8_t(200 - 30 * i - 20 * j), uint8_t(255)})
                px.push_back(v);
    core::Ref<Image> image(new Image);
    image->setPixels(Image::Rgba, 4, 4, std::move(px));
    return image;
}

struct PaintCase {
    const char* name; // what the case checks
    std::function<core::Ref<Paint>()> make;
    math::Mat3 fillPaintMatrix;
};

std::ostream& operator<<(std::ostream& os, const PaintCase& c) { return os << c.name; }

core::Ref<Paint> gradient(uint8_t kind, uint8_t spread, uint8_t filter = 2) {
    core::Ref<Paint> p(new Paint);
    p->setPaintType(kind);
    p->setColorRamp(threeStopRamp(spread, filter));
    p->setColor({1, 0.5f, 0.75f, 1});
    switch (Paint::gradientOf(kind)) {
    case Paint::Linear:
        p->setStart({300, 200});
        p->setEnd({700, 400});
        break;
    case Paint::Radial: p->setRadialGradient({640, 360}, {1500, 360}, 250); break;
    default:
        p->setStart({640, 360});
        p->setRadius(300);
        break;
    }
    return p;
}

// Each pattern texel covers 10 x 10 surface units from (600, 300) on.
core::Ref<Paint> pattern(uint8_t kind, uint8_t tiling) {
    core::Ref<Paint> p =
        Paint::isTinted(kind) || Paint::gradientOf(kind) ? gradient(kind, 0) : core::Ref<Paint>(new Paint);
    p->setPaintType(kind);
    p->setTilingMode(tiling);
    p->setColor({0.5f, 1, 0.25f, 1});
    p->setPattern(checkerImage());
    p->setPatternTransform(math::Mat3::scaling(0.1f, 0.1f) * math::Mat3::translation(-600, -300));
    return p;
}

const PaintCase paintCases[] = {
    {"LinearPad", [] { return gradient(1, 0); }, {}},
    {"LinearRepeat", [] { return gradient(1, 1); }, {}},
    {"LinearReflect", [] { return gradient(1, 2); }, {}},
    {"LinearNearestFilter", [] { return gradient(1, 1, 0); }, {}},
    // The paint matrix moves and stretches paint space on the surface.
    {"LinearUnderPaintMatrix", [] { return gradient(1, 2); },
     math::Mat3::translation(100, 50) * math::Mat3::scaling(2, 1)},
    // The focus asked for lies far outside the circle and is pulled onto 0.999 of the radius.
    {"RadialFocusPulledIn", [] { return gradient(2, 0); }, {}},
    {"RadialFocusInside",
     [] {
         core::Ref<Paint> p = gradient(2, 0);
         p->setRadialGradient({640, 360}, {560, 300}, 250);
         return p;
     },
     {}},
    // A unit-sized gradient stretched over the surface, as an SVG gradient in
    // bounding-box units: the position must not depend on paint-space scale.
    {"RadialFocusUnderPaintMatrix",
     [] {
         core::Ref<Paint> p = gradient(2, 2);
         p->setRadialGradient({0.5f, 0.5f}, {0.3f, 0.3f}, 0.5f);
         return p;
     },
     math::Mat3::translation(390, 110) * math::Mat3::scaling(500, 500)},
    {"RadialRepeat", [] { return gradient(2, 1); }, {}},
    {"RadialReflect", [] { return gradient(2, 2); }, {}},
    {"ConicalPad", [] { return gradient(3, 0); }, {}},
    {"ConicalRepeat", [] { return gradient(3, 1); }, {}},
    {"SphericalRepeat", [] { return gradient(4, 1); }, {}},
    {"SphericalReflect", [] { return gradient(4, 2); }, {}},
    {"TintedLinear", [] { return gradient(6, 0); }, {}},
    {"TintedRadial", [] { return gradient(7, 2); }, {}},
    {"TintedConical", [] { return gradient(8, 1); }, {}},
    {"TintedSpherical", [] { return gradient(9, 0); }, {}},
    // Pattern tiling: transparent outside, edge texels, repeat, mirrored repeat.
    {"PatternFill", [] { return pattern(5, 0); }, {}},
    {"PatternPad", [] { return pattern(5, 1); }, {}},
    {"PatternRepeat", [] { return pattern(5, 2); }, {}},
    {"PatternReflect", [] { return pattern(5, 3); }, {}},
    {"TintedPattern", [] { return pattern(10, 2); }, {}},
    {"LinearTimesPattern", [] { return pattern(11, 3); }, {}},
    {"TintedRadialTimesPattern", [] { return pattern(16, 2); }, {}},
};

class PaintTest : public ContextGLTest, public ::testing::WithParamInterface<PaintCase> {};

// Sampled on a grid over the whole surface, except where the expected colour
// changes quickly (a ramp or tile seam, the conical seam, a clamp edge):
// there the pixel may take either side.
TEST_P(PaintTest, PixelsFollowThePaintFormula) {
    const PaintCase& c = GetParam();
    core::Ref<Paint> paint = c.make();
    core::Ref<Path> rect = makePath({M(0, 0), L(1280, 0), L(1280, 720), L(0, 720), Z()});
    const Frame frame = render([&](Context& ctx) {
        ctx.fillPaintMatrix = c.fillPaintMatrix;
        ctx.setPaint(Context::FillMode, paint.get());
        ctx.drawPath(rect.get(), Context::FillMode);
    });
    const math::Mat3 surfaceToPaint = c.fillPaintMatrix.inverse(1e-20f);
    auto expected = [&](float x, float y) { return expectedColor(*paint, surfaceToPaint.transformPoint({x, y})); };
    int checked = 0, wrong = 0;
    std::string first;
    for (int y = 3; y < height - 3; y += 23)
        for (int x = 3; x < width - 3; x += 29) {
            const Rgba want = toRgba(expected(float(x) + 0.5f, float(y) + 0.5f));
            bool steep = false;
            for (float d : {-1.5f, 1.5f})
                steep = steep || !near(toRgba(expected(float(x) + 0.5f + d, float(y) + 0.5f)), want, 3) ||
                        !near(toRgba(expected(float(x) + 0.5f, float(y) + 0.5f + d)), want, 3);
            if (steep) continue;
            ++checked;
            const Rgba got = frame.at(x, y);
            if (near(got, want, 2)) continue;
            if (wrong++ == 0)
                first =
                    "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " + show(got) + " want " + show(want);
        }
    EXPECT_GT(checked, 400);
    EXPECT_EQ(wrong, 0) << "first: " << first;
}

// The paint matrix places paint in the path's user space: moving the path on
// the surface moves its gradient with it, under any paint matrix.
TEST_F(ContextGLTest, PaintMovesWithItsPath) {
    core::Ref<Paint> paint = gradient(1, 2);
    core::Ref<Path> rect = makePath({M(0, 0), L(1280, 0), L(1280, 720), L(0, 720), Z()});
    const math::Mat3 paintMatrix =
        math::Mat3::translation(200, 100) * math::Mat3::rotation(0.5f) * math::Mat3::scaling(0.6f, 1.3f);
    auto draw = [&](math::Mat3 userToSurface) {
        return render([&](Context& ctx) {
            ctx.pathUserToSurface = userToSurface;
            ctx.fillPaintMatrix = paintMatrix;
            ctx.setPaint(Context::FillMode, paint.get());
            ctx.drawPath(rect.get(), Context::FillMode);
        });
    };
    const Frame still = draw(math::Mat3::identity());
    const Frame moved = draw(math::Mat3::translation(300, 150) * math::Mat3::rotation(0.25f));
    const math::Mat3 move = math::Mat3::translation(300, 150) * math::Mat3::rotation(0.25f);
    int checked = 0, wrong = 0;
    std::string first;
    for (int y = 5; y < height - 5; y += 31)
        for (int x = 5; x < width - 5; x += 37) {
            const math::Vec2 q = move.transformPoint({float(x), float(y)});
            const int mx = int(std::lround(q.x)), my = int(std::lround(q.y));
            if (mx < 2 || my < 2 || mx >= width - 2 || my >= height - 2) continue;
            ++checked;
            // The moved pixel centre lies within half a pixel of the sample:
            // allow the colour change the gradient makes over a pixel.
            if (near(moved.at(mx, my), still.at(x, y), 4)) continue;
            if (wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + show(still.at(x, y)) + " moved " +
                        show(moved.at(mx, my));
        }
    EXPECT_GT(checked, 150);
    EXPECT_EQ(wrong, 0) << "first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaintTest, ::testing::ValuesIn(paintCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tyx::vg::test
