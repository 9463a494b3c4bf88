// The path cache's scale rules, tables, log lines and statistics.

#include <map>
#include <string>
#include <vector>

#include "ContextGLFixture.h"
#include "PathTestSupport.h"

namespace tyx::vg::test {
namespace {

using cache::GeometryKind;
using cache::PathCache;
using cache::PathCacheEntry;

class PathCacheTest : public tyx::test::GLTest {
protected:
    void SetUp() override {
        tyx::test::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(cache.initiate());
    }
    void TearDown() override {
        cache.terminate();
        tyx::test::GLTest::TearDown();
    }

    // A square with a curved side, so that its outline depends on the scale.
    static core::Ref<Path> curvedSquare(CacheMode mode) {
        core::Ref<Path> p = makePath({M(0, 0), L(10, 0), {Path::CubicTo, {14, 3, 14, 7, 10, 10}}, L(0, 10), Z()});
        p->setCacheMode(mode);
        return p;
    }

    LogCapture log;
    PathCache cache;
};

TEST_F(PathCacheTest, ModeZeroReusesBelowTenAndRebuildsAbove) {
    core::Ref<Path> path = curvedSquare(CacheMode::None);
    cache::PathGeometry* g = cache.getGeometryAtScale(*path, GeometryKind::Fill, 5);
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->builtScale, 5);
    EXPECT_GT(g->indexCount, 0u);
    // 5 > 12 - 10: reused as it is.
    EXPECT_EQ(cache.getGeometryAtScale(*path, GeometryKind::Fill, 12), g);
    EXPECT_FLOAT_EQ(g->builtScale, 5);
    EXPECT_EQ(cache.statistics().re, 0u);
    // 5 > 20 - 10 fails: the same record is rebuilt into its buffers.
    EXPECT_EQ(cache.getGeometryAtScale(*path, GeometryKind::Fill, 20), g);
    EXPECT_FLOAT_EQ(g->builtScale, 20);
    EXPECT_EQ(cache.statistics().re, 1u);
    // Drawing smaller reuses the larger build.
    EXPECT_EQ(cache.getGeometryAtScale(*path, GeometryKind::Fill, 3), g);
    EXPECT_EQ(cache.statistics().re, 1u);
}

TEST_F(PathCacheTest, ModeOneKeepsSixScalesThenTheNearest) {
    core::Ref<Path> path = curvedSquare(CacheMode::MultiScale);
    std::vector<cache::PathGeometry*> records;
    for (float scale : {1.f, 15.f, 30.f, 45.f, 60.f, 75.f}) {
        records.push_back(cache.getGeometryAtScale(*path, GeometryKind::Fill, scale));
        ASSERT_TRUE(records.back());
        EXPECT_FLOAT_EQ(records.back()->builtScale, scale);
    }
    PathCacheEntry* entry = cache.findEntry(*path, PathCache::NonZeroFills);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->usedCount(), 6);
    // A seventh scale: the record of 75, unchanged.
    EXPECT_EQ(cache.getGeometryAtScale(*path, GeometryKind::Fill, 100), records[5]);
    EXPECT_FLOAT_EQ(records[5]->builtScale, 75);
    // Within 10 of a record: that record.
    EXPECT_EQ(cache.getGeometryAtScale(*path, GeometryKind::Fill, 33), records[2]);
    EXPECT_EQ(cache.statistics().re, 0u);
}

// After the path changes, the record drawn first is rebuilt and clears the
// path's dirty mark; the records of other scales must not pass for valid.
TEST_F(PathCacheTest, ModeOneDropsEveryScaleWhenThePathChanges) {
    core::Ref<Path> path = curvedSquare(CacheMode::MultiScale);
    ASSERT_TRUE(cache.getGeometryAtScale(*path, GeometryKind::Fill, 1));
    ASSERT_TRUE(cache.getGeometryAtScale(*path, GeometryKind::Fill, 40));
    core::Ref<Path> bigger = makePath({M(0, 0), L(500, 0), L(500, 500), L(0, 500), Z()});
    path->copyFrom(*bigger);
    path->setCacheMode(CacheMode::MultiScale);
    cache::PathGeometry* atOne = cache.getGeometryAtScale(*path, GeometryKind::Fill, 1);
    ASSERT_TRUE(atOne);
    EXPECT_EQ(atOne->bounds.max.x, 500);
    cache::PathGeometry* atForty = cache.getGeometryAtScale(*path, GeometryKind::Fill, 40);
    ASSERT_TRUE(atForty);
    EXPECT_EQ(atForty->bounds.max.x, 500);
}

// Mode 3 (straight segments): a larger scale needs no new outline, but a
// changed path does.
TEST_F(PathCacheTest, ModeThreeRebuildsOnlyWhenThePathChanged) {
    core::Ref<Path> path = makePath({M(0, 0), L(10, 0), L(10, 10), Z()});
    path->setCacheMode(CacheMode::MultiScale | CacheMode::KeepUntilChanged);
    cache::PathGeometry* g = cache.getGeometryAtScale(*path, GeometryKind::Fill, 1);
    ASSERT_TRUE(g);
    EXPECT_EQ(cache.getGeometryAtScale(*path, GeometryKind::Fill, 8), g);
    EXPECT_EQ(cache.statistics().re, 0u);
    core::Ref<Path> other = makePath({M(0, 0), L(30, 0), L(30, 30), Z()});
    path->copyFrom(*other);
    path->setCacheMode(CacheMode::MultiScale | CacheMode::KeepUntilChanged);
    g = cache.getGeometryAtScale(*path, GeometryKind::Fill, 8);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->bounds.max.x, 30);
}

TEST_F(PathCacheTest, TablesFollowKindAndFillRule) {
    core::Ref<Path> path = makePath({M(0, 0), L(10, 0), L(10, 10), Z()});
    path->setFillRule(FillRule::EvenOdd);
    ASSERT_TRUE(cache.getGeometryAtScale(*path, GeometryKind::Fill, 1));
    ASSERT_TRUE(cache.getGeometryAtScale(*path, GeometryKind::Stroke, 1));
    EXPECT_EQ(cache.usedSlots(PathCache::EvenOddFills), 1u);
    EXPECT_EQ(cache.usedSlots(PathCache::NonZeroFills), 0u);
    EXPECT_EQ(cache.usedSlots(PathCache::Strokes), 1u);
    PathCacheEntry* stroke = cache.findEntry(*path, PathCache::Strokes);
    ASSERT_TRUE(stroke);
    EXPECT_FALSE(stroke->record(0).nonZero);
    // A changed style rebuilds the stroke.
    path->setJoinStyle(JoinStyle::Round);
    cache::PathGeometry* g = cache.getGeometryAtScale(*path, GeometryKind::Stroke, 1);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->key, cache::strokeKey(*path));
    cache.evict(*path, PathCache::Strokes);
    EXPECT_EQ(cache.usedSlots(PathCache::Strokes), 0u);
    EXPECT_FALSE(cache.findEntry(*path, PathCache::Strokes));
    EXPECT_TRUE(cache.findEntry(*path, PathCache::EvenOddFills));
}

TEST_F(PathCacheTest, EmptyOutlineGivesNoGeometry) {
    core::Ref<Path> empty(new Path);
    EXPECT_FALSE(cache.getGeometryAtScale(*empty, GeometryKind::Fill, 1));
    // A single open line has no fill area but a stroke.
    core::Ref<Path> line = makePath({M(0, 0), L(100, 0)});
    EXPECT_FALSE(cache.getGeometryAtScale(*line, GeometryKind::Fill, 1));
    EXPECT_TRUE(cache.getGeometryAtScale(*line, GeometryKind::Stroke, 1));
}

// A polygon whose tessellation the budget refuses costs the whole budget's
// work; it is not tessellated again, every frame, until it changes or is
// drawn well below the refused scale.
TEST_F(PathCacheTest, ARefusedPathIsNotTessellatedAgainUntilItChanges) {
    core::Ref<Path> star(new Path);
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
    uint32_t state = 7;
    for (int i = 0; i < 400; ++i) {
        commands.push_back(i ? Path::LineTo : Path::MoveTo);
        for (int k = 0; k < 2; ++k) coordinates.push_back(float((state = state * 1664525u + 1013904223u) >> 22));
    }
    commands.push_back(Path::ClosePath);
    ASSERT_TRUE(star->setData(commands, coordinates));
    cache.setTessellationBudget(64 << 10);
    auto refusals = [&] {
        const std::string text = log.text();
        size_t n = 0;
        for (size_t at = text.find("Tessellator: memory budget"); at != std::string::npos;
             at = text.find("Tessellator: memory budget", at + 1))
            ++n;
        return n;
    };
    EXPECT_FALSE(cache.getGeometryAtScale(*star, GeometryKind::Fill, 20));
    ASSERT_EQ(refusals(), 1u);
    EXPECT_FALSE(cache.getGeometryAtScale(*star, GeometryKind::Fill, 20));
    EXPECT_FALSE(cache.getGeometryAtScale(*star, GeometryKind::Fill, 15));
    EXPECT_FALSE(cache.getGeometryAtScale(*star, GeometryKind::Fill, 200));
    EXPECT_EQ(refusals(), 1u);
    // Drawn well below the refused scale: tried again.
    EXPECT_FALSE(cache.getGeometryAtScale(*star, GeometryKind::Fill, 5));
    EXPECT_EQ(refusals(), 2u);
    // Changed: tried again.
    star->markDirty();
    EXPECT_FALSE(cache.getGeometryAtScale(*star, GeometryKind::Fill, 20));
    EXPECT_EQ(refusals(), 3u);
    // Within budget once changed again.
    cache.setTessellationBudget(int64_t(1) << 30);
    star->markDirty();
    EXPECT_TRUE(cache.getGeometryAtScale(*star, GeometryKind::Fill, 20));
    EXPECT_EQ(refusals(), 3u);
}

TEST_F(PathCacheTest, HalfFullTableWarnsOnEveryInsert) {
    // Paths are placed by address, so now and then one finds its probe run
    // full and is refused: insert until 4098 have been taken.
    std::vector<core::Ref<Path>> paths;
    while (cache.usedSlots(PathCache::NonZeroFills) < 4098 && paths.size() < 8192) {
        paths.emplace_back(new Path);
        cache.getGeometryAtScale(*paths.back(), GeometryKind::Fill, 1);
    }
    ASSERT_EQ(cache.usedSlots(PathCache::NonZeroFills), 4098u);
    const std::string text = log.text();
    EXPECT_EQ(text.find("WARNING: VG path cache size 4096 (8192)"), std::string::npos);
    EXPECT_NE(text.find("WARNING: VG path cache size 4097 (8192)"), std::string::npos);
    EXPECT_NE(text.find("WARNING: VG path cache size 4098 (8192)"), std::string::npos);
}

// 33 paths whose probe runs start on the same slot: the 33rd finds all 32
// slots taken and is refused.
TEST_F(PathCacheTest, FullProbeRunRefusesThePath) {
    std::vector<core::Ref<Path>> paths;
    std::map<uint64_t, std::vector<Path*>> byStart;
    std::vector<Path*>* group = nullptr;
    while (!group) {
        Path* p = paths.emplace_back(new Path).get();
        const uint64_t start = PathCache::hashOf(PathCache::keyOf(p)) & PathCache::indexMask & PathCache::startMask;
        std::vector<Path*>& g = byStart[start];
        g.push_back(p);
        if (g.size() == 33) group = &g;
    }
    for (int i = 0; i < 32; ++i)
        cache.getGeometryAtScale(*(*group)[size_t(i)], GeometryKind::Fill, 1);
    EXPECT_EQ(cache.usedSlots(PathCache::NonZeroFills), 32u);
    Path* refused = (*group)[32];
    EXPECT_FALSE(cache.getGeometryAtScale(*refused, GeometryKind::Fill, 1));
    EXPECT_EQ(cache.usedSlots(PathCache::NonZeroFills), 32u);
    char line[128];
    std::snprintf(line, sizeof line, "ERROR: Failed to insert path (0x%llX) in VG path cache.",
                  (unsigned long long)reinterpret_cast<uintptr_t>(refused));
    const std::string text = log.text();
    EXPECT_NE(text.find(line), std::string::npos);
    EXPECT_NE(text.find("       VG path cache size 32 (8192)"), std::string::npos);
    // Eviction leaves a hole inside the run; the paths after it are still found.
    cache.evict(*(*group)[3], PathCache::NonZeroFills);
    EXPECT_TRUE(cache.findEntry(*(*group)[31], PathCache::NonZeroFills));
    EXPECT_TRUE(cache.getGeometryAtScale(*refused, GeometryKind::Fill, 1) == nullptr);
    EXPECT_TRUE(cache.findEntry(*refused, PathCache::NonZeroFills));
}

TEST_F(PathCacheTest, TerminateLogsSizesAndStatistics) {
    core::Ref<Path> a = makePath({M(0, 0), L(10, 0), L(10, 10), Z()});
    core::Ref<Path> b = makePath({M(0, 0), L(20, 0), L(20, 20), Z()});
    b->setFillRule(FillRule::EvenOdd);
    cache.getGeometryAtScale(*a, GeometryKind::Fill, 1);
    cache.getGeometryAtScale(*a, GeometryKind::Stroke, 1);
    cache.getGeometryAtScale(*b, GeometryKind::Fill, 1);
    cache.getGeometryAtScale(*b, GeometryKind::Fill, 30); // rebuilt into its buffers
    cache.terminate();
    const std::string text = log.text();
    EXPECT_NE(text.find("PathCache: even-odd=1 non-zero=1 stroke=1"), std::string::npos) << text;
    EXPECT_NE(text.find("[TESSELLATION]"), std::string::npos) << text;
    EXPECT_NE(text.find("Total: 3"), std::string::npos) << text;
    EXPECT_NE(text.find("Sub  : 3"), std::string::npos) << text;
    EXPECT_NE(text.find("Re   : 1"), std::string::npos) << text;
}

} // namespace
} // namespace tyx::vg::test
