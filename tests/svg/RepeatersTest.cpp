/*
 * Tests the repeater nodes without a GPU, comparing the placements they build with matrices
 * composed in doubles. A Recorder drawable logs the world and paint matrices that each repeater
 * hands to its sources, which shows placement order and composition. Controllers are checked for
 * how they round and clamp their inputs. Whole scenes then pass through the factory to test
 * byte-identical round trips, truncated reads, refused oversize counts and source-cycle detection.
 * Each test opens a log file in a temporary directory so refusals can be matched by their text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "SceneFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/DrawableGroup.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/repeaters/Clone.h"
#include "svg/repeaters/DrawTransformer.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/GridCloneController.h"
#include "svg/repeaters/MultiTransformer.h"
#include "svg/repeaters/PathClone.h"
#include "svg/repeaters/PathCloneController.h"
#include "svg/repeaters/PathTransformer.h"
#include "svg/repeaters/RadialClone.h"
#include "svg/repeaters/RadialCloneController.h"
#include "svg/repeaters/SourceCycles.h"
#include "vg/Context.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Mat3;
using math::Vec2;
constexpr double pi = std::numbers::pi;

// Records every draw it receives: the world matrix and the paint matrices.
class Recorder : public Drawable {
public:
    struct Draw {
        Mat3 world, fill, stroke;
        std::string name;
    };
    // The log pointer is not owned, so the vector must outlive every Recorder and its clones.
    explicit Recorder(std::string name, std::vector<Draw>* log) : log_(log) { setName(std::move(name)); }
    // A clone writes to the same log, so draws through a cloned repeater still land in one list.
    Ref<Node> clone() const override { return Ref<Node>(new Recorder(name(), log_)); }
    // The context and the parent matrix are ignored, and only the transform handed in is recorded.
    void draw(vg::Context&, const Mat3&, const NodeTransform& t) override {
        log_->push_back({t.worldMatrix, t.fillPaintWorldMatrix, t.strokePaintWorldMatrix, name()});
    }
    // The box is 4 by 6 with centre (1, 1), off the origin, so tests can tell centring from
    // mapping.
    void computeBounds() override { setLocalBounds(math::Box2({-1, -2}, {3, 4})); }

private:
    std::vector<Draw>* log_;
};

void expectNear(const Mat3& a, const Mat3& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

// [cos a, -sin a, x; sin a, cos a, y] scaled by s, in doubles.
Mat3 placement(double x, double y, double angle, double s = 1) {
    // The scale folds into the rotation columns: s = 2 at angle pi / 2 gives [0, -2, x; 2, 0, y].
    const float c = float(std::cos(angle) * s), n = float(std::sin(angle) * s);
    return Mat3{{{c, -n, float(x)}, {n, c, float(y)}, {0, 0, 1}}};
}

// Returns an open two-point path with no close command.
Ref<vg::Path> line(Vec2 a, Vec2 b) {
    Ref<vg::Path> path(new vg::Path);
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo};
    const float coordinates[] = {a.x, a.y, b.x, b.y};
    EXPECT_TRUE(path->setData(commands, coordinates));
    return path;
}

Ref<Model> lineModel(Vec2 a, Vec2 b) {
    Ref<Model> model(new Model);
    // The round-trip test later looks this node up by the name "track".
    model->setName("track");
    model->path = line(a, b);
    return model;
}

class RepeatersTest : public testing::Test {
protected:
    // Each test gets a fresh log in its own temporary directory, so logText sees only that test's
    // lines.
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
    vg::Context context; // never initiated: the recorders do not draw
};

TEST_F(RepeatersTest, RadialPlacementsStandOnTheCircleTurnedOutwards) {
    Ref<RadialClone> radial(new RadialClone);
    radial->count = 4;
    radial->radius = 10;
    radial->computeBounds();
    ASSERT_EQ(radial->instances.size(), 4u);
    // Each turn is the angle of the position itself: (0, -10) gives atan2(-10, 0) = -pi / 2, and
    // (-10, 0) gives pi.
    const struct { double x, y, angle; } expected[] = {{10, 0, 0}, {0, -10, -pi / 2}, {-10, 0, pi}, {0, 10, pi / 2}};
    for (size_t i = 0; i < 4; ++i)
        expectNear(radial->instances[i], placement(expected[i].x, expected[i].y, expected[i].angle), 1e-4f);

    radial->radius = 0; // all at the centre, unturned
    radial->computeBounds();
    for (const Mat3& m : radial->instances)
        expectNear(m, Mat3::identity());
    // With no sources, the bounds fall back to a unit box about the origin.
    EXPECT_EQ(radial->localBounds(), math::Box2({-1, -1}, {1, 1}));
}

TEST_F(RepeatersTest, RadialControllerRoundsCountAndKeepsARadius) {
    Ref<RadialClone> radial(new RadialClone);
    Ref<RadialCloneController> controller(new RadialCloneController);
    const struct {
        double count, radius;
        uint64_t wantCount;
        float wantRadius;
    } cases[] = {
        {2.7, 0, 3, 0.01f},           // truncate + 1; radius raised to 0.01
        {-5, 4, 1, 4},                // at least one copy
        {1e30, 4, maxPlacements, 4},  // a count beyond the limit is clamped
        {std::nan(""), -3, 1, 0.01f}, // NaN counts one
    };
    // The same clone is reused, so each case sets both inputs, and the size check shows that apply
    // also lays out the placements again.
    for (const auto& c : cases) {
        controller->count = test::constant(c.count);
        controller->radius = test::constant(c.radius);
        controller->apply(*radial, 0);
        EXPECT_EQ(radial->count, c.wantCount) << c.count;
        EXPECT_EQ(radial->radius, c.wantRadius) << c.radius;
        EXPECT_EQ(radial->instances.size(), c.wantCount);
    }
}

TEST_F(RepeatersTest, PathPlacementsFollowWrapModes) {
    auto track = lineModel({0, 0}, {10, 0}); // length 10 along x
    // Distances are offset + i * spacing along the 10-long track, 2, 5, 8 and 11 here, and the
    // wrap mode decides what happens past the end.
    const struct {
        int32_t wrap;
        double offset, spacing;
        std::vector<float> distances;
    } cases[] = {
        {PathClone::None, 2, 3, {2, 5, 8}},            // the fourth (11) falls off the end
        {PathClone::Repeat, 2, 3, {2, 5, 8, 1}},       // ... and wraps round to 1
        {PathClone::PingPong, 0, 0, {10, 10, 10, 10}}, // the ping-pong of -L is L
        {PathClone::PingPong, 2, 3, {8, 5, 2, 1}},     // -8, -5, -2 lie in a mirrored period
    };
    for (const auto& c : cases) {
        // A fresh clone per case avoids leftover placements or a stale dirty flag.
        Ref<PathClone> clone(new PathClone);
        clone->pathModel = track;
        clone->count = 4;
        clone->offset = c.offset;
        clone->spacing = c.spacing;
        clone->wrapMode = c.wrap;
        clone->computeBounds();
        ASSERT_EQ(clone->instances.size(), c.distances.size()) << c.wrap;
        for (size_t i = 0; i < c.distances.size(); ++i)
            expectNear(clone->instances[i], placement(c.distances[i], 0, 0), 1e-4f);
        // Laying out clears dirty, so a later draw need not rebuild.
        EXPECT_FALSE(clone->dirty);
    }
}

TEST_F(RepeatersTest, PathPlacementsTurnAlongThePathAndScaleByDistance) {
    Ref<PathClone> clone(new PathClone);
    clone->pathModel = lineModel({0, 0}, {0, 10}); // straight down: turned by pi/2
    // The envelope maps distance 5 to scale 2 and distance 10 to scale 3, as the expected
    // placements show.
    clone->scaleEnvelope = test::linear({{0, 1}, {10, 3}});
    clone->count = 2;
    clone->offset = 5;
    clone->spacing = 5;
    clone->computeBounds();
    ASSERT_EQ(clone->instances.size(), 2u);
    expectNear(clone->instances[0], placement(0, 5, pi / 2, 2), 1e-4f);
    expectNear(clone->instances[1], placement(0, 10, pi / 2, 3), 1e-4f);

    // Huge counts and zero spacing are bounded by the placement limit.
    clone->count = UINT64_MAX;
    clone->spacing = 0;
    clone->scaleEnvelope.reset();
    // dirty is set so that computeBounds lays out again after the fields were changed directly.
    clone->dirty = true;
    clone->computeBounds();
    // An unbounded count with zero spacing is clamped to maxPlacements rather than refused.
    EXPECT_EQ(clone->instances.size(), maxPlacements);
}

TEST_F(RepeatersTest, PathCloneControllerMarksChangesDirty) {
    Ref<PathClone> clone(new PathClone);
    clone->pathModel = lineModel({0, 0}, {10, 0});
    Ref<PathCloneController> controller(new PathCloneController);
    // 3.9 truncates to 3 here with no +1, unlike the radial controller, where 2.7 becomes 3.
    controller->count = test::constant(3.9);
    controller->spacing = test::constant(2);
    controller->apply(*clone, 0);
    EXPECT_EQ(clone->count, 3u);
    EXPECT_EQ(clone->spacing, 2);
    ASSERT_EQ(clone->instances.size(), 3u);
    // With the default offset, the copies sit at 0, 2 and 4, so the third is at x = 4.
    expectNear(clone->instances[2], placement(4, 0, 0), 1e-4f);
    controller->count = test::constant(-2); // 0 or less keeps one copy
    controller->apply(*clone, 0);
    EXPECT_EQ(clone->count, 1u);
    EXPECT_EQ(clone->instances.size(), 1u);
}

TEST_F(RepeatersTest, GridIsCentredAndFilledRowByRow) {
    Ref<GridClone> grid(new GridClone);
    grid->columns = 3;
    grid->rows = 2;
    grid->cellSpacing = {10, 20};
    grid->computeBounds();
    ASSERT_EQ(grid->instances.size(), 6u);
    // Centring gives (c - (n - 1) / 2) * spacing: columns -10, 0, 10 and rows (0 - 0.5) * 20 = -10
    // and 10.
    const float xs[] = {-10, 0, 10}, ys[] = {-10, 10};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            expectNear(grid->instances[size_t(r * 3 + c)], Mat3::translation(xs[c], ys[r]));

    // With two columns, (0 - 0.5) * 10 = -5.
    grid->columns = 2; // an even count is centred too
    grid->rows = 1;
    grid->computeBounds();
    expectNear(grid->instances[0], Mat3::translation(-5, 0));

    Ref<GridCloneController> controller(new GridCloneController);
    controller->columns = test::constant(0); // one column
    // 2.5 rounds up to 3 rows and 0 columns becomes 1, giving 3 cells at the kept spacing.
    controller->rows = test::constant(2.5);
    controller->apply(*grid, 0);
    EXPECT_EQ(grid->columns, 1);
    EXPECT_EQ(grid->rows, 3);
    EXPECT_EQ(grid->instances.size(), 3u);

    // 1e10 cells lay out nothing rather than being clamped, unlike the path clone above.
    grid->columns = 100000; // more cells than the limit lay out none
    grid->rows = 100000;
    grid->computeBounds();
    EXPECT_TRUE(grid->instances.empty());
    grid->columns = -3; // negative sizes lay out none
    grid->rows = -3;
    grid->computeBounds();
    EXPECT_TRUE(grid->instances.empty());
}

// Placements outside, sources inside; world = given world x placement x
// source local; the paint matrices are the source's own.
TEST_F(RepeatersTest, SourcesAreDrawnAtEveryPlacementWithTheirOwnPaintMatrices) {
    std::vector<Recorder::Draw> draws;
    Ref<Recorder> a(new Recorder("a", &draws)), b(new Recorder("b", &draws));
    // a's scale must appear in the world matrix, and its distinct paint matrices must pass through
    // unchanged.
    a->transform().localMatrix = Mat3::scaling(2, 2);
    a->transform().fillPaintWorldMatrix = Mat3::translation(7, 7);
    b->transform().strokePaintWorldMatrix = Mat3::translation(-1, 3);
    b->setFlag(Node::Visible, false); // not consulted

    Ref<GridClone> grid(new GridClone);
    grid->columns = 2;
    grid->cellSpacing = {10, 10};
    grid->sources = {a, b};
    NodeTransform given;
    given.worldMatrix = Mat3::translation(100, 0);
    grid->draw(context, Mat3::identity(), given); // rebuilds the empty placements first

    ASSERT_EQ(draws.size(), 4u);
    // The placements form the outer loop and the sources the inner one: a and b at -5, then a and
    // b at +5.
    const char* order[] = {"a", "b", "a", "b"};
    const float xs[] = {-5, -5, 5, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(draws[i].name, order[i]);
        const Mat3 local = i % 2 == 0 ? Mat3::scaling(2, 2) : Mat3::identity();
        // The world matrix is given world, then placement, then the source's local matrix, in that
        // order.
        expectNear(draws[i].world, Mat3::translation(100, 0) * Mat3::translation(xs[i], 0) * local);
        const NodeTransform& own = (i % 2 == 0 ? a : b)->transform();
        EXPECT_EQ(draws[i].fill, own.fillPaintWorldMatrix);
        EXPECT_EQ(draws[i].stroke, own.strokePaintWorldMatrix);
    }

    draws.clear();
    Ref<Clone> clone(new Clone);
    clone->source = a;
    clone->draw(context, Mat3::identity(), given);
    ASSERT_EQ(draws.size(), 1u);
    expectNear(draws[0].world, Mat3::translation(100, 0) * Mat3::scaling(2, 2));
    clone->computeBounds(); // the source's box, centred
    EXPECT_EQ(clone->localBounds(), math::Box2({-2, -3}, {2, 3}));
}

// A loop built in code (never loaded) is still cut short: nesting and the
// per-draw budget bound the work.
TEST_F(RepeatersTest, DrawingALoopOfClonesIsBounded) {
    std::vector<Recorder::Draw> draws;
    Ref<Recorder> leaf(new Recorder("leaf", &draws));
    Ref<RadialClone> radial(new RadialClone);
    radial->count = 1000;
    radial->computeBounds();
    // The radial lists itself as a source, so each draw recurses until the nesting or budget limit
    // stops it.
    radial->sources = {leaf, radial}; // draws itself
    radial->draw(context, Mat3::identity(), NodeTransform());
    EXPECT_LE(draws.size(), maxSourceDrawsPerDraw);
    // At least the first level reaches the leaf at all 1000 placements.
    EXPECT_GT(draws.size(), 1000u);
    // These calls must also return on the looped graph; the test fails by hanging if they do not.
    radial->computeBounds();
    radial->prepare(context);
    // The Ref cycle through sources would otherwise keep the radial alive.
    radial->releaseLinks(); // breaks the reference loop
}

TEST_F(RepeatersTest, PathTransformerTurnsByHalfTheTangentAngle) {
    Ref<PathTransformer> transformer(new PathTransformer);
    transformer->setGridSize(1, 1);
    transformer->pathA = line({3, 0}, {13, 0}); // horizontal: no turn
    transformer->pathB = line({0, 2}, {0, 12}); // straight down: pi/4, half of pi/2
    // The path lengths are measured here, before update needs them.
    transformer->measurePaths();
    transformer->update(0);
    ASSERT_EQ(transformer->instances.size(), 1u);
    // The horizontal path A adds no turn, while the vertical path B turns by pi / 4, half of its
    // tangent angle.
    expectNear(transformer->instances[0], placement(3, 0, 0) * placement(0, 2, pi / 4), 1e-5f);

    transformer->setGridSize(2, 2); // columns at fractions 0 and 1/2 of path A, rows of path B
    transformer->update(0);
    // Index row * 2 + column = 3 is the last cell, at x = 3 + 5 on A and y = 2 + 5 on B.
    expectNear(transformer->instances[1 * 2 + 1], placement(8, 0, 0) * placement(0, 7, pi / 4), 1e-4f);
}

TEST_F(RepeatersTest, MultiTransformerChainsStagesAndStaggersCopies) {
    Ref<MultiTransformer> multi(new MultiTransformer);
    multi->stageCount = 1;
    multi->stagePaths[0] = line({0, 0}, {10, 0});
    multi->stageEnvelopes[0] = test::linear({{0, 0}, {100, 100}}); // value = time
    // The number of copies comes from sizing instances by hand, and update only moves the existing
    // ones.
    multi->instances.assign(2, Mat3::identity());
    multi->update(12);
    // At time 12, copy 0 sits at x = 2 and copy 1 at x = 3 on the 10-long path.
    expectNear(multi->instances[0], Mat3::translation(2, 0), 1e-4f);
    expectNear(multi->instances[1], Mat3::translation(3, 0), 1e-4f);

    multi->stageCount = 2; // the second stage moves within the first's frame
    multi->stagePaths[1] = line({0, 0}, {0, 10});
    multi->stageEnvelopes[1] = test::constant(4);
    multi->update(12);
    // The second stage's own placement, 4 down a vertical path and turned pi / 2, is composed
    // after the first stage's translation.
    expectNear(multi->instances[0], Mat3::translation(2, 0) * placement(0, 4, pi / 2), 1e-4f);

    multi->stagePaths[1] = line({5, 5}, {5, 5}); // no length: the stage stays at its start
    multi->update(12);
    // Only finiteness is checked for the zero-length path.
    EXPECT_FALSE(std::isnan(multi->instances[0].m[0][2]));
}

TEST_F(RepeatersTest, DrawTransformerLaysOutCartesianAndPolar) {
    Ref<DrawTransformer> transformer(new DrawTransformer);
    transformer->setGridSize(3, 1);
    transformer->extent = {2, 1};
    transformer->update(0);
    // The columns start at -1 and step by 2/3, then are scaled by extent.x = 2 to give -2, -2/3
    // and 2/3, while y is -1 times extent.y.
    const float xs[] = {-1, -1.0f / 3, 1.0f / 3};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(transformer->instances[j].m[0][2], xs[j] * 2, 1e-5f) << j;
        EXPECT_NEAR(transformer->instances[j].m[1][2], -1, 1e-5f) << j;
    }

    transformer->polar = true;
    transformer->extent = {1, 1};
    transformer->setGridSize(2, 1);
    transformer->envelopes[DrawTransformer::X] = rampEnvelope(1, 1);
    transformer->envelopes[DrawTransformer::Y] = rampEnvelope(0, 1);
    transformer->update(0);
    EXPECT_NEAR(transformer->instances[1].m[0][2], 0, 1e-5f); // u' = 0.5: angle pi/2, radius 1
    EXPECT_NEAR(transformer->instances[1].m[1][2], 1, 1e-5f);

    auto copy = transformer->clone().cast<DrawTransformer>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->extent, transformer->extent);
    EXPECT_TRUE(copy->polar); // a clone draws what its original draws
    // The envelopes are copied, not shared, yet they evaluate alike.
    EXPECT_NE(copy->envelopes[0].get(), transformer->envelopes[0].get());
    EXPECT_EQ(copy->envelopes[1]->evaluate(0.5), transformer->envelopes[1]->evaluate(0.5));
}

TEST_F(RepeatersTest, TransformerBoundsMapTwoCornersOfEverySource) {
    std::vector<Recorder::Draw> draws;
    Ref<DrawTransformer> transformer(new DrawTransformer);
    transformer->setGridSize(2, 1);
    transformer->sources = {Ref<Drawable>(new Recorder("r", &draws))};
    transformer->update(0); // x at -1 and 0, y at -1
    transformer->computeBounds();
    // The source box (-1, -2)-(3, 4) moved by (-1, -1) gives (-2, -3)-(2, 3), and moved by (0, -1)
    // gives (-1, -3)-(3, 3); their union is (-2, -3)-(3, 3).
    EXPECT_EQ(transformer->localBounds(), math::Box2({-2, -3}, {3, 3}));
}

TEST_F(RepeatersTest, ClonesKeepLayoutAndShareSources) {
    auto shape = test::shape("s");
    Ref<RadialClone> radial(new RadialClone);
    radial->count = 5;
    radial->radius = 3;
    radial->startAngle = 1;
    radial->sources = {shape};
    radial->computeBounds();
    auto copy = radial->clone().cast<RadialClone>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->count, 5u);
    EXPECT_EQ(copy->startAngle, 1);
    EXPECT_EQ(copy->instances.size(), 5u);
    ASSERT_EQ(copy->sources.size(), 1u);
    // A radial clone's copy points at the same source node, not at a copy of it.
    EXPECT_EQ(copy->sources[0].get(), shape.get());

    // A transformer's clone draws its own cloned children, hidden.
    Ref<MultiTransformer> multi(new MultiTransformer);
    multi->appendChild(test::shape("child"));
    auto multiCopy = multi->clone().cast<MultiTransformer>();
    ASSERT_EQ(multiCopy->sources.size(), 1u);
    // The copy's source is its own cloned child, and that child is neither visible nor listed.
    EXPECT_EQ(multiCopy->sources[0].get(), multiCopy->firstChild());
    EXPECT_FALSE(multiCopy->firstChild()->hasFlag(Node::Visible | Node::Listed));
}

// root -> [shape, clone, radial, path clone, grid, three transformers]
Ref<Renderer> sceneOfEveryRepeater() {
    auto root = test::group("root");
    auto shape = test::shape("shape");
    root->appendChild(shape);
    auto track = lineModel({0, 0}, {10, 0});
    // The track is placed in the tree so the path clone's link to it can be written and resolved
    // within the same scene.
    root->appendChild(track);
    Ref<Clone> clone(new Clone);
    clone->setName("clone");
    clone->source = shape;
    root->appendChild(clone);
    Ref<RadialClone> radial(new RadialClone);
    radial->setName("radial");
    radial->count = 6;
    radial->radius = 40;
    // The radial draws both the shape and the clone, so links cross between siblings.
    radial->sources = {shape, clone};
    Ref<RadialCloneController> rc(new RadialCloneController);
    rc->radius = test::constant(12);
    radial->addController(rc);
    root->appendChild(radial);
    Ref<PathClone> pathClone(new PathClone);
    pathClone->setName("path clone");
    pathClone->pathModel = track;
    pathClone->scaleEnvelope = test::constant(2);
    pathClone->count = 3;
    pathClone->offset = 1.5;
    pathClone->wrapMode = PathClone::Repeat;
    pathClone->sources = {shape};
    Ref<PathCloneController> pc(new PathCloneController);
    pc->spacing = test::constant(2);
    pathClone->addController(pc);
    root->appendChild(pathClone);
    Ref<GridClone> grid(new GridClone);
    grid->setName("grid");
    grid->columns = 4;
    grid->rows = 2;
    grid->cellSpacing = {3, 5};
    // The grid repeats the radial, and dt later repeats the grid, nesting three repeater levels.
    grid->sources = {radial};
    Ref<GridCloneController> gc(new GridCloneController);
    gc->spacingY = test::constant(7);
    grid->addController(gc);
    root->appendChild(grid);
    Ref<PathTransformer> pt(new PathTransformer);
    pt->setName("pt");
    pt->setGridSize(2, 3);
    pt->pathA = line({0, 0}, {5, 5});
    pt->pathB = line({1, 0}, {1, 9});
    pt->measurePaths();
    // The null source slot must survive the round trip, as the check on pt->sources[1] shows.
    pt->sources = {shape, nullptr};
    root->appendChild(pt);
    Ref<MultiTransformer> mt(new MultiTransformer);
    mt->setName("mt");
    mt->stageCount = 2;
    mt->stagePaths[1] = line({0, 0}, {3, 4});
    mt->stageEnvelopes[1] = test::linear({{0, 0}, {1, 5}});
    // The copy count is again set by sizing instances directly.
    mt->instances.assign(3, Mat3::identity());
    mt->timeStep = 0.25;
    mt->sources = {shape};
    root->appendChild(mt);
    Ref<DrawTransformer> dt(new DrawTransformer);
    dt->setName("dt");
    dt->setGridSize(4, 4);
    dt->polar = true;
    dt->extent = {30, 0.5f};
    dt->sources = {grid};
    root->appendChild(dt);
    Ref<Renderer> renderer(new Renderer);
    renderer->setName("repeaters");
    renderer->setRoot(root);
    return renderer;
}

// Reports both sizes and up to 40 characters before the first differing index.
std::string firstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + " after \"" + a.substr(i < 40 ? 0 : i - 40, 40) + "\"";
}

// Only the siblings from head onwards are searched; children are not visited.
Node* find(Node* head, const std::string& name) {
    for (Node* n = head; n; n = n->nextSibling())
        if (n->name() == name) return n;
    return nullptr;
}

TEST_F(RepeatersTest, EveryRepeaterRoundTripsByteForByte) {
    std::string bytes;
    auto scene = sceneOfEveryRepeater();
    auto back = test::roundTrip(*scene, &bytes).cast<Renderer>();
    scene->releaseTree(); // sources point across the tree: release the links, as the system does
    ASSERT_TRUE(back);
    core::PointerSet seen;
    // This walks the read tree, with seen collecting the nodes visited.
    ASSERT_TRUE(back->checkTree(seen));
    Node* children = back->root()->firstChild();
    auto* radial = dynamic_cast<RadialClone*>(find(children, "radial"));
    ASSERT_TRUE(radial);
    EXPECT_EQ(radial->count, 6u);
    EXPECT_EQ(radial->instances.size(), 6u); // rebuilt after reading
    ASSERT_EQ(radial->sources.size(), 2u);
    EXPECT_EQ(radial->sources[1].get(), find(children, "clone"));
    auto* pathClone = dynamic_cast<PathClone*>(find(children, "path clone"));
    ASSERT_TRUE(pathClone);
    EXPECT_EQ(pathClone->pathModel.get(), find(children, "track"));
    EXPECT_EQ(pathClone->offset, 1.5);
    // Read-back path clones are marked dirty, so their placements are laid out again before use.
    EXPECT_TRUE(pathClone->dirty);
    auto* pt = dynamic_cast<PathTransformer*>(find(children, "pt"));
    ASSERT_TRUE(pt);
    EXPECT_NEAR(pt->lengthB, 9, 1e-4); // measured again
    ASSERT_EQ(pt->sources.size(), 2u);
    EXPECT_FALSE(pt->sources[1]);
    auto* dt = dynamic_cast<DrawTransformer*>(find(children, "dt"));
    ASSERT_TRUE(dt);
    EXPECT_TRUE(dt->polar);
    EXPECT_EQ(dt->instances.size(), 16u);

    std::ostringstream again;
    core::Factory::instance().beginWrite();
    core::Factory::instance().writeToStream(again, back.get());
    // Writing the read tree must give the very same bytes, which shows every field and link
    // survived.
    EXPECT_TRUE(again.str() == bytes) << firstDifference(again.str(), bytes);
    back->releaseTree();
}

TEST_F(RepeatersTest, EveryTruncationFailsWithoutLeaks) {
    std::string bytes;
    {
        auto scene = sceneOfEveryRepeater();
        auto back = test::roundTrip(*scene, &bytes).cast<Renderer>();
        back->releaseTree();
        scene->releaseTree();
    }
    const uint64_t before = core::Object::liveCount();
    auto& factory = core::Factory::instance();
    // Every third prefix is tried; each is strictly shorter than the full stream, so every read
    // must fail.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        std::istringstream in(bytes.substr(0, n));
        // The linker is cleared before and after each read so unresolved links from one attempt
        // cannot reach the next.
        factory.clearLinker();
        core::Object* object = nullptr;
        try {
            object = factory.readFromStream(in);
        } catch (const std::exception&) {
        }
        // Failure may come as an exception or as a null result, and both are accepted.
        EXPECT_FALSE(object) << n;
        factory.clearLinker();
    }
    // Matching the earlier count shows that objects half-built by the failed reads were freed.
    EXPECT_EQ(core::Object::liveCount(), before);
}

// Counts and sizes past the limits are refused when read, with a log line.
TEST_F(RepeatersTest, HugeCountsFailTheRead) {
    auto refused = [&](const Node& node) {
        std::string bytes;
        std::ostringstream out;
        core::Factory::instance().beginWrite();
        core::Factory::instance().writeToStream(out, &node);
        std::istringstream in(out.str());
        core::Factory::instance().clearLinker();
        // Writing succeeds while reading throws, so the limits apply to input data.
        EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException) << node.name();
        core::Factory::instance().clearLinker();
    };
    Ref<RadialClone> radial(new RadialClone);
    radial->setName("many");
    // The expected log line below shows this count as 1000001.
    radial->count = maxPlacements + 1;
    refused(*radial);
    Ref<PathClone> pathClone(new PathClone);
    pathClone->pathModel = lineModel({0, 0}, {1, 0});
    pathClone->count = UINT64_MAX;
    refused(*pathClone);
    Ref<GridClone> grid(new GridClone);
    // 70000 * 70000 = 4.9e9 cells.
    grid->columns = 70000;
    grid->rows = 70000;
    refused(*grid);
    Ref<DrawTransformer> dt(new DrawTransformer);
    // This gives 4e6 cells.
    dt->gridSize = {2000, 2000};
    refused(*dt);
    Ref<MultiTransformer> mt(new MultiTransformer);
    mt->stageCount = 9;
    refused(*mt);
    const std::string log = logText();
    EXPECT_NE(log.find("radial clone count 1000001 of \"many\" is above the limit"), std::string::npos) << log;
    EXPECT_NE(log.find("grid clone cell count"), std::string::npos);
    EXPECT_NE(log.find("multi transformer stage count 9"), std::string::npos);
}

TEST_F(RepeatersTest, SourceLoopsAreFound) {
    auto objects = [](std::initializer_list<Ref<Node>> nodes) {
        std::vector<Ref<core::Object>> list(nodes.begin(), nodes.end());
        return list;
    };
    // A clone naming itself.
    Ref<Clone> self(new Clone);
    self->setName("self");
    self->source = self;
    EXPECT_FALSE(checkSourceCycles(objects({self})));
    EXPECT_NE(logText().find("node \"self\" draws itself"), std::string::npos);
    self->releaseLinks();

    // Two clones naming each other.
    Ref<Clone> a(new Clone), b(new Clone);
    Ref<RadialClone> radial(new RadialClone);
    a->source = radial;
    radial->sources = {b};
    // This closes a three-node loop, a to radial to b and back to a, across two repeater kinds.
    b->source = a;
    EXPECT_FALSE(checkSourceCycles(objects({a, b, radial})));
    b->source.reset();
    // Removing one link breaks the loop, and the check passes.
    EXPECT_TRUE(checkSourceCycles(objects({a, b, radial})));

    // A clone naming an ancestor that draws its children.
    Ref<DrawableGroup> top(new DrawableGroup);
    Ref<GridClone> inner(new GridClone);
    // The grid draws its own ancestor, whose children include the grid, so the loop runs through
    // child drawing.
    inner->sources = {top};
    top->appendChild(inner);
    EXPECT_FALSE(checkSourceCycles(objects({top, inner})));
    inner->releaseLinks();

    // Sharing a source is no loop.
    auto shape = test::shape("shared");
    Ref<Clone> c1(new Clone), c2(new Clone);
    c1->source = shape;
    c2->source = shape;
    Ref<GridClone> both(new GridClone);
    both->sources = {c1, c2};
    // Two clones sharing one shape form a diamond, not a cycle.
    EXPECT_TRUE(checkSourceCycles(objects({both, c1, c2, shape})));
}

} // namespace
} // namespace tyx::svg
