/*
 * Tests flatten, which turns path commands into FlattenedPoint records. Each record holds a
 * position, a unit tangent, the running distance, a half width and flags marking segment ends,
 * subpath ends, closing and implicit segments. commandRanges maps each command to the inclusive
 * span of point indices it produced, and most checks reach a command's points through it. Cases
 * cover how subpaths are laid out, where relative and smooth commands end, segment counts per
 * flatten scale, arc centre and direction choice, degenerate and non-finite input, and
 * getFillContours built from the points.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "vg/PathTestSupport.h"

namespace tyx::vg {
namespace {

using core::Ref;
using math::Vec2;
using test::Cmd;
using test::L;
using test::M;
using test::makePath;
using test::Z;

// Used for the signed arc sweeps, in radians.
constexpr float pi = 3.14159265f;

// A point's expected position and its exact flag set.
struct Expected {
    Vec2 position;
    int32_t flags;
};

void expectPoints(const Path& path, std::initializer_list<Expected> expected) {
    // ASSERT stops the helper before the loop could index past the points on a count mismatch.
    // Positions are compared within 1e-4, flags exactly.
    ASSERT_EQ(path.points().size(), expected.size());
    size_t i = 0;
    for (const Expected& e : expected) {
        const FlattenedPoint& p = path.points()[i];
        EXPECT_NEAR(p.position.x, e.position.x, 1e-4) << "point " << i;
        EXPECT_NEAR(p.position.y, e.position.y, 1e-4) << "point " << i;
        EXPECT_EQ(p.flags, e.flags) << "point " << i;
        ++i;
    }
}

Ref<Path> flattened(std::initializer_list<Cmd> commands, float scale = 1.0f) {
    Ref<Path> path = makePath(commands);
    // The scale must be set before flatten, because it decides how many segments curves and arcs
    // get.
    path->setFlattenScale(scale);
    path->flatten();
    return path;
}

TEST(PathFlatten, DotGivesFourPointsAndNoFillArea) {
    Ref<Path> path = flattened({M(10, 10), Z()});
    // A move followed by a close still gives one zero-length segment as a start/end pair, followed
    // by the implicit return pair.
    expectPoints(*path, {{{10, 10}, SubpathStart | SegmentStart},
                         {{10, 10}, SubpathEnd | SegmentEnd},
                         {{10, 10}, Implicit | SegmentStart},
                         {{10, 10}, Implicit | SegmentEnd}});
    // The forward segment's tangent is (1, 0) and the implicit segment's is (-1, 0).
    EXPECT_EQ(path->points()[0].tangent, Vec2(1, 0));
    EXPECT_EQ(path->points()[2].tangent, Vec2(-1, 0));
    std::vector<Vec2> contour;
    std::vector<int32_t> sizes;
    path->getFillContours(1, contour, sizes);
    // The dot's fill contour encloses zero area, so it fills nothing.
    EXPECT_EQ(test::signedArea(contour.data(), int(contour.size())), 0);
}

TEST(PathFlatten, OpenSubpathClosesImplicitly) {
    Ref<Path> path = flattened({M(0, 0), L(10, 0), L(10, 5)});
    // Each line emits its own start and end, so the corner (10,0) appears twice. The implicit
    // segment back to (0,0) is appended with the Implicit flag.
    expectPoints(*path, {{{0, 0}, SubpathStart | SegmentStart},
                         {{10, 0}, SegmentEnd},
                         {{10, 0}, SegmentStart},
                         {{10, 5}, SegmentEnd | SubpathEnd},
                         {{10, 5}, Implicit | SegmentStart},
                         {{0, 0}, Implicit | SegmentEnd}});
    // Distances: start points repeat, the implicit segment adds its length.
    EXPECT_FLOAT_EQ(path->points()[3].distance, 15);
    EXPECT_FLOAT_EQ(path->points()[4].distance, 15);
    // The implicit segment from (10,5) to (0,0) has length √(10² + 5²) = √125.
    EXPECT_FLOAT_EQ(path->points()[5].distance, 15 + std::sqrt(125.0f));
    std::vector<Vec2> contour;
    std::vector<int32_t> sizes;
    path->getFillContours(1, contour, sizes);
    // The contour keeps only segment end points: (10,0), (10,5) and the implicit end (0,0), which
    // makes one contour of 3.
    EXPECT_EQ(contour, (std::vector<Vec2>{{10, 0}, {10, 5}, {0, 0}}));
    EXPECT_EQ(sizes, std::vector<int32_t>{3});
}

TEST(PathFlatten, ExplicitCloseMarksBothPoints) {
    Ref<Path> path = flattened({M(0, 0), L(4, 0), L(4, 3), Z(), L(-1, 0)});
    const auto& pts = path->points();
    // There are ten points: two each for L, L and Z, then two for the new subpath's line and two
    // for its implicit close.
    ASSERT_EQ(pts.size(), 10u);
    EXPECT_EQ(pts[3].flags, SegmentEnd | SubpathEnd);
    EXPECT_EQ(pts[4].flags, SegmentStart | Closing);
    EXPECT_EQ(pts[5].flags, SegmentEnd | Closing);
    // The close runs from (4,3) to (0,0), length 5, so its end distance is 4 + 3 + 5 = 12.
    EXPECT_FLOAT_EQ(pts[5].distance, 12);
    // After the close the current point is the subpath start again, and the
    // next segment starts a new subpath there.
    EXPECT_EQ(pts[6].position, Vec2(0, 0));
    EXPECT_EQ(pts[6].flags, SegmentStart | SubpathStart);
}

TEST(PathFlatten, ZeroLengthCloseKeepsTheLastTangent) {
    Ref<Path> path = flattened({M(0, 0), L(4, 0), L(0, 0), Z()});
    const auto& pts = path->points();
    // Six points, with no implicit pair because the subpath is closed.
    ASSERT_EQ(pts.size(), 6u);
    EXPECT_EQ(pts[4].flags, SegmentStart | Closing);
    // The close from (0,0) to (0,0) has no direction of its own. It keeps the previous segment's
    // (4,0)→(0,0) direction, which is (-1, 0).
    EXPECT_EQ(pts[4].tangent, Vec2(-1, 0));
    EXPECT_EQ(pts[5].tangent, Vec2(-1, 0));
    // The zero-length close adds nothing to the distance: 4 + 4 = 8.
    EXPECT_EQ(pts[5].distance, 8);
}

TEST(PathFlatten, TwoOpenSubpathsGiveTwoContours) {
    Ref<Path> path = makePath({M(0, 0), L(10, 0), L(10, 10), M(20, 0), L(30, 0), L(30, 10)});
    std::vector<Vec2> contour;
    std::vector<int32_t> sizes;
    path->getFillContours(1, contour, sizes);
    // Each open subpath closes implicitly, so each contributes three end points.
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(contour, (std::vector<Vec2>{{10, 0}, {10, 10}, {0, 0}, {30, 0}, {30, 10}, {20, 0}}));
    // getFillContours flattened the path itself and cleared the flatten mark.
    EXPECT_FALSE(path->flattenDirty());
}

// Coordinates count per command, relative commands, the smooth control
// point rule: where each command ends.
TEST(PathFlatten, CommandEndPoints) {
    struct Case {
        const char* what;
        std::initializer_list<Cmd> commands;
        Vec2 end;
    } cases[] = {
        {"relative HLineTo of 5 from (1, 2)", {M(1, 2), {Path::HLineTo | Path::Relative, {5}}}, {6, 2}},
        {"absolute HLineTo keeps y", {M(1, 2), {Path::HLineTo, {5}}}, {5, 2}},
        {"relative VLineTo", {M(1, 2), {Path::VLineTo | Path::Relative, {-3}}}, {1, -1}},
        {"relative LineTo", {M(1, 2), {Path::LineTo | Path::Relative, {3, 4}}}, {4, 6}},
        {"relative MoveTo then line", {M(1, 2), {Path::MoveTo | Path::Relative, {1, 1}}, L(5, 3)}, {5, 3}},
        {"relative quad moves control and end", {M(1, 1), {Path::QuadTo | Path::Relative, {1, 0, 2, 2}}}, {3, 3}},
        {"relative cubic", {M(1, 1), {Path::CubicTo | Path::Relative, {1, 0, 2, 0, 2, 2}}}, {3, 3}},
        {"relative arc offsets only the end", {M(1, 1), {Path::SCCWArcTo | Path::Relative, {1, 1, 0, 2, 0}}}, {3, 1}},
    };
    // Relative quads and cubics offset every point from the current point: (1,1) + (2,2) = (3,3).
    // A relative arc offsets only its end, (1 + 2, 1 + 0) = (3, 1), while radii and rotation stay
    // as given.
    for (const Case& c : cases) {
        Ref<Path> path = makePath(c.commands);
        path->setFlattenScale(1);
        path->flatten();
        const auto& ranges = path->commandRanges();
        ASSERT_FALSE(path->points().empty()) << c.what;
        // A command's end is the last point of the final command's range.
        const FlattenedPoint& last = path->points()[size_t(ranges.back().last)];
        EXPECT_NEAR(last.position.x, c.end.x, 1e-5) << c.what;
        EXPECT_NEAR(last.position.y, c.end.y, 1e-5) << c.what;
    }
}

TEST(PathFlatten, SmoothQuadAfterLineUsesCurrentPointAsControl) {
    // The reflected control point is the line's end itself: the curve
    // leaves along the chord.
    Ref<Path> path = flattened({M(0, 0), L(10, 0), {Path::SQuadTo, {20, 10}}});
    // The line fills points 0 and 1, so index 2 starts the smooth quad. With the control at
    // (10,0), the curve leaves towards (20,10), which normalises to (√½, √½).
    const FlattenedPoint& start = path->points()[2];
    EXPECT_EQ(start.flags, SegmentStart);
    EXPECT_NEAR(start.tangent.x, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(start.tangent.y, std::sqrt(0.5f), 1e-6);
}

TEST(PathFlatten, SmoothCurvesReflectThePreviousControlPoint) {
    // Q (0,0) ctrl (5,10) end (10,0), then T to (20,0): control (15,-10);
    // the pair is point-symmetric about (10, 0).
    Ref<Path> path = flattened({M(0, 0), {Path::QuadTo, {5, 10, 10, 0}}, {Path::SQuadTo, {20, 0}}}, 10);
    const auto& r = path->commandRanges();
    // i walks the first quad forward while j walks the second backward. Each pair must sum to (20,
    // 0), which is point symmetry about (10, 0). The flatten scale of 10 gives many pairs to
    // check.
    for (int64_t i = r[1].first, j = r[2].last; i <= r[1].last; ++i, --j) {
        const Vec2 a = path->points()[size_t(i)].position, b = path->points()[size_t(j)].position;
        EXPECT_NEAR(a.x + b.x, 20, 1e-3);
        EXPECT_NEAR(a.y + b.y, 0, 1e-3);
    }
    Ref<Path> cubic = flattened({M(0, 0), {Path::CubicTo, {0, 10, 10, 10, 10, 0}}, {Path::SCubicTo, {20, -10, 20, 0}}});
    const auto& rc = cubic->commandRanges();
    // The cubic's second control (10,10) reflected about the end (10,0) gives (10,-10), so the
    // smooth cubic starts heading straight down.
    EXPECT_NEAR(cubic->points()[size_t(rc[2].first)].tangent.y, -1, 1e-6);
}

// Segment counts: truncate(length of the control legs x scale x 0.5)
// clamped to [2, 256] for curves, ceil(64 x scale) and at least 4 for arcs.
TEST(PathFlatten, SegmentCounts) {
    const Cmd quad345{Path::QuadTo, {3, 0, 3, 4}}; // legs 3 and 4
    const Cmd cubic{Path::CubicTo, {10, 0, 10, 10, 0, 10}};
    const Cmd arc{Path::SCCWArcTo, {10, 10, 0, 20, 0}};
    // Worked counts: the leg term is the root of the summed squared legs. For the quad, √(3² + 4²)
    // = 5, so 5·1·0.5 = 2.5 truncates to 2 and 5·10·0.5 = 25. For the cubic, √300·0.5 ≈ 8.66 gives
    // 8. For the arc at 1.5, ceil(64·1.5) = 96.
    struct Case {
        const char* what;
        Cmd command;
        float scale;
        size_t segments;
    } cases[] = {
        {"quad legs 3 and 4 at 1: truncate(2.5)", quad345, 1, 2},
        {"quad at 10: 25", quad345, 10, 25},
        {"quad at 1000 is capped", quad345, 1000, 256},
        {"quad at a tiny scale still 2", quad345, 0.001f, 2},
        {"cubic legs 10+10+10 at 1: truncate(sqrt(300) / 2)", cubic, 1, 8},
        {"arc at 0.01: at least 4", arc, 0.01f, 4},
        {"arc at 1: 64", arc, 1, 64},
        {"arc at 1.5: 96", arc, 1.5f, 96},
        {"arc at 0: 4", arc, 0, 4},
        {"quad at NaN scale: 2", quad345, std::numeric_limits<float>::quiet_NaN(), 2},
        {"arc at infinite scale is bounded", arc, INFINITY, 65536},
    };
    for (const Case& c : cases) {
        Ref<Path> path = makePath({M(0, 0), c.command});
        path->setFlattenScale(c.scale);
        path->flatten();
        const CommandRange r = path->commandRanges()[1];
        // The segment count is the point span minus one, because neighbouring segments of one
        // curve share points.
        EXPECT_EQ(size_t(r.last - r.first), c.segments) << c.what;
    }
}

TEST(PathFlatten, CurvePointsLieOnTheCurve) {
    Ref<Path> path = flattened({M(0, 0), {Path::CubicTo, {0, 30, 30, 30, 30, 0}}}, 4);
    const auto& pts = path->points();
    const CommandRange r = path->commandRanges()[1];
    const int n = int(r.last - r.first);
    // Points sit at the uniform parameter u = k/n on the cubic through (0,0), (0,30), (30,30) and
    // (30,0). x and y here are its Bernstein form.
    for (int k = 0; k <= n; ++k) {
        const float u = float(k) / float(n);
        const float x = 3 * u * u * (1 - u) * 30 + u * u * u * 30;
        const float y = 3 * u * (1 - u) * (1 - u) * 30 + 3 * u * u * (1 - u) * 30;
        EXPECT_NEAR(pts[size_t(r.first + k)].position.x, x, 1e-3);
        EXPECT_NEAR(pts[size_t(r.first + k)].position.y, y, 1e-3);
        // The tangent is the unit derivative: (1, 0) at the top.
        if (2 * k == n) {
            EXPECT_NEAR(pts[size_t(r.first + k)].tangent.x, 1, 1e-5);
        }
    }
    // The end tangents are exact: straight up along the first leg and straight down along the
    // last.
    EXPECT_EQ(pts[size_t(r.first)].tangent, Vec2(0, 1));
    EXPECT_EQ(pts[size_t(r.last)].tangent, Vec2(0, -1));
}

// Arcs around a circle of radius 10: where they end, which centre they
// use and which way they turn. Turning is measured in the path's own frame:
// counter-clockwise means from +x towards +y.
TEST(PathFlatten, ArcsChooseCentreAndDirection) {
    // from and to are 90° apart on a radius-10 circle. The small/large flag and the direction flag
    // together pick between centres (0,0) and (10,10).
    struct Case {
        const char* what;
        uint8_t type;
        Vec2 from, to;
        Vec2 centre;
        float sweep; // signed, radians; positive counter-clockwise
    } cases[] = {
        {"small ccw quarter", Path::SCCWArcTo, {10, 0}, {0, 10}, {0, 0}, pi / 2},
        {"small cw quarter", Path::SCWArcTo, {10, 0}, {0, 10}, {10, 10}, -pi / 2},
        {"large ccw three quarters", Path::LCCWArcTo, {10, 0}, {0, 10}, {10, 10}, 3 * pi / 2},
        {"large cw three quarters", Path::LCWArcTo, {10, 0}, {0, 10}, {0, 0}, -3 * pi / 2},
        {"half circle ccw", Path::SCCWArcTo, {10, 0}, {-10, 0}, {0, 0}, pi},
        {"half circle cw", Path::SCWArcTo, {10, 0}, {-10, 0}, {0, 0}, -pi},
    };
    for (const Case& c : cases) {
        Ref<Path> path = makePath({M(c.from.x, c.from.y), {c.type, {10, 10, 0, c.to.x, c.to.y}}});
        path->setFlattenScale(1);
        path->flatten();
        const auto& pts = path->points();
        const CommandRange r = path->commandRanges()[1];
        // An arc at scale 1 must produce 64 segments.
        ASSERT_EQ(r.last - r.first, 64) << c.what;
        EXPECT_EQ(pts[size_t(r.last)].position, c.to) << c.what;
        float swept = 0;
        for (int64_t i = r.first; i <= r.last; ++i) {
            const Vec2 v = pts[size_t(i)].position - c.centre;
            EXPECT_NEAR(v.length(), 10, 1e-3) << c.what << " point " << i;
            if (i > r.first) {
                const Vec2 u = pts[size_t(i - 1)].position - c.centre;
                // The sweep sums the signed angle between successive radius vectors, using atan2
                // of their cross and dot products.
                swept += std::atan2(math::cross(u, v), math::dot(u, v));
                // Tangent: the direction of travel, perpendicular to the radius.
                EXPECT_NEAR(math::dot(pts[size_t(i)].tangent, v), 0, 1e-3) << c.what;
                // The tangent must also point along the chord just travelled, not against it.
                EXPECT_GT(math::dot(pts[size_t(i)].tangent, v - u), 0) << c.what;
            }
        }
        EXPECT_NEAR(swept, c.sweep, 1e-3) << c.what;
    }
}

TEST(PathFlatten, ArcOnRotatedEllipse) {
    // rh 20, rv 10 rotated by 90 degrees: x radius 10, y radius 20.
    Ref<Path> path = flattened({M(10, 0), {Path::SCCWArcTo, {20, 10, 90, 0, 20}}});
    for (const FlattenedPoint& p : path->points()) {
        const float e = (p.position.x / 10) * (p.position.x / 10) + (p.position.y / 20) * (p.position.y / 20);
        EXPECT_NEAR(e, 1, 1e-3);
    }
    EXPECT_NEAR(path->bounds().max.x, 10, 1e-4);
    EXPECT_NEAR(path->bounds().max.y, 20, 1e-4);
}

TEST(PathFlatten, ArcRadiiTooSmallGrowToAHalfEllipse) {
    // Radii of 1 cannot span the chord from (0,0) to (20,0). They grow to 10, with the centre at
    // the chord's midpoint (10,0).
    Ref<Path> path = flattened({M(0, 0), {Path::SCCWArcTo, {1, 1, 0, 20, 0}}});
    const auto& pts = path->points();
    const CommandRange r = path->commandRanges()[1];
    EXPECT_EQ(pts[size_t(r.last)].position, Vec2(20, 0));
    for (int64_t i = r.first; i <= r.last; ++i)
        EXPECT_NEAR((pts[size_t(i)].position - Vec2(10, 0)).length(), 10, 1e-3);
    // Counter-clockwise from (0, 0) round (10, 0) passes through (10, -10).
    EXPECT_NEAR(path->bounds().min.y, -10, 1e-3);
    EXPECT_NEAR(path->bounds().max.y, 0, 1e-3);
}

// Degenerate segments produce nothing; arcs without a usable radius become
// lines.
TEST(PathFlatten, DegenerateSegments) {
    struct Case {
        const char* what;
        Cmd command;
        // points counts what the command emits, r.last - r.first + 1. An empty range gives 0.
        size_t points; // produced by the command
    } cases[] = {
        {"zero-length line", L(1, 1), 0},
        {"line shorter than 1e-20", L(1 + 1e-21f, 1), 0},
        {"quad on one point", {Path::QuadTo, {1, 1, 1, 1}}, 0},
        {"cubic on one point", {Path::CubicTo, {1, 1, 1, 1, 1, 1}}, 0},
        {"arc to its own start", {Path::LCWArcTo, {5, 5, 0, 1, 1}}, 0},
        {"arc with zero radius is a line", {Path::SCWArcTo, {0, 5, 0, 4, 5}}, 2},
        {"arc with radius 1e-25 is a line", {Path::SCWArcTo, {1e-25f, 1e-25f, 0, 4, 5}}, 2},
        {"quad with the control on the start", {Path::QuadTo, {1, 1, 5, 1}}, 3},
    };
    for (const Case& c : cases) {
        // All cases start at (1,1), so each listed segment ends on its own start or has no usable
        // size.
        Ref<Path> path = flattened({M(1, 1), c.command});
        const CommandRange r = path->commandRanges()[1];
        EXPECT_EQ(size_t(r.last - r.first + 1), c.points) << c.what;
        if (c.points == 0) {
            // The subpath has no drawn segment: a dot at the end.
            ASSERT_EQ(path->points().size(), 4u) << c.what;
            EXPECT_EQ(path->points()[0].flags, SubpathStart | SegmentStart) << c.what;
        } else {
            // The line fallback for arcs, and the quad whose first leg has zero length, still get
            // a proper start direction, equal to the next point's.
            EXPECT_EQ(path->points()[size_t(r.first)].tangent, path->points()[size_t(r.first + 1)].tangent) << c.what;
        }
    }
}

TEST(PathFlatten, CommandRangesCoverEachCommandsPoints) {
    Ref<Path> path = flattened({M(0, 0), L(10, 0), M(0, 5), L(0, 10), Z()});
    const auto& r = path->commandRanges();
    ASSERT_EQ(r.size(), 5u);
    // The second move's range holds the implicit close of the first subpath, at points 2 and 3.
    EXPECT_GT(r[0].first, r[0].last); // a move produces nothing of its own
    EXPECT_EQ(r[1].first, 0);
    EXPECT_EQ(r[1].last, 1);
    EXPECT_EQ(r[2].first, 2); // the implicit close of the first subpath
    EXPECT_EQ(r[2].last, 3);
    EXPECT_EQ(r[3].first, 4);
    EXPECT_EQ(r[3].last, 5);
    // The Z's range covers the explicit close, from (0,10) back to (0,5).
    EXPECT_EQ(r[4].first, 6);
    EXPECT_EQ(r[4].last, 7);
    EXPECT_EQ(path->points()[7].flags, SegmentEnd | Closing);
}

TEST(PathFlatten, HalfWidthFollowsTheWidthEnvelope) {
    Ref<Path> path = makePath({M(0, 0), L(10, 0)});
    path->setStrokeWidth(3);
    path->setFlattenScale(1);
    path->flatten();
    // Without an envelope, halfWidth is strokeWidth / 2 = 1.5.
    EXPECT_FLOAT_EQ(path->points()[1].halfWidth, 1.5f);

    Ref<math::Envelope> width(math::Envelope::create());
    math::EnvelopeKey k0, k1;
    k0.shape = k1.shape = math::KeyShape::Linear;
    k0.time = 0;
    k0.value = 2;
    k1.time = 10;
    k1.value = 6;
    width->addKey(k0);
    width->addKey(k1);
    // Setting the envelope drops the flattened points, so flatten runs again.
    path->setWidthEnvelope(width.get());
    EXPECT_TRUE(path->points().empty());
    path->flatten();
    // The envelope is read at each point's distance and then halved. Distance 0 gives 2 / 2 = 1,
    // and distance 10 gives 6 / 2 = 3.
    EXPECT_FLOAT_EQ(path->points()[0].halfWidth, 1);
    EXPECT_FLOAT_EQ(path->points()[1].halfWidth, 3);
}

// Input that cannot be drawn: no points, no contours, no crash.
TEST(PathFlatten, NonFiniteCoordinatesFlattenToNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One non-finite coordinate in any command leaves the whole path with no points, even the
    // finite line before it.
    for (float bad : {nan, inf, -inf}) {
        Ref<Path> path = makePath({M(0, 0), L(10, 0), {Path::CubicTo, {bad, 1, 2, 3, 4, 5}}, L(3, 3)});
        path->setFlattenScale(1);
        path->flatten();
        EXPECT_TRUE(path->points().empty());
        EXPECT_TRUE(path->bounds().isEmpty());
        // contour and sizes start non-empty to show that getFillContours clears them rather than
        // appending.
        std::vector<Vec2> contour{{1, 1}};
        std::vector<int32_t> sizes{1};
        path->getFillContours(1, contour, sizes);
        EXPECT_TRUE(contour.empty());
        EXPECT_TRUE(sizes.empty());
        EXPECT_EQ(path->getLength(), 0);
        Vec2 p, t;
        // Measurement falls back to the origin and (1, 0), as it does for an empty path.
        path->getPointAtDistance(4, 3, p, t);
        EXPECT_EQ(p, Vec2(0, 0));
        EXPECT_EQ(t, Vec2(1, 0));
    }
}

TEST(PathFlatten, HugeCoordinatesStayBounded) {
    Ref<Path> path = makePath({M(-3e38f, -3e38f),
                               {Path::CubicTo, {3e38f, -3e38f, 3e38f, 3e38f, -3e38f, 3e38f}},
                               {Path::LCWArcTo, {1e-3f, 3e38f, 45, 3e38f, 0}},
                               Z()});
    path->setFlattenScale(1e30f);
    path->flatten();
    // The bound combines the cubic's 257-point cap and the arc's 65537-point cap with a few points
    // for the move and close segments.
    EXPECT_LE(path->points().size(), 4u + 257u + 65537u + 2u);
    // Running distances along near-FLT_MAX coordinates must not overflow to infinity.
    for (const FlattenedPoint& p : path->points())
        EXPECT_LE(p.distance, FLT_MAX);
}

} // namespace
} // namespace tyx::vg
