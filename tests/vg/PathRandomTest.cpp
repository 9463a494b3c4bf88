// Seeded random paths, styles and scales: whatever the commands, flattening,
// measuring and stroking keep their invariants and never crash (this suite
// is most useful under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "vg/PathGeometryBuilder.h"
#include "vg/PathTestSupport.h"

namespace tyx::vg {
namespace {

using core::Ref;
using math::Vec2;

// Every draw comes from one rng, so a given seed always yields the same sequence of paths and
// scales, and the call order inside make() fixes that sequence.
struct RandomPath {
    std::mt19937 rng;
    bool wild; // allow non-finite and huge coordinates

    // pick is in 0..63. In wild mode, picks 0, 1 and 2 each have a 1-in-64 chance of NaN, infinity
    // or 3e38. Pick 3 gives an exact zero in both modes. Everything else, including 0..2 in tame
    // mode, is uniform in [-100, 100).
    float coordinate() {
        const uint32_t pick = rng() % 64;
        if (wild && pick == 0) return std::numeric_limits<float>::quiet_NaN();
        if (wild && pick == 1) return std::numeric_limits<float>::infinity();
        if (wild && pick == 2) return 3e38f;
        if (pick == 3) return 0;
        return std::uniform_real_distribution<float>(-100, 100)(rng);
    }

    Ref<Path> make() {
        std::vector<uint8_t> commands;
        std::vector<float> values;
        const int count = 1 + int(rng() % 24);
        for (int i = 0; i < count; ++i) {
            // An even value from 0 to 24 with the low bit set at random. For example, 5 and 1 give
            // 5 * 2 | 1 = 11.
            const uint8_t command = uint8_t((rng() % 13) * 2 | (rng() % 2));
            commands.push_back(command);
            // Takes the coordinate count from Path itself, so the values always match the commands
            // and setData is expected to accept them.
            for (int k = 0; k < Path::coordinateCount(command); ++k)
                values.push_back(coordinate());
        }
        Ref<Path> path(new Path());
        EXPECT_TRUE(path->setData(commands, values));
        path->setCapStyle(CapStyle(rng() % 4)); // 3 is no style: drawn as butt
        path->setJoinStyle(JoinStyle(rng() % 4));
        // Miter limit 0..7 and width 0 to 4.5 in half steps, so zero width and a zero miter limit
        // both occur.
        path->setMiterLimit(float(rng() % 8));
        path->setStrokeWidth(float(rng() % 10) * 0.5f);
        if (rng() % 2) {
            Ref<DashPattern> dashes(new DashPattern());
            std::vector<float> lengths;
            // Between zero and four dash lengths, each 0 to 5.5, so both an empty pattern and
            // zero-length dashes are exercised.
            for (uint32_t k = 0, n = rng() % 5; k < n; ++k)
                lengths.push_back(float(rng() % 12) * 0.5f);
            dashes->setDashLengths(lengths);
            path->setDashPattern(dashes.get());
            // The phase comes from coordinate(), so in wild mode it can be NaN, infinite or huge.
            path->setDashPhase(coordinate());
            path->setDashPhaseReset(rng() % 2);
        }
        return path;
    }
};

// Checks that flattened points are finite, that cumulative distance never decreases, and that each
// command range starts within [0, size] and ends at or before the last point.
void checkFlattened(const Path& path) {
    const auto& pts = path.points();
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_TRUE(std::isfinite(pts[i].position.x) && std::isfinite(pts[i].position.y));
        if (i > 0) {
            EXPECT_GE(pts[i].distance, pts[i - 1].distance);
        }
    }
    for (const CommandRange& r : path.commandRanges()) {
        EXPECT_GE(r.first, 0);
        EXPECT_LE(r.first, int64_t(pts.size()));
        EXPECT_LE(r.last, int64_t(pts.size()) - 1);
    }
}

// Adds in 64 bits so that many large int32 sizes cannot overflow.
int64_t sum(const std::vector<int32_t>& sizes) {
    int64_t total = 0;
    for (int32_t n : sizes)
        total += n;
    return total;
}

TEST(PathRandom, InvariantsHoldForRandomPaths) {
    for (bool wild : {false, true}) {
        // Fixed seeds, 7 for tame and 99 for wild, make a failing trial reproducible from its
        // index.
        RandomPath random{std::mt19937(wild ? 99 : 7), wild};
        for (int trial = 0; trial < 400; ++trial) {
            Ref<Path> path = random.make();
            // Scale runs from 0 to 19.9 in steps of 0.1, including zero.
            const float scale = float(random.rng() % 200) * 0.1f;
            std::vector<Vec2> contour;
            std::vector<int32_t> sizes;
            path->getFillContours(scale, contour, sizes);
            if (!wild) checkFlattened(*path);
            EXPECT_EQ(sum(sizes), int64_t(contour.size()));

            std::vector<Vec2> outline;
            std::vector<int32_t> polygons;
            // The output vectors are attached only for this one buildStroke call and detached
            // straight after.
            path->setStrokeOutput({&outline, &polygons});
            path->buildStroke();
            path->setStrokeOutput({});
            EXPECT_EQ(sum(polygons), int64_t(outline.size()));
            for (int32_t n : polygons)
                EXPECT_GE(n, 4);

            const double length = path->getLength();
            // A NaN length fails both comparisons, so this also rejects NaN. The 3.5e38 bound sits
            // just above the largest float.
            EXPECT_TRUE(length >= 0 && length <= 3.5e38) << length << " wild " << wild << " trial " << trial;
            Vec2 p, t;
            // The command index 0..29 can exceed the path's command count.
            path->getPointAtDistance(int64_t(random.rng() % 30), float(length * 0.37), p, t);
            if (!wild) {
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            }
            path->computeBounds();
        }
    }
}

} // namespace
} // namespace tyx::vg
