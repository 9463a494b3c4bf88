// Solid fills and strokes drawn by the context compared with cairo drawing
// the same outline with the same rule and stroke style.

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "ContextGLFixture.h"

namespace tyx::vg::test {
namespace {

// One outline command in surface units, fed both to a Path and to cairo.
struct Op {
    char kind; // 'M', 'L', 'C' (cubic: two controls, end), 'Z'
    std::vector<float> v;
};

core::Ref<Path> toPath(const std::vector<Op>& ops) {
    std::vector<uint8_t> commands;
    std::vector<float> values;
    for (const Op& op : ops) {
        switch (op.kind) {
        case 'M': commands.push_back(Path::MoveTo); break;
        case 'L': commands.push_back(Path::LineTo); break;
        case 'C': commands.push_back(Path::CubicTo); break;
        default: commands.push_back(Path::ClosePath); break;
        }
        values.insert(values.end(), op.v.begin(), op.v.end());
    }
    core::Ref<Path> path(new Path);
    EXPECT_TRUE(path->setData(commands, values));
    return path;
}

void toCairo(cairo_t* cr, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
        case 'M': cairo_move_to(cr, op.v[0], op.v[1]); break;
        case 'L': cairo_line_to(cr, op.v[0], op.v[1]); break;
        case 'C': cairo_curve_to(cr, op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]); break;
        default: cairo_close_path(cr); break;
        }
    }
}

struct Style {
    bool stroke = false;
    FillRule rule = FillRule::NonZero;
    float width = 1;
    CapStyle cap = CapStyle::Butt;
    JoinStyle join = JoinStyle::Miter;
    float miterLimit = 4;
    std::vector<float> dashes;
    float dashPhase = 0;
};

// Coverage of cairo's drawing, 0..255 per pixel, rows top-down.
std::vector<uint8_t> cairoCoverage(const std::vector<Op>& ops, const Style& s, int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    toCairo(cr, ops);
    if (s.stroke) {
        cairo_set_line_width(cr, s.width);
        static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
        static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
        cairo_set_line_cap(cr, caps[int(s.cap)]);
        cairo_set_line_join(cr, joins[int(s.join)]);
        cairo_set_miter_limit(cr, s.miterLimit);
        std::vector<double> dashes(s.dashes.begin(), s.dashes.end());
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), s.dashPhase);
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, s.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_surface_flush(surface);
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[size_t(y) * w + x] = data[y * stride + x];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

struct CoverageCase {
    const char* name; // what the case provokes
    std::vector<Op> ops;
    Style style;
};

std::ostream& operator<<(std::ostream& os, const CoverageCase& c) { return os << c.name; }

std::vector<Op> star(float cx, float cy, float r) {
    std::vector<Op> ops;
    for (int i = 0; i < 5; ++i) {
        const float a = float(i) * 4.0f * 3.14159265f / 5.0f - 1.5707963f;
        ops.push_back({i == 0 ? 'M' : 'L', {cx + r * std::cos(a), cy + r * std::sin(a)}});
    }
    ops.push_back({'Z', {}});
    return ops;
}

// A ring: outer square clockwise and inner square in the same direction, so
// the two rules differ in the hole.
const std::vector<Op> sameDirectionRing = {{'M', {100, 100}}, {'L', {500, 100}}, {'L', {500, 500}}, {'L', {100, 500}},
                                           {'Z', {}},         {'M', {200, 200}}, {'L', {400, 200}}, {'L', {400, 400}},
                                           {'L', {200, 400}}, {'Z', {}}};
const std::vector<Op> blob = {
    {'M', {300, 150}}, {'C', {600, 50, 700, 450, 400, 600}}, {'C', {200, 700, 50, 400, 300, 150}}, {'Z', {}}};
const std::vector<Op> zigzag = {
    {'M', {200, 500}}, {'L', {350, 200}}, {'L', {500, 500}}, {'L', {650, 200}}, {'L', {800, 480}}};
const std::vector<Op> closedSquare = {
    {'M', {300, 200}}, {'L', {600, 200}}, {'L', {600, 500}}, {'L', {300, 500}}, {'Z', {}}};
const std::vector<Op> sCurve = {{'M', {150, 550}}, {'C', {300, 50, 700, 650, 1000, 150}}};
const std::vector<Op> sharpV = {{'M', {300, 600}}, {'L', {400, 150}}, {'L', {500, 600}}};

Style fill(FillRule rule) {
    Style s;
    s.rule = rule;
    return s;
}
Style stroke(float width, CapStyle cap, JoinStyle join, float miterLimit = 4, std::vector<float> dashes = {},
             float phase = 0) {
    return {true, FillRule::NonZero, width, cap, join, miterLimit, std::move(dashes), phase};
}

const CoverageCase coverageCases[] = {
    // The hole of a same-direction ring is inside under non-zero only.
    {"RingNonZero", sameDirectionRing, fill(FillRule::NonZero)},
    {"RingEvenOdd", sameDirectionRing, fill(FillRule::EvenOdd)},
    // The self-intersecting star has a pentagon of winding 2 in its middle.
    {"StarNonZero", star(640, 360, 300), fill(FillRule::NonZero)},
    {"StarEvenOdd", star(640, 360, 300), fill(FillRule::EvenOdd)},
    // Curves are flattened finely enough to stay within a pixel.
    {"CubicBlob", blob, fill(FillRule::NonZero)},
    // Every cap on an open polyline.
    {"ButtCaps", zigzag, stroke(30, CapStyle::Butt, JoinStyle::Bevel)},
    {"RoundCaps", zigzag, stroke(30, CapStyle::Round, JoinStyle::Round)},
    {"SquareCaps", zigzag, stroke(30, CapStyle::Square, JoinStyle::Bevel)},
    // Every join on a closed square (no caps).
    {"MiterJoins", closedSquare, stroke(40, CapStyle::Butt, JoinStyle::Miter, 2)},
    {"RoundJoins", closedSquare, stroke(40, CapStyle::Butt, JoinStyle::Round)},
    {"BevelJoins", closedSquare, stroke(40, CapStyle::Butt, JoinStyle::Bevel)},
    // A limit of 1 bevels the right-angle corners (1/sin 45 is about 1.41).
    {"MiterLimitBevels", closedSquare, stroke(40, CapStyle::Butt, JoinStyle::Miter, 1)},
    // The sharp V corner: a long miter under a high limit, bevelled under a
    // limit just below its ratio (about 4.1).
    {"SharpMiterKept", sharpV, stroke(30, CapStyle::Butt, JoinStyle::Miter, 10)},
    {"SharpMiterCut", sharpV, stroke(30, CapStyle::Butt, JoinStyle::Miter, 3.5f)},
    // Dashes across segment boundaries and round caps on every dash.
    {"DashedPolyline", zigzag, stroke(16, CapStyle::Butt, JoinStyle::Bevel, 4, {60, 30})},
    {"DashedRoundCaps", zigzag, stroke(16, CapStyle::Round, JoinStyle::Round, 4, {50, 40, 10, 40}, 25)},
    // A dot with round caps: two half discs forming a full disc.
    {"DotRoundCaps", {{'M', {640, 360}}, {'L', {640, 360}}}, stroke(60, CapStyle::Round, JoinStyle::Round)},
    // A thick curved stroke: the inner side folds over itself.
    {"ThickCurve", sCurve, stroke(80, CapStyle::Butt, JoinStyle::Round)},
    {"ThickCurveSquareCaps", sCurve, stroke(50, CapStyle::Square, JoinStyle::Miter)},
};

class CoverageTest : public ContextGLTest, public ::testing::WithParamInterface<CoverageCase> {};

// Both images are thresholded at 50 % coverage. A pixel may differ only on
// the edge of the reference: within one pixel of a place where cairo's
// thresholded image changes between inside and outside.
TEST_P(CoverageTest, MatchesCairoAwayFromEdges) {
    const CoverageCase& c = GetParam();
    core::Ref<Path> path = toPath(c.ops);
    path->setFillRule(c.style.rule);
    path->setStrokeWidth(c.style.width);
    path->setCapStyle(c.style.cap);
    path->setJoinStyle(c.style.join);
    path->setMiterLimit(c.style.miterLimit);
    path->setDashPhaseReset(true);
    path->setDashPhase(c.style.dashPhase);
    core::Ref<DashPattern> dash;
    if (!c.style.dashes.empty()) {
        dash = new DashPattern;
        dash->setDashLengths(c.style.dashes);
        path->setDashPattern(dash.get());
    }
    const Frame frame = render(
        [&](Context& ctx) { ctx.drawPath(path.get(), c.style.stroke ? Context::StrokeMode : Context::FillMode); });
    const std::vector<uint8_t> ref = cairoCoverage(c.ops, c.style, width, height);

    auto refInside = [&](int x, int y) { return ref[size_t(y) * width + x] >= 128; };
    int64_t inside = 0, mismatches = 0;
    std::string first;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            const bool ours = frame.at(x, y)[0] >= 128;
            const bool theirs = refInside(x, y);
            inside += theirs;
            if (ours == theirs) continue;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (refInside(x + dx, y + dy) != theirs) edge = true;
            if (edge) continue;
            if (mismatches++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") ours " + std::to_string(ours);
        }
    EXPECT_GT(inside, 1000) << "the reference covers almost nothing";
    EXPECT_EQ(mismatches, 0) << "pixels off the reference edge differ, first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Shapes, CoverageTest, ::testing::ValuesIn(coverageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tyx::vg::test
