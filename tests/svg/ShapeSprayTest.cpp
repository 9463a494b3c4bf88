/*
 * Tests for the ShapeSpray particle emitter and its controller. They cover where particles start
 * along the emitter outline and which way they head, fractional emit counts, ageing in fixed
 * steps, the exhausted pool, placement from a path model, drawing every source at every particle,
 * cloning, and stream round trips. The helpers build a square outline and a spray whose pool is
 * set up before any update. particles() walks the active list through next, which the first test
 * shows is newest first. The stream tests open a log file per test so that failure messages can be
 * searched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SimulationFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/simulation/ShapeSpray.h"
#include "svg/simulation/ShapeSprayController.h"
#include "vg/Context.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Vec2;

// The first point gets MoveTo and every later one LineTo; coordinates interleave x and y. The
// square's five points give five commands and ten floats.
Ref<vg::Path> polyline(std::initializer_list<Vec2> points) {
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
    for (Vec2 p : points) {
        commands.push_back(commands.empty() ? vg::Path::MoveTo : vg::Path::LineTo);
        coordinates.push_back(p.x);
        coordinates.push_back(p.y);
    }
    Ref<vg::Path> path(new vg::Path);
    EXPECT_TRUE(path->setData(commands, coordinates));
    return path;
}

// Four lines of length 4 round the origin, starting at a corner.
Ref<vg::Path> square() { return polyline({{-2, -2}, {2, -2}, {2, 2}, {-2, 2}, {-2, -2}}); }

// The pool is set up only after the outline is assigned, and the test expects setUpPool to
// succeed.
Ref<ShapeSpray> spray() {
    Ref<ShapeSpray> s(new ShapeSpray);
    s->setName("spray");
    s->emitterPath = square();
    EXPECT_TRUE(s->setUpPool());
    return s;
}

std::vector<const ShapeSpray::SprayParticle*> particles(const ShapeSpray& s) {
    std::vector<const ShapeSpray::SprayParticle*> list;
    for (const auto* p = s.activeParticles(); p; p = p->next)
        list.push_back(p);
    return list;
}

// The outline is 16 long, so four particles land at distances 0, 4, 8 and 12, which are the four
// corners. Each heads for the origin: the corner (-2, 2) gets direction (2, -2) / sqrt(8), about
// (0.707, -0.707).
TEST(ShapeSpray, EmitsAtTheCornersTowardsTheEmitterPoint) {
    auto s = spray();
    s->particleSpeed = 3;
    s->particleDecay = 1;
    s->emitCount = 4;
    s->update(0);
    // The update uses up the count it was given.
    EXPECT_EQ(s->emitCount, 0);
    const auto list = particles(*s);
    ASSERT_EQ(list.size(), 4u);
    const Vec2 corners[] = {{-2, 2}, {2, 2}, {2, -2}, {-2, -2}}; // newest first: distances 12, 8, 4, 0
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(list[i]->position.x, corners[i].x, 1e-5) << i;
        EXPECT_NEAR(list[i]->position.y, corners[i].y, 1e-5) << i;
        EXPECT_NEAR(list[i]->direction.x, -corners[i].x / std::sqrt(8.0f), 1e-5) << i;
        EXPECT_NEAR(list[i]->direction.y, -corners[i].y / std::sqrt(8.0f), 1e-5) << i;
        EXPECT_EQ(list[i]->speed, 3);
        EXPECT_EQ(list[i]->life, 1);
    }
}

TEST(ShapeSpray, RotationTurnsTheOutlineAndScaleGrowsIt) {
    auto s = spray();
    s->emitterRotation = float(M_PI / 2);
    s->emitterScale = 2;
    s->emitterPosition = {100, 50};
    s->emitCount = 1;
    s->update(0);
    const auto list = particles(*s);
    ASSERT_EQ(list.size(), 1u);
    // (-2, -2) turned by 90 degrees and doubled: (4, -4), then moved.
    EXPECT_NEAR(list[0]->position.x, 104, 1e-4);
    EXPECT_NEAR(list[0]->position.y, 46, 1e-4);
    // R x (-R q): towards the emitter point (-4, 4), turned once more.
    const float d = 1 / std::sqrt(2.0f);
    EXPECT_NEAR(list[0]->direction.x, -d, 1e-5);
    EXPECT_NEAR(list[0]->direction.y, -d, 1e-5);
}

// For 2.5, the first update emits 3 and keeps -0.5. The next has 2.5 - 0.5 = 2, emits 2 and keeps
// nothing, and the cycle repeats.
TEST(ShapeSpray, FractionalCountsCarryTheirRemainder) {
    const struct {
        const char* what;
        float emitCount;
        int expected[4];
    } cases[] = {
        {"2.5 alternates 3 and 2", 2.5f, {3, 2, 3, 2}},
        {"0.2 never emits: the remainder does not add up", 0.2f, {0, 0, 0, 0}},
        {"0.5 rounds away from zero, then keeps -0.5", 0.5f, {1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        auto s = spray();
        s->particleDecay = 1;
        // The controller's constant envelope sets emitCount again at every update, so each step
        // starts from the same count.
        Ref<ShapeSprayController> controller(new ShapeSprayController);
        controller->emitCount = test::constant(c.emitCount);
        s->addController(controller);
        size_t before = 0;
        for (int i = 0; i < 4; ++i) {
            s->update(i / 60.0);
            // With decay 1, nothing dies within these four 1/60 steps, so the rise in liveCount
            // equals the number emitted by that update.
            const size_t now = s->liveCount();
            EXPECT_EQ(int(now - before), c.expected[i]) << c.what << " update " << i;
            before = now;
        }
    }
}

// Decay 2 takes 2/60 of life per 1/60 step, so a life of 2 runs out after about 60 steps. Speed 10
// moves a particle 10/60 per step.
TEST(ShapeSpray, ParticlesMoveSlowAndDieWithinASecond) {
    auto s = spray();
    s->particleDecay = 2;
    s->particleSpeed = 10;
    s->emitCount = 1;
    s->update(0);
    const Vec2 start = s->activeParticles()->position;
    const Vec2 direction = s->activeParticles()->direction;
    s->update(1.0 / 60);
    const Vec2 moved = s->activeParticles()->position - start;
    EXPECT_NEAR(moved.x, direction.x * 10 / 60, 1e-5);
    EXPECT_NEAR(moved.y, direction.y * 10 / 60, 1e-5);
    EXPECT_NEAR(s->activeParticles()->life, 2 - 2.0 / 60, 1e-5);
    int updates = 1;
    // The time grows by 1/60 on each pass, so every update is one step. The cap of 100 stops the
    // loop if a particle never dies.
    while (s->liveCount() > 0 && updates < 100)
        s->update(++updates / 60.0);
    EXPECT_GE(updates, 60);
    EXPECT_LE(updates, 62);
}

// Particles survive the update that emits them and are freed on the next one.
TEST(ShapeSpray, ZeroDecayFreesAtTheNextUpdate) {
    auto s = spray();
    s->emitCount = 3;
    s->update(0);
    EXPECT_EQ(s->liveCount(), 3u);
    s->update(1.0 / 60);
    EXPECT_EQ(s->liveCount(), 0u);
}

TEST(ShapeSpray, ATimeJumpAgesByOneSixtiethOnly) {
    auto s = spray();
    s->particleDecay = 1;
    s->particleSpeed = 6;
    s->emitCount = 1;
    s->update(0);
    const Vec2 start = s->activeParticles()->position;
    // A ten-second jump is aged as a single 1/60 step: life 1 - 1/60, and distance 6 / 60 = 0.1.
    s->update(10);
    EXPECT_NEAR(s->activeParticles()->life, 1 - 1.0 / 60, 1e-6);
    EXPECT_NEAR((s->activeParticles()->position - start).length(), 0.1, 1e-5);
}

TEST(ShapeSpray, ExhaustedPoolEmitsNoMoreUntilParticlesDie) {
    auto s = spray();
    s->particleDecay = 1;
    // 5000 exceeds the pool, so emission stops at poolSize and the free list is empty.
    s->emitCount = 5000;
    s->update(0);
    EXPECT_EQ(s->liveCount(), ShapeSpray::poolSize);
    EXPECT_FALSE(s->freeParticles());
    s->emitCount = 10;
    // Every particle still has about 1 - 1/60 of its life, so no slot frees up and the ten asked
    // for are not emitted.
    s->update(1.0 / 60);
    EXPECT_EQ(s->liveCount(), ShapeSpray::poolSize);
    s->particleDecay = 0;
    for (auto* p = s->activeParticles(); p; p = p->next)
        p->life = 0;
    s->emitCount = 10;
    s->update(2.0 / 60); // all die first, then ten are emitted
    EXPECT_EQ(s->liveCount(), 10u);
}

TEST(ShapeSpray, HostileCountsAreBounded) {
    // NaN, infinity, a count too large for the pool, and a negative count.
    const float counts[] = {std::nanf(""), std::numeric_limits<float>::infinity(), 3e9f, -5};
    for (float count : counts) {
        auto s = spray();
        s->particleDecay = 1;
        s->emitCount = count;
        s->update(0);
        EXPECT_LE(s->liveCount(), ShapeSpray::poolSize) << count;
        EXPECT_TRUE(std::isfinite(s->emitRemainder)) << count;
    }
}

TEST(ShapeSpray, EmitterTravelsAlongThePathModelsLocalPath) {
    auto s = spray();
    Ref<Model> model(new Model);
    model->setPath(polyline({{0, 0}, {100, 0}}));
    model->transform().flags = NodeTransform::HasTranslation;
    model->transform().translation = {10, 20};
    model->transform().pivot = {0, 0};
    // The model is updated before the spray reads it, so its transform already includes the (10,
    // 20) translation.
    model->update(0);
    s->pathModel = model;
    s->pathPosition = 25;
    s->update(0);
    // Path position 25 on the line from (0, 0) to (100, 0) gives (25, 0), and the model's
    // translation moves it to (35, 20).
    EXPECT_NEAR(s->emitterPosition.x, 35, 1e-4);
    EXPECT_NEAR(s->emitterPosition.y, 20, 1e-4);
}

TEST(ShapeSpray, DrawsEverySourceAtEveryParticle) {
    Ref<Group> root = test::group("root");
    auto s = spray();
    Ref<Model> model(new Model);
    model->setPath(polyline({{0, 0}, {100, 0}}));
    s->pathModel = model;
    Ref<test::RecordingShape> a(new test::RecordingShape), b(new test::RecordingShape);
    b->transform().flags = NodeTransform::HasTranslation;
    b->transform().translation = {1, 2};
    b->updateMatrices();
    s->sources = {a, b};
    // The draw scale is particleSize times emitterScale, 3 × 2 = 6, so b's (1, 2) offset becomes
    // (6, 12).
    s->emitterScale = 2;
    s->particleSize = 3;
    s->particleDecay = 1;
    s->emitCount = 2;
    s->update(0);
    s->transform().flags = NodeTransform::HasTranslation;
    s->transform().translation = {100, 0};
    s->updateMatrices();
    vg::Context context;
    s->draw(context, math::Mat3::identity(), s->transform());
    ASSERT_EQ(a->drawn.size(), 2u);
    ASSERT_EQ(b->drawn.size(), 2u);
    const ShapeSpray::SprayParticle* p = s->activeParticles();
    // W x (P x L): scale 3 x 2 about the particle, then the spray's translation.
    const Vec2 origin = b->drawn[0].transformPoint({0, 0});
    EXPECT_NEAR(origin.x, 100 + p->position.x + 6 * 1, 1e-4);
    EXPECT_NEAR(origin.y, p->position.y + 6 * 2, 1e-4);
    EXPECT_NEAR(a->drawn[0].m[0][0], 6, 1e-5);

    s->pathModel.reset(); // nothing to draw without a path model
    s->draw(context, math::Mat3::identity(), s->transform());
    EXPECT_EQ(a->drawn.size(), 2u);
    s->pathModel = model;
    s->sources.push_back(s); // drawn inside itself: skipped, not recursed
    s->draw(context, math::Mat3::identity(), s->transform());
    EXPECT_EQ(a->drawn.size(), 4u);
    // Drops the self-reference pushed above before the spray goes out of scope.
    s->sources.clear();
}

// The clone gets its own copy of the outline and none of the live particles. It keeps the
// settings, including emitCount 7, which was set after the update. Of the two children, only the
// drawable shape becomes a source; the group does not.
TEST(ShapeSpray, CloneOwnsItsOutlineAndTakesDrawableChildrenAsSources) {
    auto s = spray();
    s->particleSpeed = 4;
    s->emitCount = 2;
    s->pathPosition = 30;
    s->spareFlag = true;
    s->appendChild(test::shape("child"));
    s->appendChild(test::group("not drawable"));
    s->particleDecay = 1;
    s->update(0);
    s->emitCount = 7;
    auto copy = s->clone().cast<ShapeSpray>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->emitterPath.get(), s->emitterPath.get());
    EXPECT_EQ(copy->emitterPath->coordinates(), s->emitterPath->coordinates());
    EXPECT_EQ(copy->liveCount(), 0u);
    EXPECT_EQ(copy->emitCount, 7);
    EXPECT_EQ(copy->pathPosition, 30);
    EXPECT_TRUE(copy->spareFlag);
    ASSERT_EQ(copy->sources.size(), 1u);
    EXPECT_EQ(copy->sources[0].get(), copy->firstChild());
    EXPECT_EQ(copy->sources[0]->localBounds(), math::Box2({-2, -2}, {2, 2})); // computed: it had no area
}

// All eight spray properties are set from their envelopes. Applying the controller to a node that
// is not a spray changes nothing.
TEST(ShapeSprayController, DrivesTheSprayAndNothingElse) {
    Ref<ShapeSprayController> c(new ShapeSprayController);
    c->particleSpeed = test::constant(1);
    c->particleDecay = test::constant(2);
    c->emitCount = test::constant(3);
    c->particleSize = test::constant(4);
    c->sizeDecay = test::constant(5);
    c->pathPosition = test::constant(6.25);
    c->emitterScale = test::constant(7);
    c->emitterRotation = test::constant(8);
    ShapeSpray s;
    c->apply(s, 0);
    EXPECT_EQ(s.particleSpeed, 1);
    EXPECT_EQ(s.particleDecay, 2);
    EXPECT_EQ(s.emitCount, 3);
    EXPECT_EQ(s.particleSize, 4);
    EXPECT_EQ(s.sizeDecay, 5);
    EXPECT_EQ(s.pathPosition, 6.25);
    EXPECT_EQ(s.emitterScale, 7);
    EXPECT_EQ(s.emitterRotation, 8);
    auto other = test::shape("other");
    c->apply(*other, 0); // no effect, no crash

    auto copy = c->clone().cast<ShapeSprayController>();
    ASSERT_TRUE(copy && copy->emitterRotation);
    EXPECT_NE(copy->emitterRotation.get(), c->emitterRotation.get());

    auto back = test::roundTrip(*c).cast<ShapeSprayController>();
    ASSERT_TRUE(back && back->pathPosition);
    EXPECT_EQ(back->pathPosition->evaluate(0), 6.25);

    ShapeSprayController empty;
    // A controller with no envelopes can be written, but reading it back throws a
    // FactoryException.
    std::istringstream in(test::objectBytes(empty));
    core::Factory::instance().clearLinker();
    EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException);
    core::Factory::instance().clearLinker();
}

// The log is opened at a file in a fresh temp dir for each test and closed afterwards, so logText
// holds only this test's lines.
class ShapeSprayStreamTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

// Each property gets a distinct value, so a field read into the wrong place shows up. The model is
// both the path model, a source and a child of the root, so the stream has to carry shared
// references.
Ref<Renderer> sprayScene() {
    Ref<Renderer> renderer(new Renderer);
    auto root = test::group("root");
    auto s = spray();
    Ref<Model> model(new Model);
    model->setPath(polyline({{0, 0}, {100, 0}}));
    auto source = test::shape("source");
    s->setGeometryScale(2);
    s->particleSpeed = 1, s->particleDecay = 2, s->emitCount = 3, s->particleSize = 4, s->sizeDecay = 5;
    s->emitterScale = 6, s->emitterRotation = 7, s->spareFlag = true;
    s->pathModel = model;
    s->sources = {source, model};
    Ref<ShapeSprayController> c(new ShapeSprayController);
    c->sizeDecay = test::constant(1);
    s->addController(c);
    root->appendChild(s);
    root->appendChild(model);
    root->appendChild(source);
    renderer->setRoot(root);
    return renderer;
}

TEST_F(ShapeSprayStreamTest, RoundTripsByteForByte) {
    auto renderer = sprayScene();
    std::string bytes;
    auto back = test::roundTrip(*renderer, &bytes).cast<Renderer>();
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->prepare());
    // Writing the object read back must give exactly the bytes first written.
    EXPECT_EQ(test::objectBytes(*back), bytes);
    auto* s = dynamic_cast<ShapeSpray*>(back->root()->firstChild());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sources.size(), 2u);
    EXPECT_TRUE(s->pathModel && s->emitterPath);
    EXPECT_EQ(s->emitterRotation, 7);
    EXPECT_TRUE(s->spareFlag);
    EXPECT_EQ(s->geometryScale(), 2);
    EXPECT_TRUE(s->freeParticles()); // the pool is set up by reading
    back->releaseTree();
    renderer->releaseTree();
}

// Every even-length prefix of the record must fail to read, either by returning null or by
// throwing a runtime_error. It must also leave Object::liveCount where it was, so a partial read
// leaks no objects. The scene is released and reset before the baseline count is taken, so its own
// objects are not counted.
TEST_F(ShapeSprayStreamTest, EveryTruncationFailsWithoutLeaks) {
    auto renderer = sprayScene();
    const std::string bytes = test::objectBytes(*renderer);
    renderer->releaseTree();
    renderer.reset();
    auto& factory = core::Factory::instance();
    const uint64_t before = core::Object::liveCount();
    for (size_t n = 0; n < bytes.size(); n += 2) {
        std::istringstream in(bytes.substr(0, n));
        factory.clearLinker();
        try {
            EXPECT_FALSE(factory.readFromStream(in)) << n;
        } catch (const std::runtime_error&) {
        }
        factory.clearLinker();
        ASSERT_EQ(core::Object::liveCount(), before) << n;
    }
}

TEST_F(ShapeSprayStreamTest, WritingWithoutPathModelFailsWithALogLine) {
    auto s = spray();
    // Writing a spray that has no path model throws, and the log line names the spray.
    EXPECT_THROW(test::objectBytes(*s), core::FactoryException);
    EXPECT_NE(logText().find("SVG: shape spray \"spray\" without a path model cannot be written"), std::string::npos)
        << logText();
}

} // namespace
} // namespace tyx::svg
