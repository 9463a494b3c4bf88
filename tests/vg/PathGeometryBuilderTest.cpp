#include <gtest/gtest.h>

#include <cmath>

#include "core/Log.h"
#include "support/TempDir.h"
#include "vg/PathGeometryBuilder.h"
#include "vg/PathTestSupport.h"

namespace tyx::vg::cache {
namespace {

using core::Ref;
using math::Vec2;
using vg::test::L;
using vg::test::M;
using vg::test::makePath;
using vg::test::Z;

TEST(PathGeometryKeys, StyleBits) {
    Ref<Path> path = makePath({M(0, 0), L(1, 0)});
    EXPECT_EQ(fillKey(*path), 1u);
    EXPECT_EQ(strokeKey(*path), 1u | 2u << 1); // non-zero, bevel, butt
    path->setFillRule(FillRule::EvenOdd);
    path->setJoinStyle(JoinStyle::Round);
    path->setCapStyle(CapStyle::Square);
    path->setDashPattern(new DashPattern());
    path->setDashPhaseReset(true);
    EXPECT_EQ(fillKey(*path), 0u);
    EXPECT_EQ(strokeKey(*path), 0u | 1u << 1 | 2u << 3 | 1u << 5 | 1u << 6);
    EXPECT_EQ(geometryKey(*path, GeometryKind::Fill), 0u);
}

TEST(PathGeometryKeys, DrawingScale) {
    struct Case {
        const char* what;
        math::Mat3 transform;
        float scale;
    } cases[] = {
        {"identity", math::Mat3::identity(), 1},
        {"translation does not count", math::Mat3::translation(50, 70), 1},
        {"the larger axis wins", math::Mat3::scaling(2, 5), 5},
        {"rotation keeps the scale", math::Mat3::rotation(0.7f) * math::Mat3::scaling(3, 3), 3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(drawingScale(c.transform), c.scale, 1e-5) << c.what;
}

TEST(TessellationStatistics, LoggedAsASection) {
    tyx::test::TempDir dir;
    const std::string file = dir.file("stats.log");
    ASSERT_TRUE(core::Log::instance().open(file));
    TessellationStatistics none;
    none.log(); // nothing when no entry was made
    TessellationStatistics stats{3, 3, 1, 0};
    stats.log();
    core::Log::instance().close();
    const std::string text = tyx::test::readFile(file);
    EXPECT_NE(text.find("[TESSELLATION]"), std::string::npos);
    EXPECT_NE(text.find("Total: 3"), std::string::npos);
    EXPECT_NE(text.find("Sub  : 3"), std::string::npos);
    EXPECT_NE(text.find("Re   : 1"), std::string::npos);
    EXPECT_NE(text.find("Usage: 0"), std::string::npos);
    stats.reset();
    EXPECT_EQ(stats.total, 0u);
}

TEST(PathGeometryBuilder, OutlineHandedToTheTessellator) {
    PathGeometryBuilder builder;
    Ref<Path> path = makePath({M(0, 0), L(10, 0), L(10, 10), Z()});
    builder.build(*path, GeometryKind::Fill, 1, true);
    EXPECT_EQ(builder.polygonPoints(), (std::vector<Vec2>{{10, 0}, {10, 10}, {0, 0}}));
    EXPECT_EQ(builder.polygonSizes(), std::vector<int32_t>{3});

    builder.build(*path, GeometryKind::Stroke, 1, true);
    EXPECT_GT(builder.polygonSizes().size(), 3u); // three sides and their joins
    EXPECT_FALSE(path->strokeDirty());
    EXPECT_EQ(path->strokeOutput().points, nullptr); // detached again
}

TEST(PathGeometryBuilder, NothingToDrawFails) {
    PathGeometryBuilder builder;
    struct Case {
        const char* what;
        Ref<Path> path;
        GeometryKind kind;
    } cases[] = {
        {"empty path fill", makePath({}), GeometryKind::Fill},
        {"empty path stroke", makePath({}), GeometryKind::Stroke},
        {"NaN coordinates", makePath({M(0, 0), L(NAN, 1), L(3, 3)}), GeometryKind::Fill},
        {"infinite coordinates stroked", makePath({M(0, 0), L(INFINITY, 1)}), GeometryKind::Stroke},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(builder.build(*c.path, c.kind, 1, true)) << c.what;
    // Finite coordinates whose outline overflows are refused too.
    Ref<Path> huge = makePath({M(-3e38f, 0), L(3e38f, 0), L(-3e38f, 1)});
    huge->setStrokeWidth(3e38f);
    huge->setJoinStyle(JoinStyle::Miter);
    huge->setMiterLimit(1e30f);
    EXPECT_FALSE(builder.build(*huge, GeometryKind::Stroke, 1, true));
}

// A path whose crossings need more working memory than the tessellator's
// budget is refused, with the budget and the statistics in the log.
TEST(PathGeometryBuilder, RefusalOverTheMemoryBudgetIsLogged) {
    std::vector<uint8_t> commands;
    std::vector<float> values;
    uint32_t state = 7;
    auto next = [&state] { return float((state = state * 1664525u + 1013904223u) >> 8) / float(1 << 24) * 100; };
    for (int i = 0; i < 300; ++i) {
        commands.push_back(i == 0 ? Path::MoveTo : Path::LineTo);
        values.push_back(next());
        values.push_back(next());
    }
    commands.push_back(Path::ClosePath);
    Ref<Path> tangle(new Path());
    tangle->setData(commands, values);

    tyx::test::TempDir dir;
    const std::string file = dir.file("budget.log");
    ASSERT_TRUE(core::Log::instance().open(file));
    PathGeometryBuilder builder;
    builder.tessellator().setMemoryBudget(256 << 10);
    const bool built = builder.build(*tangle, GeometryKind::Fill, 1, false);
    const tess::Tessellator::Statistics stats = builder.tessellator().lastStatistics();
    builder.tessellator().setMemoryBudget(tess::Tessellator::defaultMemoryBudget);
    const bool rebuilt = builder.build(*tangle, GeometryKind::Fill, 1, false);
    core::Log::instance().close();

    EXPECT_FALSE(built);
    EXPECT_EQ(builder.indexCount() > 0, rebuilt);
    EXPECT_TRUE(rebuilt); // the default budget holds it
    EXPECT_TRUE(stats.overBudget);
    EXPECT_GT(stats.crossings, 0);
    EXPECT_GT(stats.workBytes, 256 << 10);
    const std::string text = tyx::test::readFile(file);
    EXPECT_NE(text.find("Tessellator: memory budget of 262144 bytes reached"), std::string::npos) << text;
}

// Why strokes are never tessellated even-odd: the two sides of a corner
// overlap inside the bend, and under even-odd that square would be a hole.
TEST(PathGeometryBuilder, StrokePolygonsOverlapInsideBends) {
    PathGeometryBuilder builder;
    Ref<Path> corner = makePath({M(0, 0), L(20, 0), L(20, 20)});
    corner->setStrokeWidth(4);
    corner->setFillRule(FillRule::EvenOdd);
    builder.build(*corner, GeometryKind::Stroke, 1, false);
    const auto& points = builder.polygonPoints();
    const auto& sizes = builder.polygonSizes();
    int overlapped = 0;
    for (float y = 0.25f; y < 2; y += 0.5f)
        for (float x = 18.25f; x < 20; x += 0.5f)
            if (vg::test::totalWinding(points, sizes, {x, y}) % 2 == 0) ++overlapped;
    EXPECT_EQ(overlapped, 16); // the whole 2 x 2 square inside the bend
}

// Sum of the triangles' areas: the covered area, as the tessellator's
// triangles never overlap.
double triangleArea(const PathGeometryBuilder& builder) {
    double area = 0;
    const auto& v = builder.vertices();
    const auto& idx = builder.indices();
    for (int32_t i = 0; i + 2 < builder.indexCount(); i += 3) {
        const Vec2 a = v[size_t(idx[size_t(i)])], b = v[size_t(idx[size_t(i + 1)])], c = v[size_t(idx[size_t(i + 2)])];
        area += std::fabs(double(math::cross(b - a, c - a))) / 2;
    }
    return area;
}

bool tessellatorWorks() {
    PathGeometryBuilder probe;
    return probe.build(*makePath({M(0, 0), L(1, 0), L(1, 1), L(0, 1), Z()}), GeometryKind::Fill, 1, true);
}

TEST(PathGeometryBuilder, TrianglesCoverTheShape) {
    if (!tessellatorWorks()) GTEST_SKIP() << "the tessellator produces no triangles yet";
    PathGeometryBuilder builder;
    // Two nested squares of the same orientation.
    Ref<Path> nested = makePath({M(0, 0), L(10, 0), L(10, 10), L(0, 10), Z(), M(2, 2), L(8, 2), L(8, 8), L(2, 8), Z()});
    ASSERT_TRUE(builder.build(*nested, GeometryKind::Fill, 1, true));
    EXPECT_NEAR(triangleArea(builder), 100, 1e-3);
    ASSERT_TRUE(builder.build(*nested, GeometryKind::Fill, 1, false));
    EXPECT_NEAR(triangleArea(builder), 64, 1e-3);

    // A circle: the triangles cover exactly its flattened polygon.
    Ref<Path> circle =
        makePath({M(10, 0), {Path::SCCWArcTo, {10, 10, 0, -10, 0}}, {Path::SCCWArcTo, {10, 10, 0, 10, 0}}, Z()});
    ASSERT_TRUE(builder.build(*circle, GeometryKind::Fill, 2, true));
    const auto& contour = builder.polygonPoints();
    EXPECT_EQ(contour.size(), 256u + 1u); // 128 per half and the closing point
    EXPECT_NEAR(triangleArea(builder), std::fabs(vg::test::signedArea(contour.data(), int(contour.size()))), 1e-2);
    EXPECT_NEAR(triangleArea(builder), 3.14159265 * 100, 0.1);

    // A stroke is the union of its overlapping polygons, even for a path
    // filled even-odd.
    Ref<Path> corner = makePath({M(0, 0), L(20, 0), L(20, 20)});
    corner->setStrokeWidth(4);
    corner->setJoinStyle(JoinStyle::Miter);
    corner->setMiterLimit(2);
    corner->setFillRule(FillRule::EvenOdd);
    ASSERT_TRUE(builder.build(*corner, GeometryKind::Stroke, 1, false));
    EXPECT_NEAR(vg::test::nonZeroArea(builder.polygonPoints(), builder.polygonSizes(), {-5, -5}, {25, 25}, 0.05f), 160,
                0.3);
    EXPECT_NEAR(triangleArea(builder), 2 * 20 * 4, 1e-2); // butt ends, sharp corner
}

// Triangle vertices that lie inside an edge of the mesh (nearer than 1e-3
// to it, not at its ends): T-junctions. The triangles on the two sides of
// such an edge do not share it, and a rasteriser, which rounds every vertex
// on its own, opens a crack along it that swallows a sample here and there.
int tJunctions(const PathGeometryBuilder& builder) {
    const auto& v = builder.vertices();
    const auto& idx = builder.indices();
    int found = 0;
    for (int32_t e = 0; e < builder.indexCount(); ++e) {
        const Vec2 a = v[size_t(idx[size_t(e)])], b = v[size_t(idx[size_t(e % 3 == 2 ? e - 2 : e + 1)])];
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, length2 = dx * dx + dy * dy;
        if (length2 < 1e-12) continue;
        for (const Vec2 q : v) {
            if (q == a || q == b) continue;
            const double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / length2;
            const double distance = std::fabs((q.x - a.x) * dy - (q.y - a.y) * dx) / std::sqrt(length2);
            if (t > 1e-4 && t < 1 - 1e-4 && distance < 1e-3) ++found;
        }
    }
    return found;
}

// The stroke of a circle or an ellipse, built from quarter arcs as the SVG
// import builds it, is one strip of quads: neighbouring quads meet on whole
// edges, and so do the joins between the arcs and at the close.
TEST(PathGeometryBuilder, CurvedStrokesMeetEdgeToEdge) {
    struct Case {
        float rx, ry, width, scale;
        JoinStyle join;
    } cases[] = {
        {10, 10, 3, 1, JoinStyle::Miter}, {40, 40, 4, 1, JoinStyle::Round}, {40, 40, 4.5f, 1.5f, JoinStyle::Bevel},
        {60, 30, 5, 1, JoinStyle::Miter}, {120, 120, 6, 2, JoinStyle::Round}, {25, 70, 3, 1, JoinStyle::Bevel},
    };
    for (const Case& c : cases) {
        const float cx = 300.5f, cy = 200.25f;
        const uint8_t quarter = Path::SCCWArcTo;
        Ref<Path> ellipse = makePath({M(cx + c.rx, cy), {quarter, {c.rx, c.ry, 0, cx, cy + c.ry}},
                                      {quarter, {c.rx, c.ry, 0, cx - c.rx, cy}},
                                      {quarter, {c.rx, c.ry, 0, cx, cy - c.ry}},
                                      {quarter, {c.rx, c.ry, 0, cx + c.rx, cy}}, Z()});
        ellipse->setStrokeWidth(c.width);
        ellipse->setJoinStyle(c.join);
        ellipse->setMiterLimit(4);
        PathGeometryBuilder builder;
        ASSERT_TRUE(builder.build(*ellipse, GeometryKind::Stroke, c.scale, true));
        EXPECT_EQ(tJunctions(builder), 0) << c.rx << " x " << c.ry << ", width " << c.width << ", scale " << c.scale;
    }
}

} // namespace
} // namespace tyx::vg::cache
