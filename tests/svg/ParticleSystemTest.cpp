/*
 * Tests the particle simulation from end to end: emission accounting, the step's move, damping and
 * recycling, emitter shapes, forces and colliders in a node's frame, determinism, non-finite
 * input, drawing, linking, cloning and stream round-trips under pool limits. Scene builds a root
 * group holding one system and one recording drawable, and its run call updates the tree before it
 * steps the system, so each emitter's time and world matrix are current when it spawns. Frame
 * places a node and computes the same map in doubles for the expectations. ParticleStreamTest
 * opens a fresh log per test so that messages can be searched afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "SimulationFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/simulation/BoxCollider.h"
#include "svg/simulation/BoxEmitter.h"
#include "svg/simulation/BoxForce.h"
#include "svg/simulation/CircleCollider.h"
#include "svg/simulation/CircleEmitter.h"
#include "svg/simulation/CircleForce.h"
#include "svg/simulation/GravityForce.h"
#include "svg/simulation/LineEmitter.h"
#include "svg/simulation/ParticleSystem.h"
#include "svg/simulation/PathEmitter.h"
#include "svg/simulation/PointEmitter.h"
#include "vg/Context.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Vec2;
using test::RecordingShape;

// A root group holding a particle system and the drawable its emitters use.
struct Scene {
    // setMaxParticles reports refusal with false (see PoolsShareOneBudget), so each scene checks
    // that its pool was granted.
    explicit Scene(uint64_t pool) {
        system->setName("system");
        EXPECT_TRUE(system->setMaxParticles(pool));
        root->appendChild(system);
        root->appendChild(dot);
    }
    // Particles refer to their emitters and systems to theirs: release the
    // links as a renderer does, so that the scene is freed.
    ~Scene() {
        Ref<Renderer> renderer(new Renderer);
        renderer->setRoot(root);
        renderer->releaseTree();
    }
    // The emitter joins the tree so that update reaches it, and joins the system's emitter list so
    // that step asks it to spawn; every emitter draws the shared recording dot.
    template <class E> Ref<E> addEmitter(float rate) {
        Ref<E> emitter(new E);
        emitter->particle = dot;
        emitter->rate = rate;
        root->appendChild(emitter);
        system->emitters().push_back(emitter);
        return emitter;
    }
    // One frame as the player runs it: the tree, then the step.
    void run(double time) {
        root->update(time);
        system->step();
    }
    // Counts the slots on the free list by following next; when it equals the pool size, every
    // particle that died has been returned.
    size_t freeCount() const {
        size_t n = 0;
        for (const Particle* p = system->freeList(); p; p = p->next)
            ++n;
        return n;
    }

    Ref<Group> root = test::group("root");
    Ref<ParticleSystem> system{new ParticleSystem};
    Ref<RecordingShape> dot{new RecordingShape};
};

// Placement of a node: translation, rotation and uniform scale, and the
// same map computed in doubles for the expectations.
struct Frame {
    // angle is in radians and scale is uniform; tx and ty are applied after the rotation and
    // scale.
    double tx, ty, angle, scale;
    void applyTo(Node& node) const {
        NodeTransform& t = node.transform();
        // All three flags are set so that the node's matrix uses every component written below.
        t.flags = NodeTransform::HasTranslation | NodeTransform::HasRotation | NodeTransform::HasScale;
        t.translation = {float(tx), float(ty)};
        t.rotation = float(angle);
        t.scale = {float(scale), float(scale)};
        // update(0) rebuilds the node's matrices, so spawn and apply already see the frame before
        // any Scene::run.
        node.update(0);
    }
    Vec2 point(double x, double y) const {
        const Vec2 v = vector(x, y);
        return {float(v.x + tx), float(v.y + ty)};
    }
    // Rotates by angle and scales, without translating; for the frame below, vector(0, 1) is about
    // (-0.959, 1.755), i.e. the local y axis with length 2.
    Vec2 vector(double x, double y) const {
        const double c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        return {float(c * x - s * y), float(s * x + c * y)};
    }
};
// Shared by every frame test: translation (100, 50), a turn of 0.5 radians and scale 2.
constexpr Frame frame{100, 50, 0.5, 2};

// Absolute tolerance of 1e-4 on each component; `what` names the failing case.
void expectNear(Vec2 actual, Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
}

TEST(ParticleSystem, EmitterAccumulatesAndKeepsTheFraction) {
    Scene scene(100);
    auto emitter = scene.addEmitter<LineEmitter>(10);
    scene.run(0); // the first update gives dt 0
    EXPECT_EQ(scene.system->liveCount(), 0u);
    EXPECT_EQ(emitter->pending(), 0);
    scene.run(0.25);
    // Rate 10 over dt 0.25 gives 2.5: two whole particles are emitted and 0.5 waits for the next
    // step.
    EXPECT_EQ(scene.system->liveCount(), 2u);
    EXPECT_DOUBLE_EQ(emitter->pending(), 0.5);
}

TEST(ParticleSystem, FullPoolKeepsPendingGrowing) {
    Scene scene(1);
    auto emitter = scene.addEmitter<PointEmitter>(10);
    // With shrink 0 the single particle keeps its size, so it holds the only slot for the whole
    // test.
    emitter->shrink = 0;
    scene.run(0);
    for (int i = 1; i <= 4; ++i) {
        scene.run(0.25 * i);
        EXPECT_EQ(scene.system->liveCount(), 1u);
        // Each step adds 2.5 but only the first spawn succeeds: i = 1 gives 1.5, i = 4 gives 9,
        // because a full pool leaves the rest pending.
        EXPECT_DOUBLE_EQ(emitter->pending(), 2.5 * i - 1) << i;
    }
}

TEST(ParticleSystem, ParticleBelowMinimumSizeIsRecycledInTheSameStep) {
    Scene scene(8);
    auto emitter = scene.addEmitter<PointEmitter>(10);
    emitter->shrink = 4; // size 1 - 0.25 x 4 = 0 < 0.01 at the first move
    scene.run(0);
    scene.run(0.25);
    EXPECT_EQ(scene.system->liveCount(), 0u);
    // Both particles spawned this step die in the same move, so all 8 slots are free again, yet
    // pending still drops by the two emitted.
    EXPECT_EQ(scene.freeCount(), 8u);
    EXPECT_DOUBLE_EQ(emitter->pending(), 0.5);
}

TEST(ParticleSystem, DampingPastOneReversesTheVelocity) {
    Scene scene(8);
    auto emitter = scene.addEmitter<LineEmitter>(4); // one particle per 0.25
    scene.system->setDamping(8);                     // c = 1 - 8 x 0.25 = -1
    scene.run(0);
    scene.run(0.25);
    ASSERT_EQ(scene.system->liveCount(), 1u);
    const Particle& p = *scene.system->liveList();
    // Spawned moving (0, 0.25): speed 1 x dt; moved by velocity x dt x speed.
    EXPECT_FLOAT_EQ(p.previousPosition.y, 0);
    // 0.0625 = 0.25 x 0.25: the move uses the velocity before damping, and damping then turns 0.25
    // into -0.25.
    EXPECT_FLOAT_EQ(p.position.y, 0.0625f);
    EXPECT_EQ(p.position.x, p.previousPosition.x);
    EXPECT_FLOAT_EQ(p.velocity.y, -0.25f);
    // The size and life expectations imply a default shrink of 0.1 and a default life of 32 per
    // unit time.
    EXPECT_FLOAT_EQ(p.size, 1 - 0.25f * 0.1f);
    EXPECT_FLOAT_EQ(p.life, 32 - 0.25f);
}

TEST(ParticleSystem, StepOfZeroLengthDoesNothing) {
    Scene scene(8);
    scene.addEmitter<CircleEmitter>(4);
    scene.run(0);
    scene.run(1);
    // Rate 4 over one second fills four slots of the pool of 8.
    ASSERT_EQ(scene.system->liveCount(), 4u);
    const Vec2 before = scene.system->liveList()->position;
    scene.run(0.5); // back in time: dt 0
    EXPECT_EQ(scene.system->dt(), 0);
    EXPECT_EQ(scene.system->liveCount(), 4u);
    EXPECT_EQ(scene.system->liveList()->position, before);
    scene.run(0.5); // same time again
    EXPECT_EQ(scene.system->liveList()->position, before);
}

TEST(ParticleSystem, EmitterShapesPlaceParticlesInTheirFrame) {
    Scene scene(64);
    auto line = scene.addEmitter<LineEmitter>(4);
    line->length = 10;
    frame.applyTo(*line);
    auto box = scene.addEmitter<BoxEmitter>(4);
    box->halfSize = {3, 5};
    frame.applyTo(*box);
    auto circle = scene.addEmitter<CircleEmitter>(4);
    circle->radius = 7;
    frame.applyTo(*circle);
    scene.run(0);
    // The tree update overwrote the frames' matrices with the same ones.
    scene.run(0.25);
    ASSERT_EQ(scene.system->liveCount(), 3u);
    // Newest first: circle, box, line. Map each back to its local frame.
    const math::Mat3 inverse = line->transform().worldMatrix.inverse(1e-20f);
    const Particle* p = scene.system->liveList();
    const Vec2 c = inverse.transformPoint(p->previousPosition);
    EXPECT_NEAR(c.length(), 7, 1e-3) << "circle particles start on the circle";
    p = p->next;
    const Vec2 b = inverse.transformPoint(p->previousPosition);
    EXPECT_LE(std::fabs(b.x), 3 + 1e-3);
    EXPECT_LE(std::fabs(b.y), 5 + 1e-3);
    p = p->next;
    const Vec2 l = inverse.transformPoint(p->previousPosition);
    EXPECT_NEAR(l.y, 0, 1e-3) << "line particles start on the segment";
    EXPECT_LE(std::fabs(l.x), 10 + 1e-3);
    // The line's velocity is its frame's y axis x speed x dt, not normalised.
    const Vec2 axis = frame.vector(0, 1);
    // 0.25 is speed 1 x dt, and 1 - 0.01 x 0.25 is one damping step at the coefficient this
    // expectation implies.
    expectNear(p->velocity, axis * (0.25f * float(1 - double(0.01f) * 0.25)), "line velocity");
}

TEST(ParticleSystem, PathEmitterStartsOnTheModelsPath) {
    Scene scene(16);
    auto emitter = scene.addEmitter<PathEmitter>(8);
    Ref<Model> model(new Model);
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo};
    const float coordinates[] = {0, 0, 100, 0};
    Ref<vg::Path> path(new vg::Path);
    ASSERT_TRUE(path->setData(commands, coordinates));
    model->setPath(path);
    model->transform().flags = NodeTransform::HasTranslation;
    model->transform().translation = {10, 20};
    scene.root->appendChild(model);
    emitter->model = model;
    scene.run(0);
    scene.run(0.5);
    // Rate 8 over dt 0.5 spawns four particles on the segment (0, 0)-(100, 0), which the model's
    // translation moves to x 10..110, y 20.
    ASSERT_EQ(scene.system->liveCount(), 4u);
    for (const Particle* p = scene.system->liveList(); p; p = p->next) {
        EXPECT_FLOAT_EQ(p->previousPosition.y, 20);
        EXPECT_GE(p->previousPosition.x, 10);
        EXPECT_LE(p->previousPosition.x, 110);
        EXPECT_NEAR(p->velocity.x, 0.5 * (1 - 0.01 * 0.5), 1e-6); // tangent x speed x dt, damped once
    }
    // Without a model: at the origin, not moving.
    emitter->model.reset();
    // The head of the live list is the newest particle, spawned at the origin this step with zero
    // velocity, so its position stays (0, 0).
    scene.run(1.0);
    EXPECT_EQ(scene.system->liveList()->position, Vec2(0, 0));
}

// Forces and colliders act on hand-made particles in the frame `frame`.
struct ActionCase {
    const char* what;
    Vec2 local;                     // particle position in the node's frame
    Vec2 velocity;                  // before
    Vec2 expectedLocalPosition;     // after, in the node's frame
    Vec2 expectedVelocityDirection; // after: velocity = before + frame(direction) (forces), or frame(direction)
                                    // (colliders)
    bool replacesVelocity;
};

// Places the node in `frame`, puts the particle at the frame image of c.local, and checks both
// outputs against that frame. The input velocity is given in world units and is not mapped.
template <class N> void checkAction(N& node, const ActionCase& c, double dt) {
    frame.applyTo(node);
    Particle p;
    p.position = frame.point(c.local.x, c.local.y);
    p.velocity = c.velocity;
    node.apply(dt, &p);
    expectNear(p.position, frame.point(c.expectedLocalPosition.x, c.expectedLocalPosition.y), c.what);
    const Vec2 change = frame.vector(c.expectedVelocityDirection.x, c.expectedVelocityDirection.y);
    expectNear(p.velocity, c.replacesVelocity ? change : c.velocity + change, c.what);
}

TEST(ParticleForces, ActInTheNodesFrame) {
    const double dt = 0.5;
    // k is strength x dt, here 2 x 0.5; the velocity change is a unit local direction mapped by
    // the frame, so it carries the frame's scale of 2.
    Ref<BoxForce> box(new BoxForce); // halfSize (32, 32), strength 2: k = 1
    box->strength = 2;
    const ActionCase boxCases[] = {
        {"larger x offset: pushed along local y towards y = 0", {10, 2}, {1, 1}, {10, 2}, {0, -1}, false},
        {"larger y offset: pushed along local x", {2, -10}, {0, 0}, {2, -10}, {-1, 0}, false},
        {"zero counts as positive", {0, 0}, {0, 0}, {0, 0}, {-1, 0}, false},
        {"outside the box: untouched", {40, 0}, {3, 3}, {40, 0}, {0, 0}, false},
    };
    // The box pushes along the axis of the smaller offset, towards zero on that axis, and a zero
    // offset counts as positive.
    for (const auto& c : boxCases)
        checkAction(*box, c, dt);

    Ref<CircleForce> circle(new CircleForce); // radius 32
    circle->strength = 2;
    const ActionCase circleCases[] = {
        {"inside: towards the centre", {3, 4}, {0, 0}, {3, 4}, {-0.6f, -0.8f}, false},
        {"outside: untouched", {30, 30}, {1, 0}, {30, 30}, {0, 0}, false},
    };
    // (3, 4) lies 5 from the centre, so the unit direction to the centre is (-0.6, -0.8); (30, 30)
    // lies beyond radius 32.
    for (const auto& c : circleCases)
        checkAction(*circle, c, dt);
}

TEST(ParticleForces, GravityFollowsTheFramesDirectionNotItsScale) {
    Ref<GravityForce> gravity(new GravityForce);
    gravity->strength = 4; // k = 2
    frame.applyTo(*gravity);
    Particle p;
    gravity->apply(0.5, &p);
    // Dividing by the frame's scale leaves a unit vector along the turned local y axis: gravity
    // takes its direction from the frame but not its length.
    const Vec2 down = frame.vector(0, 1) * (1 / float(frame.scale));
    // strength 4 x dt 0.5 = 2; a default-constructed particle is expected to start at rest.
    expectNear(p.velocity, down * 2, "gravity");
}

TEST(ParticleColliders, PushOutInTheNodesFrame) {
    const double dt = 0.5;
    Ref<CircleCollider> still(new CircleCollider);
    still->radius = 10; // strength 0
    // With strength 0 the collider leaves the position and zeroes the velocity.
    checkAction(*still, {"strength 0: stays, velocity zero", {3, 4}, {5, 5}, {3, 4}, {0, 0}, true}, dt);

    Ref<CircleCollider> circle(new CircleCollider);
    circle->radius = 10;
    circle->strength = 2; // a = -1
    // t = sqrt((5^2 + 0.1) / 10^2), about 0.501, so the particle moves about 0.499 outward along
    // (0.6, 0.8), to about (3.299, 4.399), and its velocity becomes that outward direction in the
    // frame.
    const double t = std::sqrt((25 + 0.1) / 100);
    const Vec2 n{-0.6f, -0.8f};
    const Vec2 moved = Vec2(3, 4) + n * float((1 - t) * -1);
    checkAction(*circle, {"inside: out along the centre line", {3, 4}, {5, 5}, moved, n * -1.0f, true}, dt);
    checkAction(*circle, {"outside: untouched", {9, 9}, {5, 5}, {9, 9}, {0, 0}, false}, dt);

    Ref<BoxCollider> box(new BoxCollider);
    box->halfSize = {10, 5};
    box->strength = 2;
    // tb = sqrt(41 / 400), about 0.320: the point (6, 2) moves about 0.680 along +y to (6, 2.680),
    // and its velocity is replaced by the frame's y axis.
    const double tb = std::sqrt((36.0 + 4 + 1) / 400);
    const Vec2 boxMoved = Vec2(6, 2) + Vec2(0, -1) * float((1 - tb) * -1);
    checkAction(*box, {"larger x offset: along local y", {6, 2}, {5, 5}, boxMoved, {0, 1}, true}, dt);
    checkAction(*box, {"outside: untouched", {11, 0}, {5, 5}, {11, 0}, {0, 0}, false}, dt);

    Ref<BoxCollider> flat(new BoxCollider); // default halfSize (0, 0)
    flat->strength = 2;
    // A zero half-size must leave the particle untouched rather than produce non-finite values.
    checkAction(*flat, {"a box without area divides by nothing", {0, 0}, {1, 1}, {0, 0}, {0, 0}, false}, dt);
}

TEST(ParticleSystem, SameSeedSameStateBitForBit) {
    auto simulate = [] {
        // Two independent runs of the same scene must match bit for bit, so every random draw has
        // to come from the emitters' own state.
        Scene scene(600);
        scene.system->setDamping(0.3);
        auto point = scene.addEmitter<PointEmitter>(20);
        point->speedVariance = 0.5f;
        point->lifeVariance = 3;
        point->life = 6;
        auto circle = scene.addEmitter<CircleEmitter>(15);
        circle->sizeVariance = 0.3f;
        frame.applyTo(*circle);
        auto box = scene.addEmitter<BoxEmitter>(10);
        box->rateVariance = 5;
        Ref<GravityForce> gravity(new GravityForce);
        gravity->strength = 30;
        Ref<CircleCollider> collider(new CircleCollider);
        collider->radius = 40;
        collider->strength = 5;
        scene.root->appendChild(gravity);
        scene.root->appendChild(collider);
        scene.system->forces().push_back(gravity);
        scene.system->colliders().push_back(collider);
        // 10000 frames at 60 per second, about 167 seconds of simulated time.
        for (int i = 0; i < 10000; ++i)
            scene.run(i / 60.0);
        std::string state;
        // Copies each live particle's raw bytes from position onward, three vectors and four
        // floats in Particle's layout, so that any change in any bit shows.
        for (const Particle* p = scene.system->liveList(); p; p = p->next)
            state.append(reinterpret_cast<const char*>(&p->position),
                         2 * sizeof(Vec2) + sizeof(Vec2) + 4 * sizeof(float));
        // Guards against two empty states comparing equal.
        EXPECT_GT(scene.system->liveCount(), 10u);
        return state;
    };
    const std::string first = simulate();
    EXPECT_EQ(simulate(), first);
}

TEST(ParticleSystem, NonFiniteValuesNeitherHangNorPoisonThePool) {
    Scene scene(32);
    auto bad = scene.addEmitter<PointEmitter>(0);
    // A NaN rate envelope must neither add to pending nor loop.
    bad->rateEnvelope = test::constant(std::nan(""));
    auto huge = scene.addEmitter<PointEmitter>(1e30f);
    Ref<GravityForce> gravity(new GravityForce);
    scene.root->appendChild(gravity);
    scene.system->forces().push_back(gravity);
    scene.run(0);
    scene.run(0.25);
    EXPECT_EQ(bad->pending(), 0);
    // Rate 1e30 asks for far more than 32 particles: emission stops at the full pool instead of
    // spinning on the pending count.
    EXPECT_EQ(scene.system->liveCount(), 32u); // the huge rate fills the pool and stops
    huge->rate = 0;
    huge->setPending(0);
    gravity->strength = std::numeric_limits<float>::infinity();
    scene.run(0.5);  // velocities become infinite
    scene.run(0.75); // positions are no longer finite: the particles die
    EXPECT_EQ(scene.system->liveCount(), 0u);
    // Every particle with a non-finite position is recycled, and all 32 slots return to the free
    // list.
    EXPECT_EQ(scene.freeCount(), 32u);
}

TEST(ParticleSystem, DrawPlacesEachParticleAlongItsMotion) {
    Scene scene(8);
    scene.addEmitter<LineEmitter>(4);
    scene.dot->transform().flags = NodeTransform::HasTranslation;
    scene.dot->transform().translation = {1, 2};
    // Only the system carries the frame, so the drawable's world placement is frame x particle x
    // its own translation.
    frame.applyTo(*scene.system);
    scene.run(0);
    scene.run(0.25);
    ASSERT_EQ(scene.system->liveCount(), 1u);
    const Particle& p = *scene.system->liveList();
    vg::Context context;
    // An identity view is passed so that the recorded matrix is the particle's world placement
    // alone.
    scene.system->draw(context, math::Mat3::identity(), scene.system->transform());
    ASSERT_EQ(scene.dot->drawn.size(), 1u);
    // W x P x L in doubles: P turns by atan2(v) + pi and scales by size.
    const double theta = std::atan2(double(p.velocity.y), double(p.velocity.x)) + M_PI;
    const double s = p.size;
    const double lx = 1, ly = 2; // the drawable's own translation
    const double px = std::cos(theta) * s * lx - std::sin(theta) * s * ly + p.position.x;
    const double py = std::sin(theta) * s * lx + std::cos(theta) * s * ly + p.position.y;
    const Vec2 origin = scene.dot->drawn[0].transformPoint({0, 0});
    // The recorded matrix maps the dot's origin to the frame image of the particle transform
    // applied to (1, 2).
    expectNear(origin, frame.point(px, py), "particle origin");
}

TEST(ParticleSystem, DrawingItselfAsAParticleDoesNotRecurse) {
    Scene scene(8);
    scene.addEmitter<PointEmitter>(4);
    auto self = scene.addEmitter<PointEmitter>(4);
    // The system becomes the drawable of its own emitter, a reference cycle.
    self->particle = scene.system;
    scene.run(0);
    scene.run(0.25);
    EXPECT_EQ(scene.system->liveCount(), 2u);
    vg::Context context;
    scene.system->draw(context, math::Mat3::identity(), scene.system->transform());
    // Two particles are live, but only the dot's particle is drawn: the particle that would draw
    // the system itself is skipped.
    EXPECT_EQ(scene.dot->drawn.size(), 1u);
    self->particle.reset(); // the emitter holds the system that holds it
}

TEST(ParticleSystem, LinkDropsUnresolvedAndRepeatedEntries) {
    Scene scene(4);
    auto a = scene.addEmitter<PointEmitter>(1);
    auto b = scene.addEmitter<LineEmitter>(1);
    auto& list = scene.system->emitters();
    // The list becomes a, null, b, a: link removes the null and the later copy of a, and keeps the
    // first-seen order.
    list.insert(list.begin() + 1, nullptr);
    list.push_back(a);
    scene.system->link();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].get(), a.get());
    EXPECT_EQ(list[1].get(), b.get());
}

TEST(ParticleSystem, CloneSharesEmittersWithAFreshPool) {
    Scene scene(16);
    scene.system->setDamping(0.5);
    scene.system->setGeometryScale(3);
    auto emitter = scene.addEmitter<PointEmitter>(8);
    scene.run(0);
    scene.run(1);
    ASSERT_GT(scene.system->liveCount(), 0u);
    // The copy must get its own empty pool of the same size and a reset clock, yet point at the
    // same emitter objects.
    auto copy = scene.system->clone().cast<ParticleSystem>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->maxParticles(), 16u);
    EXPECT_EQ(copy->liveCount(), 0u);
    EXPECT_EQ(copy->damping(), 0.5);
    EXPECT_EQ(copy->geometryScale(), 3);
    EXPECT_EQ(copy->lastTime(), ParticleSystem::initialTime);
    ASSERT_EQ(copy->emitters().size(), 1u);
    EXPECT_EQ(copy->emitters()[0].get(), emitter.get());

    emitter->rateEnvelope = test::constant(5);
    emitter->randomState = 99;
    // An emitter clone copies the random state and the particle drawable, but gets its own rate
    // envelope object.
    auto emitterCopy = emitter->clone().cast<PointEmitter>();
    EXPECT_EQ(emitterCopy->randomState, 99u);
    ASSERT_TRUE(emitterCopy->rateEnvelope);
    EXPECT_NE(emitterCopy->rateEnvelope.get(), emitter->rateEnvelope.get());
    EXPECT_EQ(emitterCopy->particle.get(), scene.dot.get());
}

// Each test logs to a file in its own temporary directory, and logText reads that file back.
class ParticleStreamTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

// A renderer holding every particle class with fields away from defaults.
Ref<Renderer> everyParticleClass() {
    Ref<Renderer> renderer(new Renderer);
    auto root = test::group("root");
    Ref<ParticleSystem> system(new ParticleSystem);
    system->setName("system");
    system->setDamping(0.25);
    system->setGeometryScale(2);
    system->setMaxParticles(257);
    Ref<RecordingShape> dot(new RecordingShape);
    Ref<Model> model(new Model);
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo};
    const float coordinates[] = {0, 0, 10, 0};
    Ref<vg::Path> path(new vg::Path);
    path->setData(commands, coordinates);
    model->setPath(path);
    root->appendChild(system);
    root->appendChild(dot);
    root->appendChild(model);
    auto emitterParams = [&](ParticleEmitter& e, float base) {
        e.particle = dot;
        e.rate = base, e.rateVariance = base + 1, e.speed = base + 2, e.speedVariance = base + 3;
        e.size = base + 4, e.sizeVariance = base + 5, e.shrink = base + 6, e.shrinkVariance = base + 7;
        e.life = base + 8, e.lifeVariance = base + 9;
        e.rateEnvelope = test::constant(base);
        // Each raw emitter is owned from here by the tree's reference and by the system's list.
        root->appendChild(Ref<Node>(&e));
        system->emitters().emplace_back(&e);
    };
    emitterParams(*new PointEmitter, 10);
    auto line = new LineEmitter;
    line->length = 7;
    emitterParams(*line, 20);
    auto circle = new CircleEmitter;
    circle->radius = 9;
    circle->shrinkEnvelope = test::constant(3);
    emitterParams(*circle, 30);
    auto box = new BoxEmitter;
    box->halfSize = {4, 6};
    emitterParams(*box, 40);
    auto pathEmitter = new PathEmitter;
    pathEmitter->model = model;
    emitterParams(*pathEmitter, 50);
    auto gravity = new GravityForce;
    gravity->strength = 3;
    gravity->strengthEnvelope = test::constant(2);
    auto circleForce = new CircleForce;
    circleForce->radius = 11;
    auto boxForce = new BoxForce;
    boxForce->halfSize = {12, 13};
    // Forces, like colliders below, enter both the tree, to be updated, and the system's lists, to
    // act.
    for (ParticleForce* f : {static_cast<ParticleForce*>(gravity), static_cast<ParticleForce*>(circleForce),
                             static_cast<ParticleForce*>(boxForce)}) {
        root->appendChild(Ref<Node>(f));
        system->forces().emplace_back(f);
    }
    auto circleCollider = new CircleCollider;
    circleCollider->radius = 14;
    circleCollider->strength = 5;
    auto boxCollider = new BoxCollider;
    boxCollider->halfSize = {15, 16};
    boxCollider->strengthEnvelope = test::constant(1);
    for (ParticleCollider* c :
         {static_cast<ParticleCollider*>(circleCollider), static_cast<ParticleCollider*>(boxCollider)}) {
        root->appendChild(Ref<Node>(c));
        system->colliders().emplace_back(c);
    }
    renderer->setRoot(root);
    return renderer;
}

TEST_F(ParticleStreamTest, EveryClassRoundTripsByteForByte) {
    // The object count taken before the block must return afterwards, so nothing read or written
    // may leak.
    const uint64_t before = core::Object::liveCount();
    {
        auto renderer = everyParticleClass();
        std::string bytes;
        auto back = test::roundTrip(*renderer, &bytes).cast<Renderer>();
        ASSERT_TRUE(back);
        // prepare builds the renderer's particle system list that the next lines inspect.
        ASSERT_TRUE(back->prepare());
        // Writing the read-back renderer must reproduce the original bytes exactly.
        EXPECT_EQ(test::objectBytes(*back), bytes);
        ASSERT_EQ(back->particleSystems().size(), 1u);
        ParticleSystem& system = *back->particleSystems()[0];
        EXPECT_EQ(system.maxParticles(), 257u);
        EXPECT_EQ(system.damping(), 0.25);
        ASSERT_EQ(system.emitters().size(), 5u);
        ASSERT_EQ(system.forces().size(), 3u);
        ASSERT_EQ(system.colliders().size(), 2u);
        auto* line = dynamic_cast<LineEmitter*>(system.emitters()[1].get());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->length, 7);
        EXPECT_EQ(line->lifeVariance, 29);
        EXPECT_TRUE(line->particle);
        auto* path = dynamic_cast<PathEmitter*>(system.emitters()[4].get());
        ASSERT_TRUE(path && path->model);
        auto* box = dynamic_cast<BoxCollider*>(system.colliders()[1].get());
        ASSERT_TRUE(box && box->strengthEnvelope);
        EXPECT_EQ(box->halfSize, Vec2(15, 16));
        // Both trees hold cycles between particles, emitters and systems, so each has to be
        // released before its references drop.
        back->releaseTree();
        renderer->releaseTree();
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

TEST_F(ParticleStreamTest, EveryTruncationFailsWithoutLeaks) {
    auto renderer = everyParticleClass();
    const std::string bytes = test::objectBytes(*renderer);
    renderer->releaseTree();
    renderer.reset();
    auto& factory = core::Factory::instance();
    const uint64_t before = core::Object::liveCount();
    // Every third prefix length, from empty upward, must fail by returning false or throwing, and
    // must free all partly read objects.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        std::istringstream in(bytes.substr(0, n));
        factory.clearLinker();
        try {
            EXPECT_FALSE(factory.readFromStream(in)) << n;
        } catch (const core::FactoryException&) {
        } catch (const std::runtime_error&) {
        }
        // Clearing the linker drops its hold on the objects read so far, so the count can return
        // to its starting value.
        factory.clearLinker();
        ASSERT_EQ(core::Object::liveCount(), before) << n;
    }
}

TEST_F(ParticleStreamTest, PoolPastTheLimitIsRefusedBeforeAllocating) {
    Ref<ParticleSystem> system(new ParticleSystem);
    ASSERT_TRUE(system->setMaxParticles(123457));
    std::string bytes = test::objectBytes(*system);
    // 123457 serves only as a byte pattern that is easy to find; the search relies on the count
    // being written as 8 raw bytes in host order.
    const uint64_t marker = 123457, huge = 0xffffffffffffull;
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&marker), 8));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, reinterpret_cast<const char*>(&huge), 8);
    std::istringstream in(bytes);
    core::Factory::instance().clearLinker();
    // The inflated count has to be refused by throwing, before any pool is allocated.
    EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException);
    core::Factory::instance().clearLinker();
    EXPECT_NE(logText().find("SVG: particle system lists 281474976710655 particles; at most 1000000 are read"),
              std::string::npos)
        << logText();
}

TEST_F(ParticleStreamTest, PoolsShareOneBudget) {
    const size_t start = PoolReservation::bytesInUse();
    std::vector<Ref<ParticleSystem>> systems;
    bool refused = false;
    // Each system asks for the largest pool until the shared budget refuses one; at most 64 tries
    // are made.
    for (int i = 0; i < 64 && !refused; ++i) {
        Ref<ParticleSystem> system(new ParticleSystem);
        refused = !system->setMaxParticles(ParticleSystem::maxParticlesLimit);
        if (refused) {
            // A refused request leaves the pool at zero rather than partly reserved.
            EXPECT_EQ(system->maxParticles(), 0u);
        }
        systems.push_back(system);
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(PoolReservation::bytesInUse(), PoolReservation::budgetBytes);
    EXPECT_NE(logText().find("passes the budget"), std::string::npos);
    systems.clear();
    // Destroying the systems returns every reservation, so the count goes back to where it
    // started.
    EXPECT_EQ(PoolReservation::bytesInUse(), start);
}

TEST_F(ParticleStreamTest, RendererListsItsParticleSystems) {
    auto renderer = everyParticleClass();
    ASSERT_TRUE(renderer->prepare());
    ASSERT_EQ(renderer->particleSystems().size(), 1u);
    EXPECT_EQ(renderer->particleSystems()[0]->name(), "system");
    renderer->releaseTree();
    // releaseTree clears the list that prepare built.
    EXPECT_TRUE(renderer->particleSystems().empty());
}

} // namespace
} // namespace tyx::svg
