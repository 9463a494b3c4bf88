// Text, path text, image, colour transform and scissor nodes drawn through
// the context, compared with cairo drawing the same outlines, bitmaps and
// clips, or with colours computed in the test.

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../vg/ContextGLFixture.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/state/ColorTransform.h"
#include "svg/state/Image.h"
#include "svg/state/ScissorState.h"
#include "svg/text/PathText.h"
#include "svg/text/Text.h"
#include "vg/Font.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Mat3;
using math::Vec2;
using vg::test::Frame;
using vg::test::Rgba;

// One outline command, fed both to a Path and to cairo.
struct Op {
    char kind; // 'M', 'L', 'C' (two controls, end), 'Z'
    std::vector<float> v;
};
using Outline = std::vector<Op>;

// Letters other than M, L and C become ClosePath, as in toCairo's default case, so both drawings
// get the same outline.
Ref<vg::Path> toPath(const Outline& ops) {
    std::vector<uint8_t> commands;
    std::vector<float> values;
    for (const Op& op : ops) {
        commands.push_back(op.kind == 'M'   ? vg::Path::MoveTo
                           : op.kind == 'L' ? vg::Path::LineTo
                           : op.kind == 'C' ? vg::Path::CubicTo
                                            : vg::Path::ClosePath);
        values.insert(values.end(), op.v.begin(), op.v.end());
    }
    Ref<vg::Path> path(new vg::Path);
    EXPECT_TRUE(path->setData(commands, values));
    return path;
}

// Reads two values for M and L and six for C; Z reads none.
void toCairo(cairo_t* cr, const Outline& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
        case 'M': cairo_move_to(cr, op.v[0], op.v[1]); break;
        case 'L': cairo_line_to(cr, op.v[0], op.v[1]); break;
        case 'C': cairo_curve_to(cr, op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]); break;
        default: cairo_close_path(cr); break;
        }
    }
}

// A circle of four cubic arcs, clockwise on the y-down surface when
// `clockwise`, else the other way.
Outline circle(float cx, float cy, float r, bool clockwise) {
    // 0.5522847 r is the usual control-point distance for drawing a quarter circle with one cubic.
    const float k = 0.5522847f * r;
    // s flips every y offset, which reverses the direction the circle is drawn in.
    const float s = clockwise ? 1.0f : -1.0f;
    return {{'M', {cx + r, cy}},
            {'C', {cx + r, cy + s * k, cx + k, cy + s * r, cx, cy + s * r}},
            {'C', {cx - k, cy + s * r, cx - r, cy + s * k, cx - r, cy}},
            {'C', {cx - r, cy - s * k, cx - k, cy - s * r, cx, cy - s * r}},
            {'C', {cx + k, cy - s * r, cx + r, cy - s * k, cx + r, cy}},
            {'Z', {}}};
}

struct TestGlyph {
    char code;
    Outline outline;
    // The pen position minus the bearing gives where the outline's origin is placed, as in the
    // cairo drawing below.
    Vec2 bearing;
    Vec2 advance;
};

// O: a ring (the hole winds the other way); L and V polygons; V is drawn
// 2 units right of its pen through its bearing.
std::vector<TestGlyph> testGlyphs() {
    // The ring's centre is (10, -10) with radius 10, so it spans y from -20 to 0, above the
    // baseline at y = 0.
    Outline ring = circle(10, -10, 10, true);
    const Outline hole = circle(10, -10, 5, false);
    // Both circles go into one outline; because the hole winds the other way, a winding fill,
    // which is cairo's default, leaves it empty.
    ring.insert(ring.end(), hole.begin(), hole.end());
    return {
        {'O', ring, {0, 0}, {22, 0}},
        {'L', {{'M', {0, -20}}, {'L', {4, -20}}, {'L', {4, -4}}, {'L', {14, -4}}, {'L', {14, 0}}, {'L', {0, 0}}, {'Z', {}}},
         {0, 0}, {16, 0}},
        {'V', {{'M', {0, -20}}, {'L', {12, -20}}, {'L', {6, 0}}, {'Z', {}}}, {-2, 0}, {14, 0}},
    };
}

Ref<vg::Font> fontOf(const std::vector<TestGlyph>& glyphs) {
    std::vector<vg::Glyph> list;
    for (const TestGlyph& g : glyphs) {
        vg::Glyph glyph;
        glyph.code = g.code;
        glyph.path = toPath(g.outline);
        glyph.bearing = g.bearing;
        glyph.advance = g.advance;
        list.push_back(glyph);
    }
    Ref<vg::Font> font(new vg::Font);
    EXPECT_TRUE(font->setGlyphs(std::move(list)));
    // In path text the glyphs are shifted across the path by baselineShift minus this baseline.
    font->setBaseline(1);
    return font;
}

// A code not in the list gives the first glyph.
const TestGlyph& glyphOf(const std::vector<TestGlyph>& glyphs, char code) {
    for (const TestGlyph& g : glyphs)
        if (g.code == code) return g;
    return glyphs.front();
}

Ref<vg::Paint> solid(math::Vec4 color) {
    Ref<vg::Paint> paint(new vg::Paint);
    paint->setColor(color);
    return paint;
}

// A premultiplied RGBA picture drawn by cairo on a transparent surface.
class CairoPicture {
public:
    CairoPicture() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, vg::Context::surfaceWidth,
                                              vg::Context::surfaceHeight);
        cr_ = cairo_create(surface_);
    }
    ~CairoPicture() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr() { return cr_; }

    void setMatrix(const Mat3& m) {
        cairo_matrix_t matrix;
        // cairo_matrix_init takes xx, yx, xy, yy, x0, y0; Mat3 is read as m[row][col] with the
        // translation in column 2.
        cairo_matrix_init(&matrix, m.m[0][0], m.m[1][0], m.m[0][1], m.m[1][1], m.m[0][2], m.m[1][2]);
        cairo_set_matrix(cr_, &matrix);
    }
    void setColor(math::Vec4 c) { cairo_set_source_rgba(cr_, c.x, c.y, c.z, c.w); }

    Frame frame() {
        // The flush makes the drawing visible in the raw data before it is read.
        cairo_surface_flush(surface_);
        const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        Frame f{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p;
                // Each pixel is read as one native 32-bit ARGB word, so the platform's byte order
                // does not change the channels picked out below.
                std::memcpy(&p, data + size_t(y) * stride + size_t(x) * 4, 4);
                uint8_t* out = f.rgba.data() + (size_t(y) * w + x) * 4;
                // Repacked as R, G, B, A bytes; the values stay premultiplied, as cairo stores
                // them.
                out[0] = uint8_t(p >> 16);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p);
                out[3] = uint8_t(p >> 24);
            }
        return f;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Pixels must match the reference within `tolerance` per channel, except
// where the reference itself changes within one pixel (edges, where the two
// rasterisers spread coverage differently). The reference must show
// something.
void expectMatches(const Frame& ours, const Frame& ref, int tolerance) {
    auto same = [&](Rgba a, Rgba b) { return vg::test::near(a, b, tolerance); };
    int64_t covered = 0, mismatches = 0;
    std::string first;
    // The one-pixel border is skipped so every pixel checked has all eight neighbours.
    for (int y = 1; y + 1 < ref.height; ++y)
        for (int x = 1; x + 1 < ref.width; ++x) {
            const Rgba r = ref.at(x, y);
            // Any pixel with non-zero alpha in the reference counts towards the 500 needed to show
            // the reference is not empty.
            covered += r[3] > 0;
            if (same(ours.at(x, y), r)) continue;
            bool edge = false;
            // A pixel counts as an edge when any neighbour in the reference differs from it beyond
            // the tolerance; edges are left out of the count.
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!same(ref.at(x + dx, y + dy), r)) edge = true;
            if (edge) continue;
            // Only the first mismatch is described in the failure message; the rest are only
            // counted.
            if (mismatches++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") ours " + vg::test::show(ours.at(x, y)) +
                        " cairo " + vg::test::show(r);
        }
    EXPECT_GT(covered, 500) << "the reference shows almost nothing";
    EXPECT_EQ(mismatches, 0) << "pixels away from edges differ, first at " << first;
}

class TextImageGLTest : public vg::test::ContextGLTest {
protected:
    // Draws the node tree through a renderer, as the player does.
    Frame renderScene(const Ref<Node>& root) {
        Ref<Renderer> renderer(new Renderer);
        renderer->setRoot(root);
        renderer->prepare();
        renderer->update(0);
        return render([&](vg::Context& ctx) { renderer->draw(ctx); });
    }
};

// ---- Text ----

struct TextCase {
    const char* name;
    bool fill;
};

// Runs the text test once filled and once stroked.
class TextGLTest : public TextImageGLTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextGLTest, OutlineGlyphsMatchCairo) {
    const std::vector<TestGlyph> glyphs = testGlyphs();
    const math::Vec4 color{0.9f, 0.3f, 0.1f, 1};
    Ref<Text> text(new Text);
    text->font = fontOf(glyphs);
    text->text = "LOVO";
    (GetParam().fill ? text->fillPaint : text->strokePaint) = solid(color);
    text->computeBounds();
    NodeTransform& t = text->transform();
    t.flags |= NodeTransform::HasTranslation | NodeTransform::HasScale | NodeTransform::HasRotation;
    t.translation = {150, 400};
    t.scale = {5, 5};
    t.rotation = 0.2f;
    // updateMatrices fills in worldMatrix, which the cairo drawing below reuses so both share one
    // transform.
    text->updateMatrices();
    const Frame ours = render([&](vg::Context& ctx) { text->draw(ctx, Mat3::identity(), text->transform()); });

    CairoPicture ref;
    ref.setColor(color);
    float pen = 0;
    for (char code : std::string("LOVO")) {
        const TestGlyph& g = glyphOf(glyphs, code);
        // The pens are L 0, O 16, V 38 and O 52; V's bearing of -2 places its outline at 40.
        ref.setMatrix(t.worldMatrix * Mat3::translation(pen - g.bearing.x, -g.bearing.y));
        // All glyphs go into one cairo path, which is filled or stroked once.
        toCairo(ref.cr(), g.outline);
        pen += g.advance.x;
    }
    if (GetParam().fill) {
        cairo_fill(ref.cr());
    } else {
        // The glyph paths' own stroke style: width 1 in glyph units, bevel
        // joins, butt caps; the width scales with the transform.
        cairo_set_line_width(ref.cr(), 1);
        cairo_set_line_join(ref.cr(), CAIRO_LINE_JOIN_BEVEL);
        cairo_set_line_cap(ref.cr(), CAIRO_LINE_CAP_BUTT);
        cairo_stroke(ref.cr());
    }
    expectMatches(ours, ref.frame(), 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, TextGLTest, ::testing::Values(TextCase{"Filled", true}, TextCase{"Stroked", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextImageGLTest, PathTextTurnsGlyphsAndDropsThoseOffThePath) {
    const std::vector<TestGlyph> glyphs = testGlyphs();
    const math::Vec4 color{0.2f, 0.8f, 0.3f, 1};
    Ref<Model> model(new Model);
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo};
    const float coordinates[] = {200, 300, 1000, 300};
    Ref<vg::Path> line(new vg::Path);
    ASSERT_TRUE(line->setData(commands, coordinates));
    model->setPath(line);
    Ref<PathText> text(new PathText);
    text->font = fontOf(glyphs);
    text->pathModel = model;
    text->text = "LVLO";
    text->fillPaint = solid(color);
    text->startDistance = 60;
    text->glyphScale = 3;
    text->baselineShift = 2;
    text->computeBounds();
    text->updateMatrices();
    const Frame ours = render([&](vg::Context& ctx) { text->draw(ctx, Mat3::identity(), text->transform()); });

    // Pens 0, 16, 30, 44: distances 60, 12, -30, -72; the last two are off
    // the path. Each glyph stands at its point, turned by pi, scale 3, and
    // baselineShift - baseline = 1 across.
    CairoPicture ref;
    ref.setColor(color);
    const char* codes = "LVLO";
    const float pens[] = {0, 16, 30, 44};
    int drawn = 0;
    for (int i = 0; i < 4; ++i) {
        // The path runs from (200, 300) towards +x, so a distance d puts the glyph at x = 200 + d.
        const double d = 60 - 3.0 * pens[i];
        if (d < 0) continue;
        ++drawn;
        const TestGlyph& g = glyphOf(glyphs, codes[i]);
        cairo_identity_matrix(ref.cr());
        cairo_translate(ref.cr(), 200 + d, 300);
        // cairo applies these steps to the glyph's points from the last back to the first: offset
        // by bearing and baseline, scale 3, turn by pi, then move to the point on the path.
        cairo_rotate(ref.cr(), M_PI);
        cairo_scale(ref.cr(), 3, 3);
        cairo_translate(ref.cr(), -g.bearing.x, 1 - g.bearing.y);
        toCairo(ref.cr(), g.outline);
    }
    // Only L at distance 60 and V at distance 12 are drawn.
    EXPECT_EQ(drawn, 2);
    cairo_fill(ref.cr());
    expectMatches(ours, ref.frame(), 3);
}

// ---- Image ----

// 4 x 3 texels, buffer row 0 along the top of the quad (0, 0)-(40, 30).
Ref<vg::Image> bitmap() {
    std::vector<uint8_t> pixels;
    // R = 40 + 60x, G = 230 - 90y and B alternates between 250 and 20 like a checkerboard; texel
    // (1, 1) is (100, 140, 20).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(), {uint8_t(40 + 60 * x), uint8_t(230 - 90 * y), uint8_t((x + y) % 2 ? 250 : 20), 255});
    Ref<vg::Image> image(new vg::Image);
    image->setPixels(vg::Image::Rgba, 4, 3, std::move(pixels));
    image->setQuad({0, 0}, {0, 0}, {40, 30}, {1, 1});
    return image;
}

Ref<Image> imageNode(vg::ImageMode mode) {
    Ref<Image> node(new Image);
    node->image = bitmap();
    node->imageMode = mode;
    NodeTransform& t = node->transform();
    t.flags |= NodeTransform::HasTranslation | NodeTransform::HasScale | NodeTransform::HasRotation;
    t.translation = {400, 150};
    // A scale of 9 makes the 40 x 30 quad 360 x 270 pixels on the surface.
    t.scale = {9, 9};
    t.rotation = 0.35f;
    node->updateMatrices();
    return node;
}

TEST_F(TextImageGLTest, ImageNodeMatchesCairoDrawingTheBitmap) {
    Ref<Image> node = imageNode(vg::Context::ImageNormal);
    node->paint = solid({0, 0, 1, 1}); // ignored in the normal mode
    const Frame ours = render([&](vg::Context& ctx) { node->draw(ctx, Mat3::identity(), node->transform()); });

    CairoPicture ref;
    const vg::Image& image = *node->image;
    cairo_surface_t* texels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3);
    unsigned char* data = cairo_image_surface_get_data(texels);
    const int stride = cairo_image_surface_get_stride(texels);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = image.pixels().data() + (y * 4 + x) * 4;
            // Alpha is 255 everywhere, so writing the straight colours into cairo's premultiplied
            // ARGB word leaves them unchanged.
            const uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            std::memcpy(data + y * stride + x * 4, &argb, 4);
        }
    // Raw writes into a cairo surface must be reported with mark_dirty before the surface is drawn
    // from.
    cairo_surface_mark_dirty(texels);
    ref.setMatrix(node->transform().worldMatrix);
    // Scales the 4 x 3 texel surface up to the 40 x 30 quad.
    cairo_scale(ref.cr(), 10, 10);
    cairo_set_source_surface(ref.cr(), texels, 0, 0);
    // Nearest filtering makes each texel a flat 10 x 10 square in quad units, so only the texel
    // borders fall under the edge allowance.
    cairo_pattern_set_filter(cairo_get_source(ref.cr()), CAIRO_FILTER_NEAREST);
    cairo_rectangle(ref.cr(), 0, 0, 4, 3);
    cairo_fill(ref.cr());
    cairo_surface_destroy(texels);
    expectMatches(ours, ref.frame(), 3);
}

TEST_F(TextImageGLTest, MultipliedImageTakesItsPaintAndWithoutOneDrawsNothing) {
    Ref<Image> node = imageNode(vg::Context::ImageMultiply);
    // Blend mode 2 differs from the 1 set on the context, so any state change by a draw without a
    // paint would show in the check below.
    node->blendMode = 2;
    const Frame nothing = render([&](vg::Context& ctx) {
        ctx.setBlendMode(1);
        node->draw(ctx, Mat3::identity(), node->transform());
        EXPECT_EQ(ctx.blendMode(), 1); // no paint: no state change either
        EXPECT_FALSE(ctx.imageBatcher().pending());
    });
    // (405, 190) lies inside the image's area, yet stays transparent.
    EXPECT_EQ(nothing.at(400 + 5, 150 + 40), (Rgba{0, 0, 0, 0}));

    node->blendMode = 1;
    node->paint = solid({1, 0.5f, 0.25f, 1});
    const Frame tinted = render([&](vg::Context& ctx) { node->draw(ctx, Mat3::identity(), node->transform()); });
    // Texel (1, 1) at the centre of its square, in doubles.
    const double c = std::cos(0.35), s = std::sin(0.35);
    // The centre of texel (1, 1) is (15, 15) in quad units, times the scale of 9.
    const double u = 15 * 9, v = 15 * 9;
    // Turned by 0.35 and moved by the translation (400, 150), as the node's transform does.
    const int x = int(400 + c * u - s * v), y = int(150 + s * u + c * v);
    const Rgba texel{100, 140, 20, 255};
    // The texel times the paint (1, 0.5, 0.25), rounded: (100, 70, 5).
    const Rgba expected{uint8_t(texel[0] * 1.0 + 0.5), uint8_t(texel[1] * 0.5 + 0.5), uint8_t(texel[2] * 0.25 + 0.5),
                        255};
    EXPECT_TRUE(vg::test::near(tinted.at(x, y), expected, 2))
        << vg::test::show(tinted.at(x, y)) << " wanted " << vg::test::show(expected);
}

// ---- Colour transform ----

Ref<Model> rectangle(const std::string& name, float x0, float y0, float x1, float y1, math::Vec4 color) {
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo, vg::Path::LineTo, vg::Path::LineTo,
                                vg::Path::ClosePath};
    // Four corners, clockwise on the y-down surface, and closed.
    const float coordinates[] = {x0, y0, x1, y0, x1, y1, x0, y1};
    Ref<vg::Path> path(new vg::Path);
    path->setData(commands, coordinates);
    Ref<Model> model(new Model);
    model->setName(name);
    model->setPath(path);
    model->fillPaint = solid(color);
    return model;
}

Ref<ColorTransform> colorTransform(bool enabled, math::Vec4 scale, math::Vec4 bias) {
    Ref<ColorTransform> node(new ColorTransform);
    node->colorEnabled = enabled;
    node->colorScale = scale;
    node->colorBias = bias;
    return node;
}

TEST_F(TextImageGLTest, ColorTransformChangesWhatFollowsItByItsFormula) {
    const math::Vec4 color{0.8f, 0.6f, 0.4f, 1};
    const math::Vec4 scale{0.5f, 1, 0.25f, 1}, bias{0.2f, 0, 0.1f, 0};
    Ref<Group> root(new Group);
    root->appendChild(colorTransform(true, scale, bias));
    root->appendChild(rectangle("changed", 100, 100, 300, 300, color));
    Ref<Image> picture = imageNode(vg::Context::ImageNormal);
    root->appendChild(picture);
    // A disabled transform with extreme scale and bias must leave the next rectangle in its plain
    // colour.
    root->appendChild(colorTransform(false, {9, 9, 9, 9}, {1, 1, 1, 1}));
    root->appendChild(rectangle("plain", 800, 100, 1000, 300, color));
    const Frame frame = renderScene(root);
    // colour x scale + bias, in doubles (alpha 1: premultiplied is the same).
    auto transformed = [&](double r, double g, double b) {
        // For the rectangle: (0.8 x 0.5 + 0.2, 0.6, 0.4 x 0.25 + 0.1) = (0.6, 0.6, 0.2).
        return Rgba{vg::test::toByte(float(r * scale.x + bias.x)), vg::test::toByte(float(g * scale.y + bias.y)),
                    vg::test::toByte(float(b * scale.z + bias.z)), 255};
    };
    EXPECT_TRUE(vg::test::near(frame.at(200, 200), transformed(0.8, 0.6, 0.4), 2)) << vg::test::show(frame.at(200, 200));
    EXPECT_TRUE(vg::test::near(frame.at(900, 200), vg::test::toRgba(color), 2)) << vg::test::show(frame.at(900, 200));
    // The image queued after the transform carries it: texel (1, 1).
    const double c = std::cos(0.35), s = std::sin(0.35);
    // The same texel (1, 1) as before: 135 = 15 x 9.
    const int x = int(400 + c * 135 - s * 135), y = int(150 + s * 135 + c * 135);
    EXPECT_TRUE(vg::test::near(frame.at(x, y), transformed(100 / 255.0, 140 / 255.0, 20 / 255.0), 2))
        << vg::test::show(frame.at(x, y));
}

TEST_F(TextImageGLTest, ColorTransformSettingOutlastsTheFrame) {
    const math::Vec4 color{0.8f, 0.6f, 0.4f, 1};
    Ref<Group> first(new Group);
    first->appendChild(colorTransform(true, {0, 1, 1, 1}, {0, 0, 0, 0}));
    renderScene(first);
    const Frame later = renderScene(rectangle("later", 100, 100, 300, 300, color));
    // The earlier frame's transform, scale (0, 1, 1, 1), is still on: red goes to 0, while 0.6 and
    // 0.4 become 153 and 102.
    EXPECT_TRUE(vg::test::near(later.at(200, 200), (Rgba{0, 153, 102, 255}), 2)) << vg::test::show(later.at(200, 200));
    // Switches the setting off on the fixture's context once the check is done.
    context().colorXformEnabled = false;
}

// ---- Scissor ----

Ref<ScissorState> scissor(uint64_t operation) {
    Ref<ScissorState> node(new ScissorState);
    node->scissorOperation = operation;
    return node;
}

TEST_F(TextImageGLTest, ScissorNodesClipAsCairosClipDoes) {
    const math::Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1};
    const Outline hole = circle(640, 360, 220, true);
    Ref<Model> mask(new Model);
    mask->setPath(toPath(hole));
    mask->fillPaint = solid({1, 1, 1, 1});
    Ref<Group> root(new Group);
    // The mask is cleared, defined by drawing the circle between BeginMask and EndMask, then used
    // from Enable until Disable.
    root->appendChild(scissor(ScissorState::ClearMask));
    root->appendChild(scissor(ScissorState::BeginMask));
    root->appendChild(mask);
    root->appendChild(scissor(ScissorState::EndMask));
    root->appendChild(scissor(ScissorState::Enable));
    root->appendChild(rectangle("clipped", 0, 0, 1280, 720, red));
    root->appendChild(scissor(ScissorState::Disable));
    // Drawn after Disable, so it must be whole even though it lies outside the circle.
    root->appendChild(rectangle("after", 20, 20, 200, 120, green));
    const Frame ours = renderScene(root);

    CairoPicture ref;
    toCairo(ref.cr(), hole);
    cairo_clip(ref.cr());
    ref.setColor(red);
    cairo_paint(ref.cr());
    cairo_reset_clip(ref.cr());
    ref.setColor(green);
    // Width and height 180 x 100 give the same corners as the rectangle from (20, 20) to (200,
    // 120).
    cairo_rectangle(ref.cr(), 20, 20, 180, 100);
    cairo_fill(ref.cr());
    expectMatches(ours, ref.frame(), 2);
}

TEST_F(TextImageGLTest, UnknownScissorOperationsDoNothing) {
    Ref<Group> root(new Group);
    root->appendChild(scissor(0));
    // Operation codes 0 and 6 are left unhandled, so nothing is defined or enabled and the
    // rectangle shows in full.
    root->appendChild(scissor(6));
    root->appendChild(rectangle("shown", 100, 100, 300, 300, {0, 0, 1, 1}));
    const Frame frame = renderScene(root);
    EXPECT_EQ(frame.at(200, 200), (Rgba{0, 0, 255, 255}));
    EXPECT_FALSE(context().scissorDefining());
    EXPECT_FALSE(context().scissorActive());
}

TEST_F(TextImageGLTest, AFrameStartsCleanAfterAMaskLeftOpen) {
    Ref<Group> open(new Group);
    open->appendChild(scissor(ScissorState::ClearMask));
    open->appendChild(scissor(ScissorState::BeginMask));
    open->appendChild(rectangle("mask", 0, 0, 10, 10, {1, 1, 1, 1}));
    renderScene(open);
    // The mask was begun but never ended, so the context is still defining it when the frame ends.
    EXPECT_TRUE(context().scissorDefining());
    const Frame next = renderScene(rectangle("seen", 100, 100, 300, 300, {0, 1, 0, 1}));
    // The next frame's rectangle still comes out full green, unclipped.
    EXPECT_EQ(next.at(200, 200), (Rgba{0, 255, 0, 255}));
}

} // namespace
} // namespace tyx::svg
