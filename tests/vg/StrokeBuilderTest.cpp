#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/Log.h"
#include "support/TempDir.h"
#include "vg/PathMath.h"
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

constexpr double pi = 3.14159265358979;

struct Outline {
    std::vector<Vec2> points;
    std::vector<int32_t> sizes;
    bool ok = false;

    double area(Vec2 lo, Vec2 hi, float step = 0.05f) const { return test::nonZeroArea(points, sizes, lo, hi, step); }
    bool covers(Vec2 q) const { return test::totalWinding(points, sizes, q) != 0; }
    // Sum of the polygons' own areas: the stroke's area when they do not overlap.
    double polygonAreaSum() const {
        double sum = 0;
        size_t at = 0;
        for (int32_t n : sizes) {
            sum += std::fabs(test::signedArea(points.data() + at, n));
            at += size_t(n);
        }
        return sum;
    }
};

Outline stroke(Path& path, float scale = 1) {
    path.flattenAtScale(scale, 0.1f);
    Outline out;
    path.setStrokeOutput({&out.points, &out.sizes});
    out.ok = path.buildStroke();
    path.setStrokeOutput({});
    size_t total = 0;
    for (int32_t n : out.sizes)
        total += size_t(n);
    EXPECT_EQ(total, out.points.size());
    return out;
}

Ref<Path> styled(std::initializer_list<Cmd> commands, float width, CapStyle cap, JoinStyle join = JoinStyle::Bevel,
                 float miterLimit = 1) {
    Ref<Path> path = makePath(commands);
    path->setStrokeWidth(width);
    path->setCapStyle(cap);
    path->setJoinStyle(join);
    path->setMiterLimit(miterLimit);
    return path;
}

// Area of a round cap's polygon: n segments on a half circle of radius r.
double roundCapArea(int n, double r) { return n * 0.5 * r * r * std::sin(pi / n); }

// One straight segment of length 20 and width 4: its area is 20 x 4 plus
// what the caps add at both ends.
TEST(SolidStroke, StraightSegmentAreas) {
    struct Case {
        const char* what;
        CapStyle cap;
        float scale;
        double area;
    } cases[] = {
        {"butt: length x width", CapStyle::Butt, 1, 80},
        {"square: each end grows by half the width", CapStyle::Square, 1, 96},
        {"round at scale 1: two 4-segment half discs", CapStyle::Round, 1, 80 + 2 * roundCapArea(4, 2)},
        {"round at scale 10: 16 segments", CapStyle::Round, 10, 80 + 2 * roundCapArea(16, 2)},
        {"round at scale 100: at most 32", CapStyle::Round, 100, 80 + 2 * roundCapArea(32, 2)},
    };
    for (const Case& c : cases) {
        Ref<Path> path = styled({M(0, 0), L(20, 0)}, 4, c.cap);
        const Outline out = stroke(*path, c.scale);
        EXPECT_TRUE(out.ok);
        EXPECT_NEAR(out.area({-5, -5}, {25, 5}), c.area, 0.3) << c.what;
        EXPECT_NEAR(out.polygonAreaSum(), c.area, 1e-3) << c.what; // the pieces do not overlap
        EXPECT_FALSE(path->strokeDirty());
    }
}

TEST(SolidStroke, DotBecomesTwoCaps) {
    struct Case {
        const char* what;
        CapStyle cap;
        double area;
    } cases[] = {
        {"round: a full disc of diameter 4", CapStyle::Round, 2 * roundCapArea(16, 2)},
        {"square: a 4 x 4 square", CapStyle::Square, 16},
        {"butt: nothing", CapStyle::Butt, 0},
    };
    for (const Case& c : cases) {
        Ref<Path> path = styled({M(10, 10), Z()}, 4, c.cap);
        const Outline out = stroke(*path, 10);
        EXPECT_NEAR(out.polygonAreaSum(), c.area, 1e-3) << c.what;
        EXPECT_NEAR(out.area({5, 5}, {15, 15}), c.area, 0.2) << c.what;
        if (c.cap == CapStyle::Round) {
            // Every outline point lies on the circle or at its centre.
            for (Vec2 p : out.points) {
                const float r = (p - Vec2(10, 10)).length();
                EXPECT_TRUE(r < 1e-4 || std::fabs(r - 2) < 1e-4) << r;
            }
        }
    }
}

// A closed 20 x 20 square stroked 4 wide: 24^2 - 16^2 = 320 with sharp
// corners; each bevel cuts a right triangle of 2 x 2 / 2 off a corner.
TEST(SolidStroke, ClosedSquareJoins) {
    const double roundCorner = pi; // a quarter disc of radius 2, give or take its polygon
    struct Case {
        const char* what;
        JoinStyle join;
        float miterLimit;
        double area;
        double tolerance;
    } cases[] = {
        {"miter under limit 1 is bevelled (1/sin 45 = 1.414)", JoinStyle::Miter, 1, 312, 0.3},
        {"miter under limit 2 is sharp", JoinStyle::Miter, 2, 320, 0.3},
        {"miter limit just above 1.414 is sharp", JoinStyle::Miter, 1.42f, 320, 0.3},
        {"bevel", JoinStyle::Bevel, 10, 312, 0.3},
        {"round", JoinStyle::Round, 1, 304 + 4 * roundCorner, 0.4},
    };
    for (const Case& c : cases) {
        for (CapStyle cap : {CapStyle::Butt, CapStyle::Round}) { // a closed path has no caps
            Ref<Path> path = styled({M(0, 0), L(20, 0), L(20, 20), L(0, 20), Z()}, 4, cap, c.join, c.miterLimit);
            const Outline out = stroke(*path);
            EXPECT_NEAR(out.area({-4, -4}, {24, 24}), c.area, c.tolerance) << c.what;
        }
    }
}

// Distance from q to the polyline through `line`.
double distanceToPolyline(const std::vector<Vec2>& line, Vec2 q) {
    double best = 1e30;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, test::distanceToSegment(q, line[i], line[i + 1]));
    return best;
}

// The pieces of a polyline that lie within the arc-length intervals.
std::vector<std::vector<Vec2>> clipByLength(const std::vector<Vec2>& line,
                                            const std::vector<std::pair<double, double>>& intervals) {
    std::vector<std::vector<Vec2>> pieces;
    for (auto [from, to] : intervals) {
        std::vector<Vec2> piece;
        double at = 0;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const Vec2 a = line[i], b = line[i + 1];
            const double len = (b - a).length(), lo = std::max(from, at), hi = std::min(to, at + len);
            if (hi >= lo && len > 0) {
                const Vec2 pa = a + (b - a) * float((lo - at) / len), pb = a + (b - a) * float((hi - at) / len);
                if (piece.empty() || !(piece.back() == pa)) piece.push_back(pa);
                piece.push_back(pb);
            }
            at += len;
        }
        if (!piece.empty()) pieces.push_back(piece);
    }
    return pieces;
}

// With round caps and round joins the stroke of an open polyline is every
// point within half the width of it (up to the polygons that approximate
// the circles). Checked on seeded random polylines, solid and dashed, with
// the covered set found independently of the builder.
TEST(SolidStroke, RoundStrokeIsTheSetWithinHalfTheWidth) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> coordinate(0, 40);
    for (int trial = 0; trial < 8; ++trial) {
        const bool dashed = trial % 2 == 1;
        std::vector<Vec2> line;
        std::vector<Cmd> commands;
        for (int i = 0; i < 5; ++i) {
            line.push_back({coordinate(random), coordinate(random)});
            commands.push_back(i == 0 ? M(line.back().x, line.back().y) : L(line.back().x, line.back().y));
        }
        Ref<Path> path(new Path());
        std::vector<uint8_t> bytes;
        std::vector<float> values;
        for (const Cmd& c : commands) {
            bytes.push_back(c.command);
            values.insert(values.end(), c.values.begin(), c.values.end());
        }
        ASSERT_TRUE(path->setData(bytes, values));
        path->setStrokeWidth(3);
        path->setCapStyle(CapStyle::Round);
        path->setJoinStyle(JoinStyle::Round);
        std::vector<std::pair<double, double>> on{{0, 1e9}};
        if (dashed) {
            Ref<DashPattern> dashes(new DashPattern());
            const float lengths[] = {7, 4, 2, 3};
            dashes->setDashLengths(lengths);
            path->setDashPattern(dashes.get());
            path->setDashPhase(5);
            on.clear();
            // Pattern shifted back by the phase: dash [2, 9) of each period
            // starts 5 before the path, the next at 11 - 5 and so on.
            for (double start = -5; start < 400; start += 16) {
                on.push_back({start, start + 7});
                on.push_back({start + 11, start + 13});
            }
        }
        const Outline out = stroke(*path, 6);
        ASSERT_TRUE(out.ok);
        const auto pieces = clipByLength(line, on);
        int checked = 0;
        for (float y = -2.1f; y < 42; y += 0.49f)
            for (float x = -2.1f; x < 42; x += 0.49f) {
                double d = 1e30;
                for (const auto& piece : pieces)
                    d = std::min(d, distanceToPolyline(piece, {x, y}));
                const int w = test::totalWinding(out.points, out.sizes, {x, y});
                EXPECT_LE(w, 0) << "polygons of opposite orientation at " << x << ", " << y;
                if (d < 1.5 - 0.06) {
                    EXPECT_NE(w, 0) << "trial " << trial << " uncovered at " << x << ", " << y << " (" << d << ")";
                    ++checked;
                } else if (d > 1.5 + 0.06) {
                    EXPECT_EQ(w, 0) << "trial " << trial << " covered at " << x << ", " << y << " (" << d << ")";
                }
            }
        EXPECT_GT(checked, 0);
    }
}

// Dashes on a straight line 100 long and 2 wide with butt caps: the dashes
// do not overlap, so the area is exactly twice the dashed length.
TEST(DashedStroke, DashedLengthFollowsThePattern) {
    struct Case {
        const char* what;
        std::vector<float> pattern;
        float phase;
        float length;
        double onLength;
    } cases[] = {
        {"10 on 5 off: seven dashes", {10, 5}, 0, 100, 70},
        {"phase 5 starts halfway into the first dash", {10, 5}, 5, 100, 65},
        {"negative phase -5 is phase 10", {10, 5}, -5, 100, 65},
        {"phase beyond the period wraps: 22 is 7", {10, 5}, 22, 100, 65},
        {"four lengths", {3, 1, 1, 1}, 0, 12, 8},
        {"a dash ending exactly at the end", {5, 5}, 0, 15, 10},
        {"pattern longer than the path", {500, 10}, 0, 100, 100},
        {"huge negative phase does not hang", {10, 5}, -1e30f, 100, -1},
        {"NaN phase is phase 0", {10, 5}, NAN, 100, 70},
    };
    for (const Case& c : cases) {
        Ref<Path> path = styled({M(0, 0), L(c.length, 0)}, 2, CapStyle::Butt);
        Ref<DashPattern> dashes(new DashPattern());
        dashes->setDashLengths(c.pattern);
        path->setDashPattern(dashes.get());
        path->setDashPhase(c.phase);
        const Outline out = stroke(*path);
        EXPECT_TRUE(out.ok) << c.what;
        if (c.onLength >= 0) {
            EXPECT_NEAR(out.polygonAreaSum(), 2 * c.onLength, 1e-3) << c.what;
        }
        EXPECT_FALSE(dashes->dashChanged()) << c.what;
    }
}

TEST(DashedStroke, TooManyRepetitionsAbandonTheStroke) {
    struct Case {
        const char* what;
        float length;
        bool drawn;
    } cases[] = {
        {"1000 long: 90909 periods in one piece", 1000, false},
        {"100 long: 9091 periods, under 10000", 100, true},
    };
    for (const Case& c : cases) {
        Ref<Path> path = styled({M(0, 0), L(c.length, 0)}, 2, CapStyle::Butt);
        Ref<DashPattern> dashes(new DashPattern());
        const float lengths[] = {0.001f, 0.01f};
        dashes->setDashLengths(lengths);
        path->setDashPattern(dashes.get());
        Outline out;
        out.points.assign(3, Vec2(1, 1)); // anything already there goes too
        out.sizes.assign(1, 3);
        path->flattenAtScale(1, 0.1f);
        path->setStrokeOutput({&out.points, &out.sizes});
        EXPECT_EQ(path->buildStroke(), c.drawn) << c.what;
        EXPECT_EQ(out.points.empty(), !c.drawn) << c.what;
        EXPECT_EQ(out.sizes.empty(), !c.drawn) << c.what;
    }
}

TEST(DashedStroke, UnusablePatternsStrokeSolid) {
    const float tiny[] = {0.004f, 0.001f};
    const float negative[] = {5, -6};
    for (std::span<const float> lengths : {std::span<const float>(tiny), std::span<const float>(negative)}) {
        Ref<Path> path = styled({M(0, 0), L(30, 0)}, 2, CapStyle::Butt);
        Ref<DashPattern> dashes(new DashPattern());
        dashes->setDashLengths(lengths);
        path->setDashPattern(dashes.get());
        EXPECT_NEAR(stroke(*path).polygonAreaSum(), 60, 1e-3);
        EXPECT_FALSE(dashes->dashChanged());
    }
}

TEST(DashedStroke, PhaseResetRestartsEverySubpath) {
    // Two open subpaths of length 10 with pattern 3 on, 4 off. Without the
    // reset the pattern runs on over the first subpath's implicit close
    // (10 long, never drawn): the second subpath covers [20, 30], dashed
    // [21, 24] and [28, 30].
    for (bool reset : {false, true}) {
        Ref<Path> path = styled({M(0, 0), L(10, 0), M(0, 10), L(10, 10)}, 2, CapStyle::Butt);
        Ref<DashPattern> dashes(new DashPattern());
        const float lengths[] = {3, 4};
        dashes->setDashLengths(lengths);
        path->setDashPattern(dashes.get());
        path->setDashPhaseReset(reset);
        const Outline out = stroke(*path);
        EXPECT_NEAR(out.polygonAreaSum(), 2 * (reset ? 12 : 6 + 5), 1e-3) << reset;
    }
}

TEST(DashedStroke, NoEmptyDashesPileUpAfterAnImplicitClose) {
    // Square caps make every dash visible, even an empty one: the second
    // subpath must start with the dash that really covers its start.
    // The second subpath starts at 20 along, in the gap [17, 21).
    Ref<Path> path = styled({M(0, 0), L(10, 0), M(0, 10), L(10, 10)}, 0.5f, CapStyle::Square);
    Ref<DashPattern> dashes(new DashPattern());
    const float lengths[] = {3, 4};
    dashes->setDashLengths(lengths);
    path->setDashPattern(dashes.get());
    const Outline out = stroke(*path);
    EXPECT_FALSE(out.covers({0.1f, 10}));
    EXPECT_FALSE(out.covers({-0.1f, 10}));
    EXPECT_TRUE(out.covers({1.5f, 10}));
}

// A closed square of perimeter 40, 2 wide, square caps: how the dash that
// reaches the close meets the dash that left the start. Probes: the corner
// behind the start, (-0.7, -0.7), which only a cap covers (a bevel join
// does not reach it); the closing side 32 along, (-0.5, 8); the first side
// 1.5 along, (1.5, 0.5).
TEST(DashedStroke, CloseMeetsTheFirstDash) {
    struct Case {
        const char* what;
        std::vector<float> pattern;
        float phase;
        bool corner, closingSide, firstSide;
    } cases[] = {
        {"last dash ends before the close: the first dash gets its start cap", {30, 12}, 0, true, false, true},
        {"a dash starts right at the close: it joins the first", {30, 10}, 0, false, false, true},
        {"last dash runs into the first: a join, no caps", {35, 2, 10, 3}, 0, false, true, true},
        {"began in a gap, ends in a dash: an end cap at the close", {7, 5}, 9, true, true, false},
        {"last dash ends exactly at the close: it runs on into the first, joined", {40, 10}, 0, false, true, true},
        // Phase 10 puts the start where the first dash ends: in the gap,
        // so the dash that ends exactly at the close gets its end cap.
        {"start where a dash ends: begun in the gap", {10, 30}, 10, true, true, false},
        // Phase 30 puts the start where the gap of 10 ends: in the dash of
        // 5; the gap of 10 before it ends at the close, a join.
        {"start where a gap ends: begun in the dash", {20, 10, 5, 5}, 30, false, false, true},
    };
    for (const Case& c : cases) {
        Ref<Path> path = styled({M(0, 0), L(10, 0), L(10, 10), L(0, 10), Z()}, 2, CapStyle::Square);
        Ref<DashPattern> dashes(new DashPattern());
        dashes->setDashLengths(c.pattern);
        path->setDashPattern(dashes.get());
        path->setDashPhase(c.phase);
        const Outline out = stroke(*path);
        EXPECT_EQ(out.covers({-0.7f, -0.7f}), c.corner) << c.what;
        EXPECT_EQ(out.covers({-0.5f, 8}), c.closingSide) << c.what;
        EXPECT_EQ(out.covers({1.5f, 0.5f}), c.firstSide) << c.what;
    }
}

// Joins where the path turns straight back or goes straight on: the miter
// angle is 0 or a half turn, where a careless cotangent is infinite or NaN.
TEST(SolidStroke, DegenerateTurnsStayFinite) {
    for (JoinStyle join : {JoinStyle::Miter, JoinStyle::Round, JoinStyle::Bevel})
        for (Vec2 next : {Vec2(0, 0), Vec2(20, 0)}) {
            Ref<Path> path = styled({M(0, 0), L(10, 0), L(next.x, next.y)}, 2, CapStyle::Round, join, 1e30f);
            const Outline out = stroke(*path, 3);
            for (Vec2 p : out.points) {
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                EXPECT_LE((p - Vec2(10, 0)).length(), 10 + 1 + 1e-3);
            }
        }
}

TEST(Stroke, WithoutOutputOrPointsDrawsNothing) {
    Ref<Path> path = makePath({M(0, 0), L(10, 0)});
    EXPECT_FALSE(path->buildStroke()); // no output lists set
    EXPECT_TRUE(stroke(*makePath({})).points.empty());
    Ref<Path> bad = makePath({M(0, 0), L(NAN, 0)});
    EXPECT_TRUE(stroke(*bad).points.empty());
}

// A small file can ask for huge work: 200 arcs (and round joins between them)
// at a scale of 1e30. Flattening and stroking keep to the path's budget, so
// the path's points stay under maxPathPoints plus two per command (about
// 40 MB at 36 bytes a point) and the outline's under the budget plus its
// fixed points per segment; both log that they hit it.
TEST(StrokeBuilder, ManyArcsAtAHugeScaleStayWithinTheBudget) {
    tyx::test::TempDir dir;
    core::Log::instance().open(dir.file("budget.log"));
    constexpr int arcs = 200;
    std::vector<uint8_t> commands{Path::MoveTo};
    std::vector<float> values{0, 0};
    for (int i = 0; i < arcs; ++i) {
        commands.push_back(Path::SCCWArcTo);
        values.insert(values.end(), {10, 10, 0, float(i % 2 ? 0 : 20), 0});
    }
    Ref<Path> path(new Path());
    path->setData(commands, values);
    path->setJoinStyle(JoinStyle::Round);
    const Outline out = stroke(*path, 1e30f);
    core::Log::instance().close();
    EXPECT_LE(path->points().size(), maxPathPoints + 2 * commands.size() + 4);
    EXPECT_GT(path->points().size(), size_t(arcs) * 2); // the first arcs are still refined
    EXPECT_LE(out.points.size(), maxPathPoints + 16 * path->points().size() / 2);
    const std::string log = tyx::test::readFile(dir.file("budget.log"));
    EXPECT_NE(log.find("PATH: flattening needs more than 1048576 points; curves drawn coarser"), std::string::npos);
}

} // namespace
} // namespace tyx::vg
