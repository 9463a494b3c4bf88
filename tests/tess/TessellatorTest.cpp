#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Oracle.h"
#include "tess/Tessellator.h"

namespace tyx::tess {
namespace {

using math::Vec2;
using test::Contours;
using test::Mesh;

struct Result {
    bool built;
    std::vector<int32_t> indices, indexCount;
    std::vector<Vec2> vertices;
    std::vector<int32_t> vertexCount;

    Mesh mesh() const { return Mesh{built, indices, vertices}; }
};

Result tessellate(Tessellator& t, const Contours& c, bool nonZero) {
    Result r;
    r.built = t.tessellate(c.points, c.sizes, c.weights, nonZero, r.indices, r.indexCount, r.vertices, r.vertexCount);
    return r;
}

Result tessellate(const Contours& c, bool nonZero) {
    Tessellator t;
    return tessellate(t, c, nonZero);
}

// Every index in range, counts match the lists.
void expectWellFormed(const Result& r) {
    ASSERT_EQ(r.indexCount.size(), 1u);
    ASSERT_EQ(r.vertexCount.size(), 1u);
    if (!r.built) return;
    EXPECT_EQ(r.indexCount[0], static_cast<int32_t>(r.indices.size()));
    EXPECT_EQ(r.vertexCount[0], static_cast<int32_t>(r.vertices.size()));
    EXPECT_EQ(r.indices.size() % 3, 0u);
    for (int32_t i : r.indices)
        ASSERT_TRUE(i >= 0 && i < static_cast<int32_t>(r.vertices.size())) << i;
}

// ---------------------------------------------------------------------------
// Small shapes with known results.

struct KnownCase {
    const char* name;
    Contours contours;
    bool nonZero;
    double area;       // expected inside area
    int vertices = -1; // expected output vertex count, -1 when not fixed
    int indices = -1;
};

std::vector<KnownCase> knownCases() {
    using test::rectangle;
    std::vector<KnownCase> cases;
    auto square = Contours().add(rectangle(0, 0, 10, 10));
    // The single square: two triangles on its four corners.
    cases.push_back({"square_evenodd", square, false, 100, 4, 6});
    cases.push_back({"square_nonzero", square, true, 100, 4, 6});
    cases.push_back({"square_ccw", Contours().add(rectangle(0, 0, 10, 10, false)), true, 100, 4, 6});
    // Nested squares, same orientation: even-odd makes a ring, non-zero fills the hole.
    auto same = Contours().add(rectangle(0, 0, 10, 10)).add(rectangle(3, 3, 7, 7));
    cases.push_back({"nested_same_evenodd", same, false, 84});
    cases.push_back({"nested_same_nonzero", same, true, 100});
    // Opposite orientation: both rules give the ring.
    auto opposite = Contours().add(rectangle(0, 0, 10, 10)).add(rectangle(3, 3, 7, 7, false));
    cases.push_back({"nested_opposite_evenodd", opposite, false, 84});
    cases.push_back({"nested_opposite_nonzero", opposite, true, 84});
    // Bow-tie: one extra vertex where the edges cross, two triangles' worth of area.
    auto bowtie = Contours().add({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    cases.push_back({"bowtie_evenodd", bowtie, false, 50, 5});
    cases.push_back({"bowtie_nonzero", bowtie, true, 50, 5});
    // Weights: a doubled contour is even under even-odd, inside under non-zero.
    auto doubled = Contours().add(rectangle(0, 0, 10, 10), 2);
    cases.push_back({"weight2_nonzero", doubled, true, 100});
    // Two separate contours touching at a corner keep their own vertices there.
    auto corner = Contours().add(rectangle(0, 0, 10, 10)).add(rectangle(10, 10, 20, 20));
    cases.push_back({"touching_corner", corner, true, 200, 8, 12});
    // Two squares sharing an edge: the shared edge cancels under non-zero... or
    // doubles; either way the union is covered once.
    auto sharedEdge = Contours().add(rectangle(0, 0, 10, 10)).add(rectangle(10, 0, 20, 10));
    cases.push_back({"shared_edge", sharedEdge, true, 200});
    // Pentagram: the centre has winding 2.
    auto star = Contours().add(test::starPolygon(50, 50, 40, 5, 2));
    cases.push_back({"pentagram_evenodd", star, false, test::insideArea(star, false)});
    cases.push_back({"pentagram_nonzero", star, true, test::insideArea(star, true)});
    // A square drawn with many collinear points and a duplicate per corner.
    Contours collinear;
    {
        std::vector<Vec2> p;
        for (int i = 0; i < 10; ++i)
            p.emplace_back(float(i), 0.f);
        p.emplace_back(10.f, 0.f);
        for (int i = 0; i < 10; ++i)
            p.emplace_back(10.f, float(i));
        p.emplace_back(10.f, 10.f);
        p.emplace_back(10.f, 10.f);
        for (int i = 10; i > 0; --i)
            p.emplace_back(float(i), 10.f);
        for (int i = 10; i > 0; --i)
            p.emplace_back(0.f, float(i));
        collinear.add(p);
    }
    cases.push_back({"collinear_runs", collinear, false, 100});
    // A triangle with a spike back along one of its edges (zero-width needle).
    cases.push_back({"needle", Contours().add({{0, 0}, {10, 0}, {20, 0}, {10, 0}, {5, 10}}), true, 50});
    return cases;
}

TEST(TessellatorKnown, AreaAndCounts) {
    for (const KnownCase& c : knownCases()) {
        SCOPED_TRACE(c.name);
        Result r = tessellate(c.contours, c.nonZero);
        expectWellFormed(r);
        ASSERT_TRUE(r.built);
        EXPECT_NEAR(test::meshArea(r.mesh()), c.area, 1e-3 * c.area);
        if (c.vertices >= 0) {
            EXPECT_EQ(r.vertexCount[0], c.vertices);
        }
        if (c.indices >= 0) {
            EXPECT_EQ(r.indexCount[0], c.indices);
        }
        auto cov = test::checkCoverage(c.contours, r.mesh(), c.nonZero, 40, 1e-3);
        EXPECT_EQ(cov.holes + cov.spills + cov.overlaps, 0) << cov.firstFault;
    }
}

// Nothing to fill: false, counts 0, the other outputs untouched.
TEST(TessellatorKnown, NothingBuiltLeavesOutputs) {
    struct Case {
        const char* name;
        Contours contours;
        bool nonZero;
    };
    const Case cases[] = {
        {"two_points", Contours().add({{0, 0}, {1, 1}}), true},
        {"only_short_contours", Contours().add({{0, 0}, {1, 1}}).add({{5, 5}}), false},
        {"no_contours", Contours(), true},
        {"weight2_evenodd", Contours().add(test::rectangle(0, 0, 10, 10), 2), false},
        {"weight0", Contours().add(test::rectangle(0, 0, 10, 10), 0), true},
        {"cancelling_squares", Contours().add(test::rectangle(0, 0, 10, 10)).add(test::rectangle(0, 0, 10, 10, false)),
         true},
    };
    Tessellator t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> indices{7, 8, 9}, indexCount{5, 5}, vertexCount;
        std::vector<Vec2> vertices{{1, 2}};
        EXPECT_FALSE(t.tessellate(c.contours.points, c.contours.sizes, c.contours.weights, c.nonZero, indices,
                                  indexCount, vertices, vertexCount));
        EXPECT_EQ(indexCount, std::vector<int32_t>{0});
        EXPECT_EQ(vertexCount, std::vector<int32_t>{0});
        EXPECT_EQ(indices, (std::vector<int32_t>{7, 8, 9}));
        EXPECT_EQ(vertices, std::vector<Vec2>{Vec2(1, 2)});
    }
}

// ---------------------------------------------------------------------------
// Coverage against the oracle on a corpus of harder shapes.

struct CorpusCase {
    std::string name;
    Contours contours;
    int samples = 120;
    bool exactArea = true; // the slab integration is quadratic in the edge count
};

Contours glyphLike() {
    // An outer "B"-like outline of cubic curves with two counters.
    std::vector<Vec2> outer{{100, 0}};
    test::cubicTo(outer, {400, 0}, {450, 60}, {450, 160}, 16);
    test::cubicTo(outer, {450, 230}, {400, 270}, {330, 290}, 16);
    test::cubicTo(outer, {420, 310}, {480, 370}, {480, 460}, 16);
    test::cubicTo(outer, {480, 650}, {330, 700}, {100, 700}, 16);
    outer.pop_back();
    Contours c;
    c.add(outer);
    c.add(test::ellipse(270, 160, 110, 90, 48, false));
    c.add(test::ellipse(290, 480, 130, 120, 48, false));
    return c;
}

std::vector<CorpusCase> corpus() {
    std::vector<CorpusCase> cases;
    cases.push_back({"glyph_like", glyphLike()});
    {
        Contours rings;
        for (int i = 0; i < 12; ++i)
            rings.add(test::ellipse(500, 500, 40.f + 35 * i, 40.f + 35 * i, 64, i % 3 != 0));
        cases.push_back({"concentric_circles", rings});
    }
    {
        Contours grid;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                grid.add(test::rectangle(i * 10.f, j * 10.f, i * 10.f + 10, j * 10.f + 10));
        // Squares sharing edges and corners: the union is covered once.
        cases.push_back({"touching_grid", grid});
    }
    {
        Contours overlapping;
        for (int i = 0; i < 6; ++i)
            overlapping.add(test::ellipse(300 + 40.f * i, 300, 150, 90, 40, i % 2 == 0));
        cases.push_back({"overlapping_ellipses", overlapping});
    }
    cases.push_back({"star_7_3", Contours().add(test::starPolygon(500, 500, 400, 7, 3))});
    cases.push_back({"star_31_15", Contours().add(test::starPolygon(500, 500, 400, 31, 15))});
    {
        // Star with many edges through nearly the same points (tight crossings).
        cases.push_back({"star_101_50", Contours().add(test::starPolygon(500, 500, 400, 101, 50)), 160});
    }
    for (uint32_t seed : {1u, 2u, 3u})
        cases.push_back({"random_50_" + std::to_string(seed), Contours().add(test::randomPolygon(50, seed, 1000))});
    cases.push_back({"random_200", Contours().add(test::randomPolygon(200, 11, 1000)), 160});
    {
        // Random polygons snapped to a coarse grid: many collinear, touching
        // and duplicate points and crossings exactly at vertices.
        auto snapped = test::randomPolygon(120, 5, 10);
        for (Vec2& p : snapped)
            p = Vec2(std::round(p.x) * 100, std::round(p.y) * 100);
        cases.push_back({"random_snapped", Contours().add(snapped), 160});
    }
    // Regressions, reduced from random snapped polygons.
    // A vertex lying exactly on a horizontal edge must cut that edge.
    cases.push_back({"vertex_on_horizontal_edge", Contours().add({{7, 0}, {7, 7}, {6, 1}, {2, 3}, {7, 1}, {1, 1}})});
    // A repeated point makes a chain with two equal vertices in a row; the
    // corner behind them must still be cut off.
    cases.push_back({"repeated_point_in_chain", Contours().add({{2, 4}, {1, 4}, {6, 0}, {2, 5}, {1, 4}})});
    {
        // Three nearly equal stars: thousands of crossings close together,
        // close to the crossing limit of the vertex count.
        Contours stars;
        for (int k = 0; k < 3; ++k)
            stars.add(test::starPolygon(500 + k * 0.37f, 500 + k * 0.11f, 400 - k * 0.001f, 31 + 2 * k, 15));
        cases.push_back({"nearly_equal_stars", stars, 160});
    }
    // The same kind of polygon at unit size: the crossing tolerance must
    // follow the scale of the input.
    cases.push_back({"random_unit_size", Contours().add(test::randomPolygon(40, 8, 1)), 120});
    cases.push_back({"random_walk_2000", Contours().add(test::randomWalk(2000, 4, 1000, 40)), 160});
    cases.push_back({"star_shaped_10000", Contours().add(test::randomStarShaped(10000, 9, 500)), 200, false});
    {
        Contours mixed = glyphLike();
        mixed.add(test::randomPolygon(30, 8, 500));
        mixed.add(test::starPolygon(250, 350, 300, 9, 4), 2);
        mixed.add(test::rectangle(50, 50, 450, 650, false), -1);
        cases.push_back({"mixed_weights", mixed});
    }
    return cases;
}

class TessellatorCorpus : public testing::TestWithParam<bool> {};

TEST_P(TessellatorCorpus, CoversExactlyTheInside) {
    const bool nonZero = GetParam();
    Tessellator t; // one instance for the whole corpus, as the path cache uses it
    for (const CorpusCase& c : corpus()) {
        SCOPED_TRACE(c.name);
        Result r = tessellate(t, c.contours, nonZero);
        expectWellFormed(r);
        ASSERT_TRUE(r.built);
        double x0 = 1e30, x1 = -1e30;
        for (Vec2 p : c.contours.points)
            x0 = std::min(x0, double(p.x)), x1 = std::max(x1, double(p.x));
        auto cov = test::checkCoverage(c.contours, r.mesh(), nonZero, c.samples, (x1 - x0) * 5e-5);
        EXPECT_GT(cov.checked, c.samples * c.samples / 4);
        EXPECT_EQ(cov.holes, 0) << cov.firstFault;
        EXPECT_EQ(cov.spills, 0) << cov.firstFault;
        EXPECT_EQ(cov.overlaps, 0) << cov.firstFault;
        if (c.exactArea) {
            double expected = test::insideArea(c.contours, nonZero);
            EXPECT_NEAR(test::meshArea(r.mesh()), expected, 1e-4 * expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, TessellatorCorpus, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NonZero" : "EvenOdd"; });

// Identical inputs give identical outputs, on a fresh or on a used instance.
TEST(TessellatorDeterminism, SameInputSameOutput) {
    Tessellator used;
    for (const CorpusCase& c : corpus()) {
        SCOPED_TRACE(c.name);
        Result a = tessellate(used, c.contours, false);
        tessellate(used, glyphLike(), true);
        Result b = tessellate(used, c.contours, false);
        Result fresh = tessellate(c.contours, false);
        EXPECT_EQ(a.indices, b.indices);
        EXPECT_EQ(a.vertices, b.vertices);
        EXPECT_EQ(a.indices, fresh.indices);
        EXPECT_EQ(a.vertices, fresh.vertices);
    }
}

// Output vectors are refilled, not appended to.
TEST(TessellatorOutputs, ReusedVectorsAreRefilled) {
    Tessellator t;
    std::vector<int32_t> indices, indexCount, vertexCount;
    std::vector<Vec2> vertices;
    auto big = glyphLike();
    auto square = Contours().add(test::rectangle(0, 0, 1, 1));
    ASSERT_TRUE(t.tessellate(big.points, big.sizes, big.weights, true, indices, indexCount, vertices, vertexCount));
    ASSERT_TRUE(
        t.tessellate(square.points, square.sizes, square.weights, true, indices, indexCount, vertices, vertexCount));
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(indexCount[0], 6);
    EXPECT_EQ(vertexCount[0], 4);
}

// ---------------------------------------------------------------------------
// Bad input: never a crash or a hang; either nothing or a correct fill of the
// well-formed part.

TEST(TessellatorBadInput, RefusedOrCorrect) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Contours contours;
        bool mustRefuse;
    };
    Contours missingWeights = Contours().add(test::rectangle(0, 0, 1, 1));
    missingWeights.weights.clear();
    Contours oversized = Contours().add(test::rectangle(0, 0, 1, 1));
    oversized.sizes[0] = 5;
    Contours negative = Contours().add(test::rectangle(0, 0, 1, 1));
    negative.sizes.push_back(-3);
    negative.weights.push_back(1);
    const Case cases[] = {
        // A NaN coordinate poisons every comparison it meets.
        {"nan", Contours().add({{0, 0}, {nan, 5}, {10, 10}, {0, 10}}), true},
        {"infinite", Contours().add({{0, 0}, {inf, 5}, {10, 10}}), true},
        {"minus_infinite", Contours().add(test::rectangle(0, 0, 1, 1)).add({{0, 0}, {-inf, -inf}, {1, 0}}), true},
        // Products of differences would overflow single precision.
        {"huge", Contours().add({{0, 0}, {3e37f, 1}, {1, 3e37f}}), true},
        {"missing_weights", missingWeights, true},
        {"sizes_past_points", oversized, true},
        {"negative_size", negative, true},
        // Degenerate but finite: whatever is built must match the rule.
        {"all_points_equal", Contours().add({{5, 5}, {5, 5}, {5, 5}, {5, 5}}), false},
        {"zero_length_edges", Contours().add({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}}), false},
        {"collinear_only", Contours().add({{0, 0}, {5, 5}, {10, 10}, {2, 2}}), false},
        {"large_but_fine", Contours().add({{-1e15f, -1e15f}, {1e15f, -1e15f}, {0, 1e15f}}), false},
        {"tiny", Contours().add({{0, 0}, {1e-30f, 0}, {0, 1e-30f}}), false},
    };
    Tessellator t;
    for (const Case& c : cases) {
        for (bool nonZero : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nonZero ? " nonzero" : " evenodd"));
            Result r = tessellate(t, c.contours, nonZero);
            expectWellFormed(r);
            if (c.mustRefuse) {
                EXPECT_FALSE(r.built);
                EXPECT_EQ(r.indexCount[0], 0);
                continue;
            }
            if (!r.built) continue;
            double expected = test::insideArea(c.contours, nonZero);
            EXPECT_NEAR(test::meshArea(r.mesh()), expected, 1e-3 * std::max(expected, 1e-30));
        }
    }
    // The instance still works after all of that.
    Result r = tessellate(t, Contours().add(test::rectangle(0, 0, 10, 10)), true);
    EXPECT_TRUE(r.built);
    EXPECT_EQ(r.indexCount[0], 6);
}

// Detail that single precision can hold survives: crossings are found down
// to the rounding of the segments' own coordinates, not to a fraction of the
// drawing's size.
TEST(TessellatorFineDetail, StarTipsSurvive) {
    struct Case {
        const char* name;
        Contours contours;
        int64_t evenOddTriangles; // triangles of the exact region
    };
    // Every point joined to the third next: a 10 000-gon in the middle and
    // 10 000 four-sided tips whose notches are about 1e-4 units deep at a
    // radius of 480. Under even-odd every crossing point lies on the
    // boundary; what is left of the area error is the rounding of the output
    // vertices to single precision, random in sign and a few 1e-10 of the
    // area over all of them.
    const double tolerance = 1e-9; // relative area error
    const Case cases[] = {
        // The exact region: the inner polygon in 9998 triangles, each tip in two.
        {"star_10000_3", Contours().add(test::starPolygon(500, 500, 480, 10000, 3)), 9998 + 2 * 10000},
        // Tips about 1e-6 deep (r (1 - cos(3 pi / n) / cos(pi / n)) from a
        // point to the nearest crossing) on a shape of size 1.
        {"unit_star_4001_3", Contours().add(test::starPolygon(0.5f, 0.5f, 0.5f, 4001, 3)), 3999 + 2 * 4001},
    };
    Tessellator t;
    for (const Case& c : cases) {
        for (bool nonZero : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (nonZero ? " nonzero" : " evenodd"));
            Result r = tessellate(t, c.contours, nonZero);
            expectWellFormed(r);
            ASSERT_TRUE(r.built);
            const double expected = test::insideArea(c.contours, nonZero);
            EXPECT_NEAR(test::meshArea(r.mesh()), expected, tolerance * expected);
            if (!nonZero) {
                EXPECT_GE(int64_t(r.indices.size() / 3), c.evenOddTriangles);
            }
        }
    }
}

// The memory budget ends a call cleanly whether crossings or output pass it:
// false, no output, the statistics of the stop, and the instance works on.
TEST(TessellatorBudget, RefusedWithStatistics) {
    Contours grid;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j)
            grid.add(test::rectangle(i * 10.f, j * 10.f, i * 10.f + 8, j * 10.f + 8));
    struct Case {
        const char* name;
        Contours contours;
        int64_t budget;
        bool crossings; // the stop came from crossings (else from the output)
    };
    const Case cases[] = {
        {"crossings", Contours().add(test::randomPolygon(400, 21, 1000)), 256 << 10, true},
        // 3600 squares, no crossing: only the triangles pass the budget.
        {"output", grid, 300 << 10, false},
    };
    Tessellator t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result whole = tessellate(t, c.contours, true);
        ASSERT_TRUE(whole.built);
        const Tessellator::Statistics full = t.lastStatistics();
        EXPECT_FALSE(full.overBudget);
        EXPECT_EQ(full.triangles * 3, int64_t(whole.indices.size()));
        EXPECT_GT(full.workBytes, c.budget); // the case does need more

        t.setMemoryBudget(c.budget);
        Result refused = whole;
        refused.built = t.tessellate(c.contours.points, c.contours.sizes, c.contours.weights, true, refused.indices,
                                     refused.indexCount, refused.vertices, refused.vertexCount);
        const Tessellator::Statistics stats = t.lastStatistics();
        EXPECT_FALSE(refused.built);
        EXPECT_EQ(refused.indexCount, std::vector<int32_t>{0});
        EXPECT_EQ(refused.vertexCount, std::vector<int32_t>{0});
        EXPECT_EQ(refused.indices, whole.indices); // left as they were
        EXPECT_TRUE(stats.overBudget);
        EXPECT_EQ(stats.triangles, 0);
        EXPECT_GT(stats.workBytes, c.budget);
        if (c.crossings) {
            EXPECT_GT(stats.crossings, 0);
            EXPECT_LT(stats.crossings, full.crossings);
        } else {
            EXPECT_EQ(stats.crossings, 0);
        }
        t.setMemoryBudget(Tessellator::defaultMemoryBudget);
        Result again = tessellate(t, c.contours, true);
        EXPECT_EQ(again.indices, whole.indices);
    }
}

// Working memory follows the output, not the crossings made on the way: the
// records of crossings already passed and of closed chains are given back
// during the sweep. (The output itself takes 12 bytes per triangle and 8 per
// vertex; the list copied out is counted twice.)
TEST(TessellatorBudget, WorkingMemoryPerTriangle) {
    Contours c = Contours().add(test::randomPolygon(600, 5, 1000));
    for (bool nonZero : {false, true}) {
        SCOPED_TRACE(nonZero);
        Tessellator t;
        Result r = tessellate(t, c, nonZero);
        ASSERT_TRUE(r.built);
        const Tessellator::Statistics& stats = t.lastStatistics();
        EXPECT_GT(stats.crossings, 10000);
        EXPECT_LT(stats.workBytes, 64 * stats.triangles + (int64_t(1) << 20))
            << stats.workBytes << " bytes for " << stats.triangles << " triangles";
    }
}

// Weights at the ends of the int32 range: windings wrap instead of
// overflowing, and parity stays exact.
TEST(TessellatorBadInput, ExtremeWeights) {
    const int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* name;
        Contours contours;
        bool nonZero;
        double area;
    };
    const Case cases[] = {
        // Even weight: outside under even-odd.
        {"least_evenodd", Contours().add(test::rectangle(0, 0, 10, 10), least), false, 0},
        {"least_nonzero", Contours().add(test::rectangle(0, 0, 10, 10), least), true, 100},
        {"most_evenodd", Contours().add(test::rectangle(0, 0, 10, 10), most), false, 100},
        // Overlap of two odd weights is even: the two squares minus their overlap.
        {"overlap_most_evenodd",
         Contours().add(test::rectangle(0, 0, 10, 10), most).add(test::rectangle(5, 0, 15, 10), most), false, 100},
        {"overlap_most_nonzero",
         Contours().add(test::rectangle(0, 0, 10, 10), most).add(test::rectangle(5, 0, 15, 10), most), true, 150},
    };
    Tessellator t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = tessellate(t, c.contours, c.nonZero);
        expectWellFormed(r);
        EXPECT_EQ(r.built, c.area > 0);
        if (r.built) {
            EXPECT_NEAR(test::meshArea(r.mesh()), c.area, 1e-3);
        }
    }
}

} // namespace
} // namespace tyx::tess
