// Strokes of closed shapes (rectangles, rounded rectangles, circles and
// ellipses, as the SVG import builds them) drawn by the context and compared
// in grey levels with cairo stroking the same outlines: solid and dashed,
// with dash phases that put a dash boundary exactly on the closing point or
// the start, in every join.

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "ContextGLFixture.h"

namespace tyx::vg::test {
namespace {

constexpr double pi = 3.14159265358979323846;

enum class Shape { Rect, RoundedRect, Circle, Ellipse };

// A shape centred on (cx, cy), starting where the SVG import starts it and
// running clockwise on the surface: a rectangle 100 x 60 from its top-left
// corner, a rounded one (radius 15) from the end of its top-left corner, a
// circle (radius 40) and an ellipse (60 x 30) from their rightmost point.
void addShape(Shape shape, float cx, float cy, std::vector<uint8_t>& commands, std::vector<float>& values,
              cairo_t* cr) {
    auto add = [&](uint8_t command, std::initializer_list<float> v) {
        commands.push_back(command);
        values.insert(values.end(), v);
    };
    const uint8_t quarter = Path::SCCWArcTo; // clockwise on the surface, whose y runs down
    switch (shape) {
    case Shape::Rect: {
        const float x = cx - 50, y = cy - 30;
        add(Path::MoveTo, {x, y});
        add(Path::HLineTo, {x + 100});
        add(Path::VLineTo, {y + 60});
        add(Path::HLineTo, {x});
        // cairo strokes outlines of horizontal and vertical lines under
        // miter joins by a shortcut of its own, which joins a dash that
        // ends exactly at a corner to the next side, where its general
        // stroker (and ours) caps it. The top side, given as a straight
        // cubic, keeps cairo on its general stroker.
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x + 100 / 3.0, y, x + 200 / 3.0, y, x + 100, y);
        cairo_line_to(cr, x + 100, y + 60);
        cairo_line_to(cr, x, y + 60);
        break;
    }
    case Shape::RoundedRect: {
        const float x = cx - 50, y = cy - 30, r = 15;
        add(Path::MoveTo, {x + r, y});
        add(Path::HLineTo, {x + 100 - r});
        add(quarter, {r, r, 0, x + 100, y + r});
        add(Path::VLineTo, {y + 60 - r});
        add(quarter, {r, r, 0, x + 100 - r, y + 60});
        add(Path::HLineTo, {x + r});
        add(quarter, {r, r, 0, x, y + 60 - r});
        add(Path::VLineTo, {y + r});
        add(quarter, {r, r, 0, x + r, y});
        cairo_move_to(cr, x + r, y);
        cairo_arc(cr, x + 100 - r, y + r, r, -pi / 2, 0);
        cairo_arc(cr, x + 100 - r, y + 60 - r, r, 0, pi / 2);
        cairo_arc(cr, x + r, y + 60 - r, r, pi / 2, pi);
        cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
        break;
    }
    case Shape::Circle:
    case Shape::Ellipse: {
        const float rx = shape == Shape::Circle ? 40 : 60, ry = shape == Shape::Circle ? 40 : 30;
        add(Path::MoveTo, {cx + rx, cy});
        add(quarter, {rx, ry, 0, cx, cy + ry});
        add(quarter, {rx, ry, 0, cx - rx, cy});
        add(quarter, {rx, ry, 0, cx, cy - ry});
        add(quarter, {rx, ry, 0, cx + rx, cy});
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
        cairo_restore(cr); // the path keeps its surface coordinates; the stroke is not scaled
        break;
    }
    }
    add(Path::ClosePath, {});
    cairo_close_path(cr);
}

struct StrokeCase {
    const char* name; // what the case provokes
    Shape shape;
    JoinStyle join;
    std::vector<float> dashes;
    float phase = 0;
    CapStyle cap = CapStyle::Butt;
};

std::ostream& operator<<(std::ostream& os, const StrokeCase& c) { return os << c.name; }

// The rectangle is 320 around. The pattern 30 10 5 10 (55 long) has its
// boundaries at 0, 30, 40 and 45; the close lies at 320 + phase, which is
// 45 + phase in the pattern.
const std::vector<float> pattern = {30, 10, 5, 10};

const StrokeCase strokeCases[] = {
    // Solid strokes: the seam of the closing join, and no crack inside.
    {"RectSolidMiter", Shape::Rect, JoinStyle::Miter, {}},
    {"RoundedRectSolidRound", Shape::RoundedRect, JoinStyle::Round, {}},
    {"CircleSolidMiter", Shape::Circle, JoinStyle::Miter, {}},
    {"CircleSolidRound", Shape::Circle, JoinStyle::Round, {}},
    {"CircleSolidBevel", Shape::Circle, JoinStyle::Bevel, {}},
    {"EllipseSolidMiter", Shape::Ellipse, JoinStyle::Miter, {}},
    {"EllipseSolidBevel", Shape::Ellipse, JoinStyle::Bevel, {}},
    // The last dash (the 5) ends exactly at the close: it runs on into the
    // first over the start corner, joined there.
    {"RectDashEndsAtCloseMiter", Shape::Rect, JoinStyle::Miter, pattern},
    {"RectDashEndsAtCloseRound", Shape::Rect, JoinStyle::Round, pattern},
    {"RectDashEndsAtCloseBevel", Shape::Rect, JoinStyle::Bevel, pattern},
    {"RectDashEndsAtCloseSquareCaps", Shape::Rect, JoinStyle::Bevel, pattern, 0, CapStyle::Square},
    // Phase 40: the start lies where a gap ends, so the pattern is on there
    // only from the boundary on; the 30 ends exactly at the close and joins.
    {"RectStartsOnABoundaryMiter", Shape::Rect, JoinStyle::Miter, pattern, 40},
    {"RectStartsOnABoundaryRoundCaps", Shape::Rect, JoinStyle::Bevel, pattern, 40, CapStyle::Round},
    // Phase 30: the start lies where the 30 ends, in the gap: the last dash
    // (inside the 30) gets an end cap at the close, the start none.
    {"RectStartsWhereADashEndsMiter", Shape::Rect, JoinStyle::Miter, pattern, 30},
    {"RectStartsWhereADashEndsSquareCaps", Shape::Rect, JoinStyle::Miter, pattern, 30, CapStyle::Square},
    // Phase 10: a gap ends exactly at the close; the dash starting there is
    // the first dash, joined.
    {"RectGapEndsAtCloseMiter", Shape::Rect, JoinStyle::Miter, pattern, 10},
    {"RectGapEndsAtCloseSquareCaps", Shape::Rect, JoinStyle::Bevel, pattern, 10, CapStyle::Square},
    // Phase 15: on at the start and at the close, inside dashes.
    {"RectDashRunsOverTheCloseMiter", Shape::Rect, JoinStyle::Miter, pattern, 15 + 55},
    // Negative phases run the pattern the other way: -10 is 45.
    {"RectNegativePhaseRound", Shape::Rect, JoinStyle::Round, pattern, -10, CapStyle::Round},
    // Dashes on curves and over the seam of curved shapes.
    {"RoundedRectDashedMiter", Shape::RoundedRect, JoinStyle::Miter, pattern},
    {"RoundedRectDashedPhaseBevel", Shape::RoundedRect, JoinStyle::Bevel, pattern, 40, CapStyle::Square},
    {"CircleDashedRoundCaps", Shape::Circle, JoinStyle::Round, {20, 10}, 0, CapStyle::Round},
    {"CircleDashedMiter", Shape::Circle, JoinStyle::Miter, pattern, 12},
    {"EllipseDashedBevel", Shape::Ellipse, JoinStyle::Bevel, pattern, 33},
    {"EllipseDashedSquareCaps", Shape::Ellipse, JoinStyle::Round, {12, 6}, 3, CapStyle::Square},
};

// Stroke widths, and sub-pixel offsets of the shape, one cell each.
constexpr float widths[] = {3, 4, 5, 6};
constexpr float offsets[] = {0, 0.25f, 0.5f};

class StrokeReferenceTest : public ContextGLTest, public ::testing::WithParamInterface<StrokeCase> {};

// Each case draws its shape in twelve cells, one per width and sub-pixel
// offset, white on black, and compares grey levels with cairo:
// - inside: where all nine reference pixels around a pixel are covered
//   (250 or more), ours must be covered too (250 or more). One of the four
//   samples of a pixel missing there is a crack in the triangles (191).
// - everywhere: ours lies within the range the reference shows within one
//   pixel of the same place, widened by 12 levels where that range is
//   narrow and by 48 on edges (a range wider than 16): the two rasterisers
//   spread coverage differently on edges, and four samples step coverage
//   in quarters. A cap where cairo joins (or the reverse) changes whole
//   pixels off the edge of the reference, and fails.
TEST_P(StrokeReferenceTest, MatchesCairoInGreyLevels) {
    constexpr int flatTolerance = 12, edgeTolerance = 48, edgeRange = 16;
    const StrokeCase& c = GetParam();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    std::vector<double> dashes(c.dashes.begin(), c.dashes.end());
    static const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_cap(cr, caps[int(c.cap)]);
    cairo_set_line_join(cr, joins[int(c.join)]);
    cairo_set_miter_limit(cr, 4);
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), c.phase);
    core::Ref<DashPattern> dash;
    if (!c.dashes.empty()) {
        dash = new DashPattern;
        dash->setDashLengths(c.dashes);
    }

    std::vector<core::Ref<Path>> paths;
    int cell = 0;
    for (float w : widths)
        for (float offset : offsets) {
            const float cx = 110 + float(cell % 6) * 210 + offset, cy = 100 + float(cell / 6) * 180 + offset;
            ++cell;
            std::vector<uint8_t> commands;
            std::vector<float> values;
            cairo_new_path(cr);
            addShape(c.shape, cx, cy, commands, values, cr);
            cairo_set_line_width(cr, w);
            cairo_stroke(cr);
            core::Ref<Path> path(new Path);
            ASSERT_TRUE(path->setData(commands, values));
            path->setStrokeWidth(w);
            path->setCapStyle(c.cap);
            path->setJoinStyle(c.join);
            path->setMiterLimit(4);
            path->setDashPhase(c.phase);
            if (dash) path->setDashPattern(dash.get());
            paths.push_back(path);
        }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto ref = [&](int x, int y) { return int(data[y * stride + x]); };

    const Frame frame = render([&](Context& ctx) {
        for (const core::Ref<Path>& path : paths)
            ctx.drawPath(path.get(), Context::StrokeMode);
    });

    int cracks = 0, outside = 0, covered = 0;
    std::string firstCrack, firstOutside;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            int lo = 255, hi = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    lo = std::min(lo, ref(x + dx, y + dy));
                    hi = std::max(hi, ref(x + dx, y + dy));
                }
            const int ours = frame.at(x, y)[0];
            const std::string where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") ours " +
                                      std::to_string(ours) + ", reference " + std::to_string(ref(x, y)) + " in " +
                                      std::to_string(lo) + ".." + std::to_string(hi);
            if (lo >= 250) {
                ++covered;
                if (ours < 250 && cracks++ == 0) firstCrack = where;
            }
            const int tolerance = hi - lo > edgeRange ? edgeTolerance : flatTolerance;
            if ((ours < lo - tolerance || ours > hi + tolerance) && outside++ == 0) firstOutside = where;
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_GT(covered, 1000) << "the reference covers almost nothing";
    EXPECT_EQ(cracks, 0) << "pixels inside the stroke not fully covered, first at " << firstCrack;
    EXPECT_EQ(outside, 0) << "pixels beyond the tolerance, first at " << firstOutside;
}

INSTANTIATE_TEST_SUITE_P(Shapes, StrokeReferenceTest, ::testing::ValuesIn(strokeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tyx::vg::test
