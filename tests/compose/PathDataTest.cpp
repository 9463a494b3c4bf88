#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "compose/PathData.h"
#include "core/Ref.h"
#include "vg/Path.h"

namespace tyx::compose {
namespace {

using vg::Path;
constexpr uint8_t R = Path::Relative;

struct ParseCase {
    const char* d;
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
};

// One case per command form; the comment says what it provokes.
const ParseCase parseCases[] = {
    // Absolute move, line, close.
    {"M10 20 L30 40 Z", {Path::MoveTo, Path::LineTo, Path::ClosePath}, {10, 20, 30, 40}},
    // Relative forms keep their relative flag; z closes like Z.
    {"m10 20 l5 5 z", {Path::MoveTo | R, Path::LineTo | R, Path::ClosePath}, {10, 20, 5, 5}},
    // Extra pairs after M are line-tos, after m relative line-tos.
    {"M0 0 10 0 10 10", {Path::MoveTo, Path::LineTo, Path::LineTo}, {0, 0, 10, 0, 10, 10}},
    {"m1 1 2 2", {Path::MoveTo | R, Path::LineTo | R}, {1, 1, 2, 2}},
    // Horizontal and vertical lines, both forms, with repeats.
    {"M0 0 H5 h3 V7 v2 2",
     {Path::MoveTo, Path::HLineTo, Path::HLineTo | R, Path::VLineTo, Path::VLineTo | R, Path::VLineTo | R},
     {0, 0, 5, 3, 7, 2, 2}},
    // Cubic, then S after C reflects: a smooth cubic.
    {"M0 0 C1 2 3 4 5 6 S7 8 9 10",
     {Path::MoveTo, Path::CubicTo, Path::SCubicTo},
     {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    // Relative cubic repeated implicitly, then relative smooth.
    {"M0 0 c1 1 2 2 3 3 1 1 2 2 3 3 s1 1 2 2",
     {Path::MoveTo, Path::CubicTo | R, Path::CubicTo | R, Path::SCubicTo | R},
     {0, 0, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 1, 1, 2, 2}},
    // S after a line takes the current point as first control (SVG), not the line's start.
    {"M0 0 L4 0 S8 4 8 8", {Path::MoveTo, Path::LineTo, Path::CubicTo}, {0, 0, 4, 0, 4, 0, 8, 4, 8, 8}},
    // Relative s after a line: control (0, 0) relative to the current point.
    {"M0 0 L4 0 s4 4 4 8", {Path::MoveTo, Path::LineTo, Path::CubicTo | R}, {0, 0, 4, 0, 0, 0, 4, 4, 4, 8}},
    // Quadratic, then T after Q reflects.
    {"M0 0 Q5 5 10 0 T20 0", {Path::MoveTo, Path::QuadTo, Path::SQuadTo}, {0, 0, 5, 5, 10, 0, 20, 0}},
    // T after a cubic uses the current point as control: an explicit quad.
    {"M0 0 C1 1 2 2 3 3 T6 0", {Path::MoveTo, Path::CubicTo, Path::QuadTo}, {0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 6, 0}},
    // Relative q and t.
    {"m0 0 q5 5 10 0 t10 0", {Path::MoveTo | R, Path::QuadTo | R, Path::SQuadTo | R}, {0, 0, 5, 5, 10, 0, 10, 0}},
    // The four arc kinds from (large, sweep): sweep 1 runs counter-clockwise in the path's y-up naming.
    {"M0 0 A5 6 30 0 0 10 0", {Path::MoveTo, Path::SCWArcTo}, {0, 0, 5, 6, 30, 10, 0}},
    {"M0 0 A5 6 30 0 1 10 0", {Path::MoveTo, Path::SCCWArcTo}, {0, 0, 5, 6, 30, 10, 0}},
    {"M0 0 A5 6 30 1 0 10 0", {Path::MoveTo, Path::LCWArcTo}, {0, 0, 5, 6, 30, 10, 0}},
    {"M0 0 A5 6 30 1 1 10 0", {Path::MoveTo, Path::LCCWArcTo}, {0, 0, 5, 6, 30, 10, 0}},
    // Relative arc; flags written without separators before the end point.
    {"M0 0 a10 10 0 1150 50", {Path::MoveTo, Path::LCCWArcTo | R}, {0, 0, 10, 10, 0, 50, 50}},
    // Number forms: exponents, leading dots, signs as separators, commas.
    {"M1e1,-2E-1L.5.5-3-4", {Path::MoveTo, Path::LineTo, Path::LineTo}, {10, -0.2f, 0.5f, 0.5f, -3, -4}},
    // A command after Z without a move starts at the subpath start.
    {"M1 1 L2 2 Z L3 3", {Path::MoveTo, Path::LineTo, Path::ClosePath, Path::LineTo}, {1, 1, 2, 2, 3, 3}},
    // Flags written together with each other and the end point: "00" then "1 1".
    {"M0 0a1 1 0 00 1 1", {Path::MoveTo, Path::SCWArcTo | R}, {0, 0, 1, 1, 0, 1, 1}},
    {"M0 0a1 1 0 0,1 1,1", {Path::MoveTo, Path::SCCWArcTo | R}, {0, 0, 1, 1, 0, 1, 1}},
    // "1.5.5" is two numbers; an exponent with a sign; a sign separates.
    {"M1.5.5L1e-2-3E+1", {Path::MoveTo, Path::LineTo}, {1.5f, 0.5f, 0.01f, -30}},
    // A relative move after a close starts from the closed subpath's start.
    {"M10 10 l5 0 0 5z m1 1", {Path::MoveTo, Path::LineTo | R, Path::LineTo | R, Path::ClosePath, Path::MoveTo | R},
     {10, 10, 5, 0, 0, 5, 1, 1}},
    // Zero and negative arc radii are kept: the flattener draws a line, and takes their size.
    {"M0 0 A0 5 0 0 1 10 0 a-3 -4 0 0 0 1 1", {Path::MoveTo, Path::SCCWArcTo, Path::SCWArcTo | R},
     {0, 0, 0, 5, 0, 10, 0, -3, -4, 0, 1, 1}},
    // T after a line and S after a quadratic take the current point as control.
    {"M0 0 L2 0 T4 4", {Path::MoveTo, Path::LineTo, Path::QuadTo}, {0, 0, 2, 0, 2, 0, 4, 4}},
    {"M0 0 Q1 1 2 0 S3 3 4 0", {Path::MoveTo, Path::QuadTo, Path::CubicTo}, {0, 0, 1, 1, 2, 0, 2, 0, 3, 3, 4, 0}},
    // Line breaks and tabs are white space; a double close is two closes.
    {"\n M 1,2\n\tL 3,4 Z Z", {Path::MoveTo, Path::LineTo, Path::ClosePath, Path::ClosePath}, {1, 2, 3, 4}},
    // Empty and blank data: an empty path.
    {"", {}, {}},
    {"  \n", {}, {}},
};

TEST(PathData, CommandsAndCoordinates) {
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(c.d);
        PathData data;
        PathDataError error;
        ASSERT_TRUE(parsePathData(c.d, data, error)) << error.text;
        EXPECT_EQ(data.commands, c.commands);
        ASSERT_EQ(data.coordinates.size(), c.coordinates.size());
        for (size_t i = 0; i < c.coordinates.size(); ++i)
            EXPECT_FLOAT_EQ(data.coordinates[i], c.coordinates[i]) << "coordinate " << i;
        core::Ref<Path> path(new Path);
        EXPECT_TRUE(path->setData(data.commands, data.coordinates)); // the counts always match the commands
    }
}

struct ErrorCase {
    const char* d;
    size_t offset; // where the fault is reported
    size_t prefix; // the commands read whole before it
};

const ErrorCase errorCases[] = {
    {"L10 10", 0, 0},                   // does not begin with a move
    {"M10", 3, 0},                      // the move's y is missing
    {"M1 2 L", 6, 1},                   // a command without its numbers
    {"M1 2 X3 4", 5, 1},                // unknown command letter
    {"M0 0 A1 1 0 2 0 5 5", 12, 1},     // an arc flag that is not 0 or 1
    {"M0 0 Z 5", 7, 2},                 // numbers after a close
    {"M0,,0", 3, 0},                    // two commas
    {"M0 0,", 4, 1},                    // a trailing comma
    {"M0 0 L1e999 0", 6, 1},            // a number beyond float range
    {"M0 0 L- 1", 6, 1},                // a sign without digits
    {"M0 0 L1 1 2", 11, 2},             // an implicit repeat cut short
    {"M0 0 h5 v5 h-5 z k", 17, 5},      // an unknown letter at the end
    {"M0 0 L1 1 L2 x 2", 13, 2},        // a letter where a number belongs
    {"M0 0 C1 1 2 2 3 3 S4 4", 22, 2},  // a smooth cubic without its end point
};

TEST(PathData, MalformedDataFailsWhole) {
    for (const ErrorCase& c : errorCases) {
        SCOPED_TRACE(c.d);
        PathData data;
        data.commands = {Path::MoveTo};
        PathDataError error;
        EXPECT_FALSE(parsePathData(c.d, data, error));
        EXPECT_EQ(error.offset, c.offset) << error.text;
        EXPECT_FALSE(error.text.empty());
        EXPECT_EQ(data.commands.size(), 1u); // the output is left alone
    }
}

// What SVG renderers draw of malformed data: the commands before the fault.
TEST(PathData, MalformedDataKeepsTheCommandsBeforeTheFault) {
    for (const ErrorCase& c : errorCases) {
        SCOPED_TRACE(c.d);
        PathData data;
        PathDataError error;
        EXPECT_FALSE(parsePathData(c.d, data, error, true));
        EXPECT_EQ(error.offset, c.offset) << error.text;
        EXPECT_EQ(data.commands.size(), c.prefix);
        core::Ref<Path> path(new Path);
        EXPECT_TRUE(path->setData(data.commands, data.coordinates)); // whole commands only
    }
}

TEST(PathData, NumberLists) {
    std::vector<float> v;
    EXPECT_TRUE(parseNumberList(" 1,2 3-4 .5e1 ", v));
    EXPECT_EQ(v, (std::vector<float>{1, 2, 3, -4, 5}));
    v.clear();
    EXPECT_FALSE(parseNumberList("1 2 x", v));
}

// The arcs SVG defines, computed independently: the endpoint-to-centre
// conversion of the SVG implementation notes, for circles.
struct SvgArc {
    math::Vec2 centre;
    float r;
    double startAngle, sweep; // radians, sweep signed (positive: increasing angle)
};

SvgArc svgCircleArc(math::Vec2 p0, math::Vec2 p1, float r, bool large, bool sweep) {
    const double dx = (p0.x - p1.x) / 2.0, dy = (p0.y - p1.y) / 2.0;
    const double d2 = dx * dx + dy * dy;
    double rr = r;
    if (d2 > rr * rr) rr = std::sqrt(d2);
    double k = std::sqrt(std::max(0.0, (rr * rr - d2) / d2));
    if (large == sweep) k = -k;
    // x1' = dx, y1' = dy (no rotation); centre' = k (y1', -x1') for circles.
    const double cx = k * dy + (p0.x + p1.x) / 2.0, cy = -k * dx + (p0.y + p1.y) / 2.0;
    const double a0 = std::atan2(p0.y - cy, p0.x - cx), a1 = std::atan2(p1.y - cy, p1.x - cx);
    double delta = a1 - a0;
    if (sweep && delta < 0) delta += 2 * M_PI;
    if (!sweep && delta > 0) delta -= 2 * M_PI;
    return {{float(cx), float(cy)}, float(rr), a0, delta};
}

TEST(PathData, ArcKindsDrawWhatSvgDraws) {
    // From (100, 100) to (180, 140), radius 60: every flag pair picks another
    // of the four arcs. Every flattened point must lie on SVG's circle, and
    // SVG's arc midpoint must be among them.
    const math::Vec2 p0{100, 100}, p1{180, 140};
    for (int large = 0; large < 2; ++large)
        for (int sweep = 0; sweep < 2; ++sweep) {
            SCOPED_TRACE(testing::Message() << "large " << large << " sweep " << sweep);
            const std::string d =
                "M100 100 A60 60 0 " + std::to_string(large) + " " + std::to_string(sweep) + " 180 140";
            PathData data;
            PathDataError error;
            ASSERT_TRUE(parsePathData(d, data, error));
            core::Ref<Path> path(new Path);
            ASSERT_TRUE(path->setData(data.commands, data.coordinates));
            path->setFlattenScale(1);
            path->flatten();
            const SvgArc arc = svgCircleArc(p0, p1, 60, large, sweep);
            const double mid = arc.startAngle + arc.sweep / 2;
            const math::Vec2 expectedMid{float(arc.centre.x + arc.r * std::cos(mid)),
                                         float(arc.centre.y + arc.r * std::sin(mid))};
            float nearest = 1e9f;
            const vg::CommandRange range = path->commandRanges()[1];
            for (int64_t i = range.first; i <= range.last; ++i) {
                const math::Vec2 q = path->points()[size_t(i)].position;
                EXPECT_NEAR((q - arc.centre).length(), arc.r, 0.05f);
                nearest = std::min(nearest, (q - expectedMid).length());
            }
            EXPECT_LT(nearest, arc.r * 0.1f);
        }
}

} // namespace
} // namespace tyx::compose
