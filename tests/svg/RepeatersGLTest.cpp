// Clones drawn through the drawing context compared with cairo drawing the
// same outline at every placement, the placements composed in doubles from
// their definitions.

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "../vg/ContextGLFixture.h"
#include "svg/Model.h"
#include "svg/repeaters/Clone.h"
#include "svg/repeaters/DrawTransformer.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/RadialClone.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::vg::test {
namespace {

// An affine transform in doubles: x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
    // The defaults give the identity, and the third row (0 0 1) is implied, so composition needs
    // only these six entries.
    double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    // (this * o) applies o first and then this: translate(400, 300) * scale(3) sends (1, 0) to (3,
    // 0) and then to (403, 300).
    Affine operator*(const Affine& o) const {
        return {a * o.a + b * o.d, a * o.b + b * o.e, a * o.c + b * o.f + c,
                d * o.a + e * o.d, d * o.b + e * o.e, d * o.c + e * o.f + f};
    }
    static Affine translate(double x, double y) { return {1, 0, x, 0, 1, y}; }
    // A positive r turns +x toward +y, which is clockwise in cairo's y-down pixel space.
    static Affine rotate(double r) { return {std::cos(r), -std::sin(r), 0, std::sin(r), std::cos(r), 0}; }
    static Affine scale(double s) { return {s, 0, 0, 0, s, 0}; }
    // This narrows to float for the context's matrix, while the cairo reference keeps doubles, so
    // rounding differences can fall only near edges, which expectMatches forgives.
    math::Mat3 toMat3() const {
        return math::Mat3{{{float(a), float(b), float(c)}, {float(d), float(e), float(f)}, {0, 0, 1}}};
    }
};

// An arrow pointing along +x, so a wrong turn shows.
const double arrow[][2] = {{-20, -12}, {30, 0}, {-20, 12}, {-8, 0}};

// Builds the same four-point outline as the cairo reference, filled white, with local as the
// model's own matrix, so a faithful repeater draws arrow under world * placement * local.
core::Ref<svg::Model> arrowModel(const Affine& local) {
    // There is one command per vertex plus the close, which matches the eight coordinates pushed
    // from arrow below.
    std::vector<uint8_t> commands{Path::MoveTo, Path::LineTo, Path::LineTo, Path::LineTo, Path::ClosePath};
    std::vector<float> values;
    for (const auto& p : arrow)
        values.insert(values.end(), {float(p[0]), float(p[1])});
    core::Ref<Path> path(new Path);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value; on failure
    // the model is still returned.
    EXPECT_TRUE(path->setData(commands, values));
    core::Ref<svg::Model> model(new svg::Model);
    model->setPath(path);
    core::Ref<Paint> white(new Paint);
    white->setColor({1, 1, 1, 1});
    model->fillPaint = white;
    model->transform().localMatrix = local.toMat3();
    return model;
}

// Coverage of cairo filling the arrow under every transform, 0..255.
std::vector<uint8_t> cairoCopies(const std::vector<Affine>& transforms, int w, int h) {
    // A8 holds one coverage byte per pixel, so cairo's antialiased fill lands directly as 0..255
    // coverage.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    // All copies fill the same surface one after another, so overlapping copies add coverage
    // instead of cancelling under a shared fill rule.
    for (const Affine& m : transforms) {
        for (size_t i = 0; i < 4; ++i) {
            // Each vertex is mapped here in doubles, and cairo's own matrix stays identity, so the
            // reference depends only on Affine.
            const double x = m.a * arrow[i][0] + m.b * arrow[i][1] + m.c;
            const double y = m.d * arrow[i][0] + m.e * arrow[i][1] + m.f;
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // Flushing is needed before reading the surface's pixels directly.
    cairo_surface_flush(surface);
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded to stride bytes, so copying row by row into a w * h vector drops the
    // padding.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] = data[y * stride + x];
    // The context is destroyed before the surface it draws on.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

class RepeatersGLTest : public ContextGLTest {
protected:
    // Both images thresholded at 50 % coverage; a pixel may differ only
    // within one pixel of an edge of the reference (as the context's own
    // coverage tests do).
    void expectMatches(const Frame& frame, const std::vector<uint8_t>& ref) {
        // 128 is the 50 % threshold, and width is the fixture's frame width, matching the width
        // passed to cairoCopies.
        auto refInside = [&](int x, int y) { return ref[size_t(y) * width + x] >= 128; };
        int64_t inside = 0, mismatches = 0;
        std::string first;
        // The one-pixel border is skipped so the 3x3 neighbour scan below never reads outside the
        // image.
        for (int y = 1; y + 1 < height; ++y)
            for (int x = 1; x + 1 < width; ++x) {
                // Only the first channel is read, which is enough for a white fill.
                const bool ours = frame.at(x, y)[0] >= 128, theirs = refInside(x, y);
                inside += theirs;
                if (ours == theirs) continue;
                // A mismatch is forgiven only when some neighbour in the reference lies on the
                // other side of the threshold; inside a uniform 3x3 block the two images must
                // agree.
                bool edge = false;
                for (int dy = -1; dy <= 1 && !edge; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (refInside(x + dx, y + dy) != theirs) edge = true;
                if (edge) continue;
                // Only the first offending pixel is kept, for the failure message.
                if (mismatches++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        // This guards against a vacuous pass in which both images are empty.
        EXPECT_GT(inside, 1000) << "the reference covers almost nothing";
        EXPECT_EQ(mismatches, 0) << "pixels off the reference edge differ, first at " << first;
    }

    // Only the world matrix of the node's own transform is replaced, and the parent matrix passed
    // is identity.
    Frame draw(svg::Drawable& node, const Affine& world) {
        svg::NodeTransform t = node.transform();
        t.worldMatrix = world.toMat3();
        return render([&](Context& ctx) { node.draw(ctx, math::Mat3::identity(), t); });
    }
};

// The rotation and the scale are shared by the layout tests, so a repeater that drops or misorders
// the source's own matrix shows up.
const Affine local = Affine::rotate(0.3) * Affine::scale(1.5);

TEST_F(RepeatersGLTest, CloneDrawsItsSourceUnderItsOwnTransform) {
    auto source = arrowModel(local);
    core::Ref<svg::Clone> clone(new svg::Clone);
    clone->source = source;
    const Affine world = Affine::translate(400, 300) * Affine::rotate(-1.1) * Affine::scale(3);
    expectMatches(draw(*clone, world), cairoCopies({world * local}, width, height));
}

TEST_F(RepeatersGLTest, RadialCloneStandsCopiesOnACircleTurnedOutwards) {
    auto source = arrowModel(local);
    core::Ref<svg::RadialClone> radial(new svg::RadialClone);
    radial->count = 7;
    radial->startAngle = 0.2f;
    radial->endAngle = 5.5f;
    radial->radius = 250;
    radial->sources = {source};
    // This builds the seven placements from count, angles and radius before drawing.
    radial->computeBounds();
    const Affine world = Affine::translate(640, 360);
    std::vector<Affine> copies;
    const double step = (5.5 - 0.2) / 7;
    for (int i = 0; i < 7; ++i) {
        const double a = 0.2 + i * step;
        // y is negated so that increasing angles run counter-clockwise on the y-down screen, and
        // atan2 of the position turns each arrow outwards.
        const double x = std::cos(a) * 250, y = -std::sin(a) * 250;
        copies.push_back(world * Affine::translate(x, y) * Affine::rotate(std::atan2(y, x)) * local);
    }
    expectMatches(draw(*radial, world), cairoCopies(copies, width, height));
}

TEST_F(RepeatersGLTest, GridCloneFillsACentredGrid) {
    auto source = arrowModel(local);
    core::Ref<svg::GridClone> grid(new svg::GridClone);
    grid->columns = 5;
    grid->rows = 4;
    grid->cellSpacing = {180, 140};
    grid->sources = {source};
    const Affine world = Affine::translate(640, 360) * Affine::rotate(0.15);
    std::vector<Affine> copies;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            copies.push_back(world * Affine::translate((c - 2.0) * 180, (r - 1.5) * 140) * local);
    expectMatches(draw(*grid, world), cairoCopies(copies, width, height));
}

TEST_F(RepeatersGLTest, TransformerFrameAtAFixedTimeIsTheSameEveryRun) {
    auto source = arrowModel(Affine());
    core::Ref<svg::DrawTransformer> transformer(new svg::DrawTransformer);
    transformer->setGridSize(12, 4);
    transformer->polar = true;
    transformer->extent = {300, 2};
    // The envelopes make X and Rotation vary, so a frame that depended on stale state would differ
    // between runs.
    transformer->envelopes[svg::DrawTransformer::X] = svg::rampEnvelope(0.3, 1);
    transformer->envelopes[svg::DrawTransformer::Rotation] = svg::rampEnvelope(0, 6);
    transformer->sources = {source};
    auto frameAt = [&](double time) {
        transformer->update(time);
        return draw(*transformer, Affine::translate(640, 360));
    };
    const Frame first = frameAt(3.25);
    // This frame is drawn and discarded; state that update() left behind would make the second
    // 3.25 frame differ from the first.
    frameAt(7); // another time in between
    const Frame again = frameAt(3.25);
    // The bytes are compared exactly, with no edge tolerance.
    EXPECT_TRUE(first.rgba == again.rgba);
    int64_t lit = 0;
    for (size_t i = 0; i < first.rgba.size(); i += 4)
        lit += first.rgba[i] > 128;
    EXPECT_GT(lit, 1000);
}

} // namespace
} // namespace tyx::vg::test
