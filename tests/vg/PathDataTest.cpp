/*
 * Tests of Path's data entry points and measurements. setData and appendData check the coordinate
 * count against the commands before taking anything. copyFrom, clone and interpolate carry data
 * and style from one path to another. Each style setter raises either the flatten mark or the
 * stroke mark. getLength, getPointAtDistance and computeBounds measure the flattened outline.
 * Paths come from makePath in the test support header, and table-driven cases stream their name
 * into every failure message.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vg/PathTestSupport.h"

namespace tyx::vg {
namespace {

using core::Ref;
using math::Vec2;
using test::L;
using test::M;
using test::makePath;
using test::Z;

TEST(PathData, SetDataChecksTheCoordinateCount) {
    Ref<Path> path = makePath({M(0, 0), L(1, 0)});
    const std::vector<float> coords{1, 2, 3};
    // Every case gets the same three coordinates. accepted says whether setData must take the
    // command list.
    struct Case {
        const char* what;
        std::vector<uint8_t> commands;
        bool accepted;
    } cases[] = {
        {"move + hline", {Path::MoveTo, Path::HLineTo}, true},
        {"one coordinate too few", {Path::MoveTo, Path::LineTo}, false},
        {"one too many", {Path::VLineTo, Path::VLineTo}, false},
        {"unknown segment type 26 with no coordinates", {Path::MoveTo, 26, Path::VLineTo | Path::Relative}, false},
        {"relative flag changes nothing", {Path::MoveTo | Path::Relative, Path::VLineTo | Path::Relative}, true},
    };
    // Worked counts from these cases: MoveTo takes two coordinates and HLineTo one, so 2 + 1 = 3
    // fits. MoveTo plus LineTo needs 4, which is one too few. Two VLineTo need 2, which is one too
    // many. The Relative flag does not change a command's count.
    for (const Case& c : cases) {
        Ref<Path> p = makePath({M(5, 5)});
        // Each case starts from a one-command path. A refused setData must leave that single
        // MoveTo in place, and an accepted one replaces it entirely.
        EXPECT_EQ(p->setData(c.commands, coords), c.accepted) << c.what;
        EXPECT_EQ(p->commands().size(), c.accepted ? c.commands.size() : 1u) << c.what;
        // commandRanges stays one entry per command whether the data was taken or kept.
        EXPECT_EQ(p->commandRanges().size(), p->commands().size()) << c.what;
    }
}

TEST(PathData, AppendClearAndRanges) {
    Ref<Path> path = makePath({M(0, 0), L(10, 0)});
    EXPECT_EQ(path->getLength(), 10);
    const uint8_t more[] = {Path::LineTo, Path::LineTo};
    const float coords[] = {10, 10, 0, 10};
    // Two LineTo commands need four coordinates, so a span of three is refused.
    EXPECT_FALSE(path->appendData(more, std::span<const float>(coords, 3)));
    EXPECT_TRUE(path->appendData(more, coords));
    // There are four ranges: the move, the first line and the two appended lines.
    EXPECT_EQ(path->commandRanges().size(), 4u);
    // Appending drops the flattened points and raises the flatten mark. getLength then measures
    // the new data: 10 + 10 + 10 = 30 along (0,0), (10,0), (10,10), (0,10), with no implicit close
    // counted.
    EXPECT_TRUE(path->points().empty());
    EXPECT_TRUE(path->flattenDirty());
    EXPECT_EQ(path->getLength(), 30);
    // clearData empties all three arrays and raises the stroke mark. An empty path measures 0.
    path->clearData();
    EXPECT_TRUE(path->commands().empty());
    EXPECT_TRUE(path->coordinates().empty());
    EXPECT_TRUE(path->commandRanges().empty());
    EXPECT_TRUE(path->strokeDirty());
    EXPECT_EQ(path->getLength(), 0);
}

// The source sets every style field and also holds a dash pattern and a width envelope, so
// sameStyle can check each field one at a time.
TEST(PathData, CopyAndClone) {
    Ref<Path> source = makePath({M(0, 0), {Path::SCWArcTo, {5, 5, 0, 10, 0}}});
    source->setCapStyle(CapStyle::Round);
    source->setJoinStyle(JoinStyle::Miter);
    source->setMiterLimit(3);
    source->setFillRule(FillRule::EvenOdd);
    source->setStrokeWidth(4);
    source->setDashPhase(2);
    source->setDashPhaseReset(true);
    source->setCacheMode(CacheMode::MultiScale | CacheMode::KeepUntilChanged);
    source->setFlattenScale(2);
    Ref<DashPattern> dashes(new DashPattern());
    source->setDashPattern(dashes.get());
    Ref<math::Envelope> width(math::Envelope::create());
    math::EnvelopeKey key;
    key.value = 7;
    width->addKey(key);
    source->setWidthEnvelope(width.get());

    // Besides data and style, a copy must start with both dirty marks raised, so nothing flattened
    // or stroked counts as valid on it.
    auto sameStyle = [&](const Path& p) {
        EXPECT_EQ(p.commands(), source->commands());
        EXPECT_EQ(p.coordinates(), source->coordinates());
        EXPECT_EQ(p.capStyle(), CapStyle::Round);
        EXPECT_EQ(p.joinStyle(), JoinStyle::Miter);
        EXPECT_EQ(p.miterLimit(), 3);
        EXPECT_EQ(p.fillRule(), FillRule::EvenOdd);
        EXPECT_EQ(p.strokeWidth(), 4);
        EXPECT_EQ(p.dashPhase(), 2);
        EXPECT_TRUE(p.dashPhaseReset());
        EXPECT_EQ(p.cacheMode(), CacheMode::MultiScale | CacheMode::KeepUntilChanged);
        EXPECT_EQ(p.flattenScale(), 2);
        // The dash pattern is shared by pointer, not duplicated.
        EXPECT_EQ(p.dashPattern().get(), dashes.get()); // shared
        EXPECT_TRUE(p.flattenDirty());
        EXPECT_TRUE(p.strokeDirty());
    };
    Ref<Path> copy(new Path());
    copy->copyFrom(*source);
    sameStyle(*copy);
    // copyFrom leaves the width envelope out.
    EXPECT_FALSE(copy->widthEnvelope());

    Ref<Path> clone(source->clone());
    sameStyle(*clone);
    ASSERT_TRUE(clone->widthEnvelope());
    // clone gives the copy its own envelope object holding the same key. A single key of value 7
    // evaluates to 7 at time 3.
    EXPECT_NE(clone->widthEnvelope().get(), width.get());
    EXPECT_EQ(clone->widthEnvelope()->evaluate(3), 7);

    // Copying a path onto itself must keep its data.
    copy->copyFrom(*copy); // harmless
    EXPECT_EQ(copy->commands(), source->commands());
}

TEST(PathData, InterpolateBlendsCoordinatesAndSwitchesArcs) {
    Ref<Path> a = makePath({M(0, 0), L(10, 0), {Path::SCWArcTo, {5, 5, 0, 10, 10}}});
    Ref<Path> b = makePath({M(10, 20), L(30, 0), {Path::SCWArcTo, {7, 7, 90, 20, 20}}});
    Ref<Path> blend(new Path());
    ASSERT_TRUE(blend->interpolate(*a, *b, 0.25f));
    // Coordinates blend as a + (b - a)·t. At 0.25 the start becomes (0 + 10·0.25, 0 + 20·0.25) =
    // (2.5, 5) and the line end x becomes 10 + 20·0.25 = 15. The arc's five values are not
    // blended: at 0.25 they are still a's (5, 5, 0, 10, 10).
    EXPECT_EQ(blend->coordinates(), (std::vector<float>{2.5f, 5, 15, 0, 5, 5, 0, 10, 10}));
    ASSERT_TRUE(blend->interpolate(*a, *b, 0.5f));
    // At 0.5 the arc values are b's (7, 7, 90, 20, 20), while the line values are halfway.
    EXPECT_EQ(blend->coordinates(), (std::vector<float>{5, 10, 20, 0, 7, 7, 90, 20, 20}));
    EXPECT_EQ(blend->commandRanges().size(), 3u);
    // A path may blend itself in place.
    ASSERT_TRUE(a->interpolate(*a, *b, 1));
    // With t = 1 the path may be one of its own inputs and ends equal to b.
    EXPECT_EQ(a->coordinates(), b->coordinates());

    Ref<Path> other = makePath({M(0, 0), L(1, 1), L(2, 2)});
    // Paths with different command lists are refused, and blend keeps its previous nine
    // coordinates.
    EXPECT_FALSE(blend->interpolate(*a, *other, 0.5f));
    EXPECT_EQ(blend->coordinates().size(), 9u);
}

// Which dirty marks each style change raises.
TEST(PathData, StyleSettersMarkWhatTheyInvalidate) {
    // change is applied to a path that is already flattened and stroked. The two flags say which
    // mark that change must raise.
    struct Case {
        const char* what;
        void (*change)(Path&);
        bool flattenDirty, strokeDirty;
    } cases[] = {
        {"fill rule", [](Path& p) { p.setFillRule(FillRule::EvenOdd); }, true, false},
        {"same fill rule", [](Path& p) { p.setFillRule(FillRule::NonZero); }, false, false},
        {"cap", [](Path& p) { p.setCapStyle(CapStyle::Square); }, false, true},
        {"join", [](Path& p) { p.setJoinStyle(JoinStyle::Round); }, false, true},
        {"same join", [](Path& p) { p.setJoinStyle(JoinStyle::Bevel); }, false, false},
        {"width", [](Path& p) { p.setStrokeWidth(2); }, false, true},
        {"miter limit", [](Path& p) { p.setMiterLimit(4); }, false, true},
        {"dash phase", [](Path& p) { p.setDashPhase(1); }, false, true},
        {"dash reset", [](Path& p) { p.setDashPhaseReset(true); }, false, true},
        {"dash pattern", [](Path& p) { p.setDashPattern(new DashPattern()); }, false, true},
    };
    // Setting a value the path already has raises nothing; see the fill rule NonZero and join
    // Bevel cases. A fill rule change raises only the flatten mark, and stroke styles raise only
    // the stroke mark.
    for (const Case& c : cases) {
        Ref<Path> path = makePath({M(0, 0), L(3, 4)});
        std::vector<Vec2> contour;
        std::vector<int32_t> sizes;
        path->getFillContours(1, contour, sizes);
        std::vector<Vec2> outline;
        // buildStroke needs an output to write into. It is detached right after so the path holds
        // no pointers to these local vectors.
        path->setStrokeOutput({&outline, &sizes});
        path->buildStroke();
        path->setStrokeOutput({});
        // The line (0,0) to (3,4) is the 3-4-5 triangle's hypotenuse, so its length is 5.
        EXPECT_EQ(path->getLength(), 5);
        ASSERT_FALSE(path->flattenDirty() || path->strokeDirty()) << c.what;
        c.change(*path);
        EXPECT_EQ(path->flattenDirty(), c.flattenDirty) << c.what;
        EXPECT_EQ(path->strokeDirty(), c.strokeDirty) << c.what;
    }
}

TEST(PathMeasure, LengthExcludesTheImplicitClose) {
    // An open path measures only its drawn segments, 10 + 10 = 20, without the implicit return. An
    // explicit Z counts its closing edge: 4·10 = 40.
    EXPECT_EQ(makePath({M(0, 0), L(10, 0), L(10, 10)})->getLength(), 20);
    EXPECT_EQ(makePath({M(0, 0), L(10, 0), L(10, 10), L(0, 10), Z()})->getLength(), 40);
    EXPECT_EQ(makePath({})->getLength(), 0);
    EXPECT_EQ(makePath({M(4, 4)})->getLength(), 0);
    // A circle of radius 10 from two half arcs, measured on its 128-gon.
    const double circle =
        makePath({M(10, 0), {Path::SCCWArcTo, {10, 10, 0, -10, 0}}, {Path::SCCWArcTo, {10, 10, 0, 10, 0}}})
            ->getLength();
    // A regular 128-gon of radius 10 has 128 chords of length 2·10·sin(π/128). Their sum is just
    // under 2π·10.
    EXPECT_NEAR(circle, 2 * 128 * 10 * std::sin(3.14159265 / 128), 1e-3);
}

TEST(PathMeasure, PointAtDistance) {
    Ref<Path> path = makePath({M(0, 0), L(10, 0), L(10, 10)});
    // commands limits how many leading commands are measured. A count beyond the path is clamped
    // to the whole path.
    struct Case {
        const char* what;
        int64_t commands;
        float distance;
        Vec2 position, tangent;
    } cases[] = {
        {"negative distance gives the first point", 3, -5, {0, 0}, {1, 0}},
        {"start", 3, 0, {0, 0}, {1, 0}},
        {"inside the first line", 3, 2.5f, {2.5f, 0}, {1, 0}},
        {"the corner belongs to the second line", 3, 10, {10, 0}, {0, 1}},
        {"inside the second line", 3, 15, {10, 5}, {0, 1}},
        {"beyond the length gives the last point", 3, 50, {10, 10}, {0, 1}},
        {"limited to the first two commands", 2, 15, {10, 0}, {1, 0}},
        {"command count beyond the path is clamped", 99, 50, {10, 10}, {0, 1}},
        {"NaN gives the first point", 3, NAN, {0, 0}, {1, 0}},
    };
    for (const Case& c : cases) {
        Vec2 p, t;
        // At a shared corner the point takes the second segment's tangent. Negative and NaN
        // distances give the start, and distances past the end give the last point.
        path->getPointAtDistance(c.commands, c.distance, p, t);
        EXPECT_EQ(p, c.position) << c.what;
        EXPECT_EQ(t, c.tangent) << c.what;
    }
    Vec2 p{5, 5}, t{5, 5};
    // An empty path still overwrites both outputs, with the origin and (1, 0).
    makePath({})->getPointAtDistance(1, 3, p, t);
    EXPECT_EQ(p, Vec2(0, 0));
    EXPECT_EQ(t, Vec2(1, 0));
}

TEST(PathMeasure, PointAtDistanceInterpolatesTheTangentAcrossACurve) {
    Ref<Path> path = makePath({M(0, 0), {Path::SCWArcTo, {10, 10, 0, 10, 10}}});
    const double length = path->getLength();
    Vec2 p, t;
    // commands = 2 covers the move and the arc. The quarter circle runs from (0,0) to (10,10)
    // around (10,0). Halfway is the 45° point, with x = 10 - 10·√½ ≈ 2.93.
    path->getPointAtDistance(2, float(length / 2), p, t);
    // Halfway along the clockwise quarter circle round (10, 0).
    EXPECT_NEAR((p - Vec2(10, 0)).length(), 10, 1e-3);
    EXPECT_NEAR(p.x, 10 - 10 * std::sqrt(0.5), 1e-2);
    EXPECT_NEAR(t.x, std::sqrt(0.5), 1e-2);
}

TEST(PathMeasure, ComputeBoundsLeavesThePathDirty) {
    Ref<Path> path = makePath({M(0, 0), {Path::QuadTo, {10, 20, 20, 0}}});
    path->setFlattenScale(3);
    // The quad's apex at t = ½ is y = 2·½·½·20 = 10.
    const math::Box2 box = path->computeBounds();
    EXPECT_EQ(box.min, Vec2(0, 0));
    EXPECT_EQ(box.max.x, 20);
    EXPECT_NEAR(box.max.y, 10, 0.25); // near the apex; 7 segments at scale 0.5
    // computeBounds leaves the cached points empty, keeps the flatten mark and restores
    // flattenScale 3, so measuring disturbs nothing.
    EXPECT_TRUE(path->points().empty());
    EXPECT_TRUE(path->flattenDirty());
    EXPECT_EQ(path->flattenScale(), 3);
    // After new data the bounds follow the data.
    const uint8_t cmds[] = {Path::MoveTo, Path::LineTo};
    const float coords[] = {-5, -5, 1, 1};
    path->setData(cmds, coords);
    // After setData the bounds come from the new coordinates alone.
    EXPECT_EQ(path->computeBounds(), math::Box2({-5, -5}, {1, 1}));
}

} // namespace
} // namespace tyx::vg
