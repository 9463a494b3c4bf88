/*
 * Tests controllers that drive a Model's paints, dash pattern and dash phase, and a node's
 * placement along a path. Each controller uses constant envelopes and is applied by calling update
 * on the node that holds it. Most tests use stick(), whose length of 10 makes the expected
 * distances and dash lengths plain arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SceneFixtures.h"
#include "svg/ColorController.h"
#include "svg/DashPhaseController.h"
#include "svg/FollowPathController.h"
#include "svg/Model.h"
#include "svg/PaintGradientController.h"
#include "svg/PaintGradientOffsetController.h"
#include "svg/StrokeLengthController.h"
#include "svg/StrokeSegmentController.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Vec2;
using math::Vec4;
using test::constant;

// A model over a straight path of length 10 along x, with paints and a
// four-entry dash pattern.
Ref<Model> stick() {
    Ref<Model> model(new Model);
    Ref<vg::Path> path(new vg::Path);
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo};
    const float coordinates[] = {0, 0, 10, 0};
    EXPECT_TRUE(path->setData(commands, coordinates));
    model->setPath(path);
    model->fillPaint = new vg::Paint;
    model->strokePaint = new vg::Paint;
    model->dashPattern = new vg::DashPattern;
    // Four entries, so the dash controllers have a full dash, gap, dash, gap pattern to rewrite.
    const float dashes[] = {1, 1, 1, 1};
    model->dashPattern->setDashLengths(dashes);
    return model;
}

TEST(FollowPath, WrapModes) {
    struct Case {
        uint8_t wrap;
        double distance, expected;
    };
    // On length 10, PingPong folds 12 back to 8, and folds 23 to 3 after one full 20-unit round
    // trip. Repeat wraps -2 to 8, and Clamp keeps values within 0..10.
    const Case cases[] = {
        {FollowPathController::PingPong, 12, 8}, {FollowPathController::PingPong, 23, 3},
        {FollowPathController::Repeat, -2, 8},   {FollowPathController::Clamp, 12, 10},
        {FollowPathController::Clamp, -1, 0},    {FollowPathController::Repeat, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FollowPathController::wrapDistance(c.distance, 10, c.wrap), c.expected)
            << int(c.wrap) << " " << c.distance;
    // A zero path length gives distance 0.
    EXPECT_EQ(FollowPathController::wrapDistance(5, 0, FollowPathController::Repeat), 0);
}

TEST(FollowPath, MovesAndOrientsTheNode) {
    Ref<Model> path = stick();
    Ref<FollowPathController> follow(new FollowPathController);
    follow->model = path;
    follow->distance = constant(4);
    // With orient set, the starting rotation of 3 is replaced by the path's direction, which along
    // +x is 0.
    follow->orient = true;
    auto node = test::group("walker");
    node->transform().rotation = 3;
    node->addController(follow);
    node->update(0);
    EXPECT_NEAR(node->transform().translation.x, 4, 1e-4);
    EXPECT_NEAR(node->transform().translation.y, 0, 1e-4);
    EXPECT_NEAR(node->transform().rotation, 0, 1e-6);
}

TEST(ColorController, StopsBlendAndClamp) {
    Ref<ColorController> color(new ColorController);
    EXPECT_EQ(color->colorAt(0.3f), Vec4(1, 0, 1, 1)); // no stops: magenta
    color->stops = {{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 1}};
    // A quarter of the way from black at 0 to white at 1 gives 0.25 grey; positions outside 0..1
    // take the end stops.
    EXPECT_EQ(color->colorAt(0.25f), Vec4(0.25f, 0.25f, 0.25f, 1));
    EXPECT_EQ(color->colorAt(2), Vec4(1, 1, 1, 1));
    EXPECT_EQ(color->colorAt(-1), Vec4(0, 0, 0, 1));

    Ref<Model> model = stick();
    color->p = constant(0.5);
    // Selector 1 writes the fill only: at p 0.5 the fill turns mid-grey, while the stroke keeps
    // its (0,0,0,1).
    color->selector = 1;
    model->addController(color);
    model->update(0);
    EXPECT_EQ(model->fillPaint->color(), Vec4(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(model->strokePaint->color(), Vec4(0, 0, 0, 1));
}

TEST(PaintGradientController, DrivesGeometryByKind) {
    Ref<Model> model = stick();
    Ref<PaintGradientController> gradient(new PaintGradientController);
    gradient->e[0] = constant(1);
    gradient->e[1] = constant(2);
    gradient->e[2] = constant(3);
    gradient->e[3] = constant(4);
    // For a linear paint, e[0] and e[1] become the start point, e[2] and e[3] the end point, and
    // e[4] drives gradient parameter 4.
    gradient->e[4] = constant(0.5);
    model->addController(gradient);

    model->fillPaint->setPaintType(1); // linear: both points; parameter 4 raised to 10 below 1
    model->fillPaint->setGradientParameter(4, 0.5f);
    model->update(0);
    EXPECT_EQ(model->fillPaint->start(), Vec2(1, 2));
    EXPECT_EQ(model->fillPaint->end(), Vec2(3, 4));
    EXPECT_EQ(model->fillPaint->gradientParameter(4), 10);

    model->fillPaint->setPaintType(3); // conical: centre and radius
    // For a conical paint, a parameter-4 value of 0.001 is raised to 0.01.
    gradient->e[4] = constant(0.001);
    model->update(0);
    EXPECT_EQ(model->fillPaint->start(), Vec2(1, 2));
    EXPECT_EQ(model->fillPaint->gradientParameter(4), 0.01f);

    Ref<PaintGradientOffsetController> offset(new PaintGradientOffsetController);
    offset->o = constant(0.75);
    model->addController(offset);
    model->update(0);
    EXPECT_EQ(model->fillPaint->rampOffset(), 0.75f);
    model->fillPaint->setPaintType(0); // solid: left alone
    model->fillPaint->setRampOffset(0);
    model->update(0);
    EXPECT_EQ(model->fillPaint->rampOffset(), 0.0f);
}

TEST(DashControllers, StrokeSegmentShowsThePartBetweenItsEnds) {
    Ref<Model> model = stick();
    Ref<StrokeSegmentController> segment(new StrokeSegmentController);
    segment->s = constant(7);
    segment->e = constant(3);
    model->addController(segment);
    model->update(0);
    // The visible part runs from 3 to 7 whichever end is larger: dash 0, gap 3, dash 4, gap 3,
    // adding up to the length of 10.
    EXPECT_EQ(model->dashPattern->dashLengths(), (std::vector<float>{0, 3, 4, 3}));
    EXPECT_TRUE(model->hasFlag(Node::Visible));
}

TEST(DashControllers, StrokeLengthShowsTheFirstUnitsAndHidesAtZero) {
    Ref<Model> model = stick();
    Ref<StrokeLengthController> length(new StrokeLengthController);
    length->v = constant(6);
    model->addController(length);
    model->update(0);
    // Length 6 on a path of 10 gives a dash of 6 and a gap of 4.
    EXPECT_EQ(model->dashPattern->dashLengths()[0], 6);
    EXPECT_EQ(model->dashPattern->dashLengths()[1], 4);
    length->v = constant(0);
    model->update(1);
    EXPECT_FALSE(model->hasFlag(Node::Visible));
}

TEST(DashControllers, DashPhaseIgnoresSmallChanges) {
    Ref<Model> model = stick();
    // Both cache flags are set so the test can see which one a phase change removes.
    model->path->setCacheMode(vg::CacheMode::MultiScale | vg::CacheMode::KeepUntilChanged);
    Ref<DashPhaseController> phase(new DashPhaseController);
    phase->p = constant(0.005);
    model->addController(phase);
    model->update(0);
    EXPECT_EQ(model->dashPhase, 0); // below the tolerance
    phase->p = constant(2.5);
    model->update(0);
    EXPECT_EQ(model->dashPhase, 2.5f);
    // A phase change drops MultiScale from the path's cache mode and keeps KeepUntilChanged.
    EXPECT_EQ(model->path->cacheMode(), vg::CacheMode::KeepUntilChanged);
}

TEST(DashControllers, NodesThatAreNotModelsAreLeftAlone) {
    auto node = test::group("plain");
    Ref<StrokeSegmentController> segment(new StrokeSegmentController);
    segment->s = constant(1);
    segment->e = constant(2);
    node->addController(segment);
    // The segment controller meets a plain group rather than a Model, and the node stays visible.
    node->update(0);
    EXPECT_TRUE(node->hasFlag(Node::Visible));
}

} // namespace
} // namespace tyx::svg
