/*
 * Checks how Model's setPath derives bounds, pivot and cache mode, and how pushStyle decides what
 * to draw and which style changes reach the path. Also covers how linkPaint treats paints without
 * a pattern, and how streaming and cloning copy a model's parts. Other tests edit the written
 * bytes to feed values no setter allows, then check clamping of the geometry scale and the path's
 * point budget. MorphModel tests blend added paths by position, refuse paths that cannot be
 * interpolated and carry the paths through clone and stream.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "SceneFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/MorphModel.h"
#include "svg/MorphModelController.h"
#include "vg/DashPattern.h"
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"
#include "vg/PathMath.h"

namespace tyx::svg {
namespace {

using core::Ref;

// Builds a polyline from x,y pairs, MoveTo for the first pair and LineTo for each one after, so
// {0,0,10,0,10,4} gives MoveTo, LineTo, LineTo.
Ref<vg::Path> lines(std::initializer_list<float> xy) {
    std::vector<uint8_t> commands;
    std::vector<float> coordinates(xy);
    for (size_t i = 0; i < coordinates.size(); i += 2)
        commands.push_back(i == 0 ? vg::Path::MoveTo : vg::Path::LineTo);
    Ref<vg::Path> path(new vg::Path);
    EXPECT_TRUE(path->setData(commands, coordinates));
    return path;
}

// An opaque red paint, enough for pushStyle to count a stroke or fill as drawn.
Ref<vg::Paint> solid() {
    Ref<vg::Paint> paint(new vg::Paint);
    paint->setColor({1, 0, 0, 1});
    return paint;
}

TEST(Model, SetPathTakesBoundsPivotAndCacheMode) {
    Ref<Model> model(new Model);
    // Without a path the bounds are the ±1 box.
    EXPECT_EQ(model->localBounds(), math::Box2({-1, -1}, {1, 1}));
    model->setPath(lines({0, 0, 10, 0, 10, 4}));
    EXPECT_EQ(model->localBounds(), math::Box2({0, 0}, {10, 4}));
    // The pivot is the centre of the path's bounds, (10/2, 4/2).
    EXPECT_EQ(model->transform().pivot, math::Vec2(5, 2));
    EXPECT_EQ(model->path->cacheMode(), vg::CacheMode::MultiScale | vg::CacheMode::KeepUntilChanged);

    Ref<vg::Path> curve(new vg::Path);
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::QuadTo};
    const float coordinates[] = {0, 0, 5, 5, 10, 0};
    ASSERT_TRUE(curve->setData(commands, coordinates));
    model->setPath(curve);
    // A path with a quadratic curve gets MultiScale without KeepUntilChanged, unlike the
    // straight-line path above.
    EXPECT_EQ(curve->cacheMode(), vg::CacheMode::MultiScale);
}

TEST(Model, StyleReachesThePathOnlyWhenItMatters) {
    Ref<Model> model(new Model);
    model->setPath(lines({0, 0, 10, 0}));
    EXPECT_EQ(model->pushStyle(), Model::None); // no paint: nothing to draw
    model->strokePaint = solid();
    model->strokeWidth = 2.0f;
    EXPECT_EQ(model->pushStyle(), Model::Stroke);
    model->path->buildStroke(); // clears the stroke's dirty mark
    // A width change of 0.05 is not pushed, so the stroke stays clean at width 2.0. A change of
    // 0.1 below is pushed and marks the stroke dirty.
    model->strokeWidth = 2.05f;
    model->pushStyle();
    EXPECT_FALSE(model->path->strokeDirty());
    EXPECT_EQ(model->path->strokeWidth(), 2.0f);
    model->strokeWidth = 2.1f;
    model->pushStyle();
    EXPECT_TRUE(model->path->strokeDirty());
    model->fillPaint = solid();
    model->fillRule = vg::FillRule::EvenOdd;
    // With both paints set the result is FillAndStroke, and the fill rule reaches the path too.
    EXPECT_EQ(model->pushStyle(), Model::FillAndStroke);
    EXPECT_EQ(model->path->fillRule(), vg::FillRule::EvenOdd);
}

TEST(Model, PaintLinkDropsAMissingPattern) {
    // Each pair is a paint type before and after linkPaint on a paint with no pattern image. Some
    // types move to another, while 0, 3 and 7 stay as they are.
    const std::pair<uint8_t, uint8_t> kinds[] = {{5, 0},  {10, 0}, {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 6},
                                                 {16, 7}, {17, 8}, {18, 9}, {0, 0},  {3, 3},  {7, 7}};
    for (auto [kind, expected] : kinds) {
        Ref<vg::Paint> paint = solid();
        paint->setPaintType(kind);
        linkPaint(*paint);
        EXPECT_EQ(paint->paintType(), expected) << int(kind);
    }
    Ref<vg::Paint> withPattern = solid();
    withPattern->setPaintType(12);
    withPattern->setPattern(Ref<vg::Image>(new vg::Image));
    linkPaint(*withPattern);
    // With a pattern image set, type 12 is kept rather than becoming 2.
    EXPECT_EQ(withPattern->paintType(), 12);
}

TEST(Model, StreamRoundTripAndCopy) {
    Ref<Model> model(new Model);
    model->setName("shape");
    model->setPath(lines({0, 0, 10, 0, 10, 10}));
    model->fillPaint = solid();
    model->strokePaint = solid();
    model->dashPattern = new vg::DashPattern;
    const float dashes[] = {1, 2};
    model->dashPattern->setDashLengths(dashes);
    model->strokeWidth = 3;
    model->joinStyle = vg::JoinStyle::Round;
    // spareBlock[8] is checked after the round trip, and spareByte after the clone.
    model->spareByte = 9;
    model->spareBlock[8] = 4.5f;

    std::string bytes;
    auto back = test::roundTrip(*model, &bytes).cast<Model>();
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->path && back->fillPaint && back->strokePaint && back->dashPattern);
    EXPECT_EQ(back->path->coordinates(), model->path->coordinates());
    EXPECT_EQ(back->strokeWidth, 3);
    EXPECT_EQ(back->joinStyle, vg::JoinStyle::Round);
    EXPECT_EQ(back->spareBlock[8], 4.5f);
    std::string again;
    // Writing the read-back model gives the same bytes, so one read neither loses nor adds
    // anything.
    test::roundTrip(*back, &again);
    EXPECT_EQ(again, bytes);

    auto copy = model->clone().cast<Model>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->path.get(), model->path.get()); // copies, not shared
    EXPECT_NE(copy->fillPaint.get(), model->fillPaint.get());
    EXPECT_EQ(copy->path->coordinates(), model->path->coordinates());
    EXPECT_EQ(copy->spareByte, 9);
    // Cloning prefixes the name with "Copy of".
    EXPECT_EQ(copy->name(), "Copy of shape");
}

TEST(Model, OptionalObjectOfTheWrongClassFailsTheRead) {
    Ref<Model> model(new Model);
    model->fillPaint = solid();
    std::string bytes;
    test::roundTrip(*model, &bytes);
    // Rename the paint record's class to another registered class of the same length.
    const std::string paintName = "tyx::vg::Paint";
    const size_t at = bytes.find(paintName);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, paintName.size(), "tyx::vg::Image");
    std::istringstream in(bytes);
    // The shared factory's links are cleared before this read and again after, so neither the
    // write above nor this failed read leaves state for later tests.
    core::Factory::instance().clearLinker();
    EXPECT_ANY_THROW(core::Factory::instance().readFromStream(in)); // the image layout does not match either way
    core::Factory::instance().clearLinker();
}

// A model as a file gives it: its geometryScale is replaced in the written
// bytes by `scale`, which no setter would let through.
Ref<Model> readWithGeometryScale(Model& model, float scale) {
    // A value to search for in the written bytes, marking where geometryScale is stored.
    const float marker = 12345.5f;
    model.setGeometryScale(marker);
    std::string bytes;
    test::roundTrip(model, &bytes);
    char markerBytes[sizeof marker], scaleBytes[sizeof scale];
    std::memcpy(markerBytes, &marker, sizeof marker);
    std::memcpy(scaleBytes, &scale, sizeof scale);
    const size_t at = bytes.find(std::string(markerBytes, sizeof marker));
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return {};
    // The replacement has the marker's size, so every other byte stays where it was.
    bytes.replace(at, sizeof scale, scaleBytes, sizeof scale);
    std::istringstream in(bytes);
    core::Factory::instance().clearLinker();
    Ref<Model> back = core::Ref<core::Object>(core::Factory::instance().readFromStream(in)).cast<Model>();
    // link resolves the references the read left, and is expected to succeed.
    EXPECT_TRUE(core::Factory::instance().link());
    return back;
}

TEST(Model, GeometryScaleFromAFileIsKeptInRange) {
    // Huge and infinite scales are read as maxFlattenScale; negative and NaN ones as 0.
    const struct {
        const char* what;
        float inFile, read;
    } cases[] = {
        {"ordinary", 2.5f, 2.5f},
        {"huge", 1e30f, vg::maxFlattenScale},
        {"infinite", std::numeric_limits<float>::infinity(), vg::maxFlattenScale},
        {"negative: built when drawn", -4, 0},
        {"NaN: built when drawn", std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        Ref<Model> model(new Model);
        model->setPath(lines({0, 0, 1, 1}));
        Ref<Model> back = readWithGeometryScale(*model, c.inFile);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->geometryScale(), c.read) << c.what;
    }
}

// 200 arcs in a few kilobytes with a scale of 1e30 in the file once needed
// gigabytes. The scale is clamped when read and again when flattening (the
// context may multiply it by a target scale of up to 3 for 4K), and the
// path's point budget bounds the rest: the flattened points and the outline
// of a round-joined stroke together hold less than 256 MiB, the process's
// peak stays under 1 GiB (room for a sanitizer's allocator), and the budget
// line is logged.
TEST(Model, ManyArcsAtAHugeScaleFromAFileStayWithinBudget) {
    test::TempDir dir;
    core::Log::instance().open(dir.file("budget.log"));
    constexpr int arcs = 200;
    std::vector<uint8_t> commands{vg::Path::MoveTo};
    std::vector<float> values{0, 0};
    for (int i = 0; i < arcs; ++i) {
        commands.push_back(vg::Path::SCCWArcTo);
        // Five values per arc, with the fourth alternating between 20 and 0 so consecutive arcs
        // run back and forth.
        values.insert(values.end(), {10, 10, 0, float(i % 2 ? 0 : 20), 0});
    }
    Ref<vg::Path> path(new vg::Path);
    ASSERT_TRUE(path->setData(commands, values));
    Ref<Model> model(new Model);
    model->setPath(path);
    model->joinStyle = vg::JoinStyle::Round;
    model->strokePaint = solid();
    Ref<Model> back = readWithGeometryScale(*model, 1e30f);
    ASSERT_TRUE(back && back->path);
    EXPECT_EQ(back->geometryScale(), vg::maxFlattenScale);

    ASSERT_EQ(back->pushStyle(), Model::Stroke);
    // Asking for three times the already clamped scale still flattens at maxFlattenScale.
    back->path->flattenAtScale(back->geometryScale() * 3, 0.1f);
    EXPECT_EQ(back->path->flattenScale(), vg::maxFlattenScale);
    std::vector<math::Vec2> outline;
    std::vector<int32_t> sizes;
    // The stroke outline is collected into local vectors so it can be measured, and the output is
    // detached again right after building.
    back->path->setStrokeOutput({&outline, &sizes});
    back->path->buildStroke();
    back->path->setStrokeOutput({});
    core::Log::instance().close();

    // Flattened points stay within the budget plus two per path command.
    EXPECT_LE(back->path->points().size(), vg::maxPathPoints + 2 * commands.size());
    EXPECT_FALSE(outline.empty());
    const size_t held = back->path->points().size() * sizeof(vg::FlattenedPoint) + outline.size() * sizeof(math::Vec2);
    EXPECT_LT(held, size_t(256) << 20) << "bytes";
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is read in kilobytes here, so 1024 * 1024 is the 1 GiB peak.
    EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "peak resident kilobytes";
    const std::string log = test::readFile(dir.file("budget.log"));
    EXPECT_NE(log.find("PATH: flattening needs more than 1048576 points; curves drawn coarser"), std::string::npos);
}

class MorphModelTest : public testing::Test {
protected:
    // Each morph test logs to its own temporary file, which the refusal test reads back.
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    test::TempDir dir;
    Ref<MorphModel> morph{new MorphModel};
};

TEST_F(MorphModelTest, PositionBlendsNeighbouringShapes) {
    // addMorphPath returns the index the path was stored at.
    ASSERT_EQ(morph->addMorphPath(lines({0, 0, 10, 0})), 0);
    ASSERT_EQ(morph->addMorphPath(lines({0, 10, 20, 10})), 1);
    ASSERT_EQ(morph->addMorphPath(lines({0, 30, 40, 30})), 2);
    ASSERT_TRUE(morph->path);
    struct Case {
        float position;
        std::vector<float> expected;
    };
    // Position 1.5 mixes shapes 1 and 2 equally: y values 10 and 30 give 20, and x values 20 and
    // 40 give 30. Position 0.25 moves shape 0 a quarter of the way to shape 1, so 10 becomes 12.5.
    const Case cases[] = {
        {1.5f, {0, 20, 30, 20}}, // halfway between shapes 1 and 2
        {2.0f, {0, 30, 40, 30}}, // the last shape
        {7.0f, {0, 30, 40, 30}}, // clamped
        {-1.0f, {0, 0, 10, 0}},  // clamped to the first
        {0.25f, {0, 2.5f, 12.5f, 2.5f}},
        // Envelope values no index can hold.
        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 10, 0}},
        {1e30f, {0, 30, 40, 30}},
        {-std::numeric_limits<float>::infinity(), {0, 0, 10, 0}},
    };
    for (const Case& c : cases) {
        morph->setMorphPosition(c.position);
        EXPECT_EQ(morph->path->coordinates(), c.expected) << c.position;
    }
}

TEST_F(MorphModelTest, IncompatibleShapesAreRefused) {
    morph->setName("blob");
    ASSERT_EQ(morph->addMorphPath(lines({0, 0, 10, 0})), 0);
    // A three-point path cannot blend with a two-point shape, and a null path is refused too, each
    // returning -1.
    EXPECT_EQ(morph->addMorphPath(lines({0, 0, 10, 0, 5, 5})), -1);
    EXPECT_EQ(morph->addMorphPath(nullptr), -1);
    EXPECT_NE(test::readFile(dir.file("demo.log")).find("MorphModel blob: addMorphPath() path cannot be interpolated"),
              std::string::npos);
    EXPECT_EQ(morph->morphPaths().size(), 1u);
}

TEST_F(MorphModelTest, ControllerDrivesThePositionAndClonesOwnTheirShapes) {
    morph->addMorphPath(lines({0, 0, 10, 0}));
    morph->addMorphPath(lines({0, 10, 10, 10}));
    Ref<MorphModelController> controller(new MorphModelController);
    // The envelope runs from 0 at time 0 to 1 at time 10, so update(5) sets position 0.5 and the
    // halfway shape (0,5,10,5).
    controller->position = test::linear({{0, 0}, {10, 1}});
    morph->addController(controller);
    morph->update(5);
    EXPECT_EQ(morph->morphPosition(), 0.5f);
    EXPECT_EQ(morph->path->coordinates(), (std::vector<float>{0, 5, 10, 5}));

    // A clone owns copies of the morph paths and of the current path, and keeps the position.
    auto copy = morph->clone().cast<MorphModel>();
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->morphPaths().size(), 2u);
    EXPECT_NE(copy->morphPaths()[0].get(), morph->morphPaths()[0].get());
    EXPECT_NE(copy->path.get(), morph->path.get());
    EXPECT_EQ(copy->morphPosition(), 0.5f);

    std::string bytes;
    auto back = test::roundTrip(*morph, &bytes).cast<MorphModel>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->morphPaths().size(), 2u);
    EXPECT_EQ(back->morphPosition(), 0.5f);
}

} // namespace
} // namespace tyx::svg
