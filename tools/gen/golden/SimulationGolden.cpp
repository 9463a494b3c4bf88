// Golden cases of the simulation family: particle systems with their
// emitters, forces and colliders, spring systems with their functions, and
// shape sprays with their controller.

#include "GoldenCase.h"

#include "demo/DemoBuilder.h"
#include "svg/Group.h"
#include "svg/Model.h"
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
#include "svg/simulation/ShapeSpray.h"
#include "svg/simulation/ShapeSprayController.h"
#include "svg/simulation/SpringConstraintFunction.h"
#include "svg/simulation/SpringForceFunction.h"
#include "svg/simulation/SpringPhysicsFunction.h"
#include "svg/simulation/SpringSystem.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::gen::golden {
namespace {

using core::Ref;
namespace make = demo::make;

// The scene every particle case starts from: a root, the particle drawable
// (not listed) and a track model, with a system of 64 particles.
struct ParticleScene {
    // Members are built in declaration order before the constructor body runs, so root, dot, track
    // and system all exist when it attaches them.
    Ref<svg::Group> root = make::group("root");
    Ref<svg::Model> dot = make::model("dot", make::circle({0, 0}, 4), make::solid({1, 0.5f, 0, 1}));
    Ref<svg::Model> track =
        make::model("track", make::rectangle(200, 200, 300, 100), nullptr, make::solid({1, 1, 1, 1}), 3);
    Ref<svg::ParticleSystem> system{new svg::ParticleSystem};

    ParticleScene() {
        // The particle drawable is cleared from Listed, as the drawable emitters point at.
        dot->setFlag(svg::Node::Listed, false);
        root->appendChild(dot);
        root->appendChild(track);
        system->setName("particles");
        system->setDamping(0.125);
        system->setGeometryScale(1.5f);
        // The system is capped at 64 particles.
        system->setMaxParticles(64);
        root->appendChild(system);
    }
    // Every emitter parameter away from its default.
    void addEmitter(svg::ParticleEmitter* emitter) {
        // Called after the case's configure step, so it sets only the shared emitter fields and
        // leaves the class's own fields as configure left them.
        emitter->setName("emitter");
        emitter->particle = dot;
        // Comma expressions: each assignment runs in turn, left to right.
        emitter->rate = 12, emitter->rateVariance = 2, emitter->speed = 3, emitter->speedVariance = 0.5f;
        emitter->size = 1.5f, emitter->sizeVariance = 0.25f, emitter->shrink = 0.2f, emitter->shrinkVariance = 0.05f;
        emitter->life = 6, emitter->lifeVariance = 1;
        // The rate rises from 0 at time 0 to 24 at time 8.
        emitter->rateEnvelope = make::envelope({make::key(0, 0), make::key(8, 24)});
        emitter->shrinkEnvelope = make::constant(0.3);
        emitter->transform().flags = svg::NodeTransform::HasTranslation;
        emitter->transform().translation = {640, 200};
        // The emitter is added twice, as a scene node under root and as an entry of the system's
        // emitter list.
        root->appendChild(Ref<svg::Node>(emitter));
        system->emitters().emplace_back(emitter);
    }
    void addForce(svg::ParticleForce* force) {
        force->setName("force");
        force->strength = 40;
        // Strength runs from 40 down to -10, crossing zero.
        force->strengthEnvelope = make::envelope({make::key(0, 40), make::key(16, -10)});
        root->appendChild(Ref<svg::Node>(force));
        system->forces().emplace_back(force);
    }
    void addCollider(svg::ParticleCollider* collider) {
        collider->setName("collider");
        collider->strength = 3;
        collider->strengthEnvelope = make::constant(2.5);
        root->appendChild(Ref<svg::Node>(collider));
        system->colliders().emplace_back(collider);
    }
    void finish(demo::DemoBuilder& b) {
        // Guarantees each particle system at least one emitter: force and collider cases get a
        // PointEmitter here.
        if (system->emitters().empty()) addEmitter(new svg::PointEmitter);
        // Scenes of this family are named after their content and shown on lane 0 for 32, twice
        // the 16 used elsewhere.
        b.addScene("particles", root);
        b.addLaneEntry(0, "particles", 0, 32);
    }
};

// `configure` sets the class's own fields first; the branch on base class then decides whether the
// item joins as emitter, force or collider.
template <class Shape> void shaped(demo::DemoBuilder& b, void (*configure)(Shape&, ParticleScene&)) {
    ParticleScene scene;
    auto* item = new Shape;
    configure(*item, scene);
    // Any Shape that is neither an emitter nor a force falls through to the collider branch.
    if constexpr (std::is_base_of_v<svg::ParticleEmitter, Shape>)
        scene.addEmitter(item);
    else if constexpr (std::is_base_of_v<svg::ParticleForce, Shape>)
        scene.addForce(item);
    else
        scene.addCollider(item);
    scene.finish(b);
}

// One emitter, one force and one collider together, so the system's three lists are all non-empty.
const Register particleSystem("ParticleSystem", [](demo::DemoBuilder& b) {
    ParticleScene scene;
    scene.addEmitter(new svg::PointEmitter);
    scene.addForce(new svg::GravityForce);
    scene.addCollider(new svg::CircleCollider);
    scene.finish(b);
});
const Register pointEmitter("PointEmitter", [](demo::DemoBuilder& b) {
    shaped<svg::PointEmitter>(b, [](svg::PointEmitter&, ParticleScene&) {});
});
const Register lineEmitter("LineEmitter", [](demo::DemoBuilder& b) {
    shaped<svg::LineEmitter>(b, [](svg::LineEmitter& e, ParticleScene&) { e.length = 48; });
});
const Register circleEmitter("CircleEmitter", [](demo::DemoBuilder& b) {
    shaped<svg::CircleEmitter>(b, [](svg::CircleEmitter& e, ParticleScene&) { e.radius = 20; });
});
const Register boxEmitter("BoxEmitter", [](demo::DemoBuilder& b) {
    shaped<svg::BoxEmitter>(b, [](svg::BoxEmitter& e, ParticleScene&) { e.halfSize = {40, 10}; });
});
const Register pathEmitter("PathEmitter", [](demo::DemoBuilder& b) {
    // The path emitter points at the scene's track, which ParticleScene already added to root.
    shaped<svg::PathEmitter>(b, [](svg::PathEmitter& e, ParticleScene& s) { e.model = s.track; });
});
const Register gravityForce("GravityForce", [](demo::DemoBuilder& b) {
    shaped<svg::GravityForce>(b, [](svg::GravityForce&, ParticleScene&) {});
});
const Register circleForce("CircleForce", [](demo::DemoBuilder& b) {
    shaped<svg::CircleForce>(b, [](svg::CircleForce& f, ParticleScene&) { f.radius = 90; });
});
const Register boxForce("BoxForce", [](demo::DemoBuilder& b) {
    shaped<svg::BoxForce>(b, [](svg::BoxForce& f, ParticleScene&) { f.halfSize = {60, 30}; });
});
const Register circleCollider("CircleCollider", [](demo::DemoBuilder& b) {
    shaped<svg::CircleCollider>(b, [](svg::CircleCollider& c, ParticleScene&) { c.radius = 25; });
});
const Register boxCollider("BoxCollider", [](demo::DemoBuilder& b) {
    shaped<svg::BoxCollider>(b, [](svg::BoxCollider& c, ParticleScene&) { c.halfSize = {50, 12}; });
});

// A chain of three links hanging from a fixed one, over a box collider.
void springScene(demo::DemoBuilder& b) {
    // Four links at y 300, 340, 380 and 420, the first one fixed, with springs between neighbours
    // over a floor box.
    auto root = make::group("root");
    auto floor = make::model("floor", make::rectangle(500, 500, 280, 40), make::solid({0.3f, 0.3f, 0.3f, 1}));
    root->appendChild(floor);
    Ref<svg::SpringSystem> springs(new svg::SpringSystem);
    springs->setName("springs");
    springs->forceFunction = new svg::SpringForceFunction;
    // Both force components are set, 5 and 120, so swapped components show.
    springs->forceFunction->force = {5, 120};
    springs->constraintFunction = new svg::SpringConstraintFunction;
    springs->physicsFunction = new svg::SpringPhysicsFunction;
    springs->physicsFunction->sticky = true;
    // The floor model is registered as a Box collider, so the physics function stores a pointer to
    // it.
    springs->physicsFunction->addCollider(svg::SpringPhysicsFunction::Box, floor);
    for (int i = 0; i < 4; ++i) {
        const math::Vec2 centre{640, 300.0f + 40 * i};
        auto link = make::model("link" + std::to_string(i), make::circle(centre, 10), make::solid({0, 0.8f, 1, 1}));
        // `|=` keeps whatever flags the link already has and adds the translation offset.
        link->transform().flags |= svg::NodeTransform::HasTranslationOffset;
        root->appendChild(link);
        // The index returned by addPoint is used both for the point's fields and for the springs;
        // the second argument marks only the first link as fixed.
        const int32_t index = springs->addPoint(link, i == 0);
        springs->points()[size_t(index)].storedPosition = centre;
        // Only the third link gets `spare` set, so the flag is stored both ways.
        springs->points()[size_t(index)].spare = i == 2;
        // Link i connects to link i - 1; the rest length is 38 except for the last spring, which
        // is 0.
        if (i > 0) springs->addSpring(index - 1, index, i == 3 ? 0 : 38);
    }
    root->appendChild(springs);
    b.addScene("springs", root);
    b.addLaneEntry(0, "springs", 0, 32);
}

// The same scene serves four classes, since it holds a spring system and one of each function.
const Register springSystem("SpringSystem", springScene);
const Register springForceFunction("SpringForceFunction", springScene);
const Register springConstraintFunction("SpringConstraintFunction", springScene);
const Register springPhysicsFunction("SpringPhysicsFunction", springScene);

// A square outline travelling along a track, drawn as two sources.
void sprayScene(demo::DemoBuilder& b) {
    auto root = make::group("root");
    auto track = make::model("track", make::circle({640, 360}, 200), nullptr, make::solid({1, 1, 1, 1}), 2);
    auto spark = make::model("spark", make::circle({0, 0}, 2), make::solid({1, 0.9f, 0.2f, 1}));
    auto ring = make::model("ring", make::circle({0, 0}, 5), nullptr, make::solid({1, 0.4f, 0, 1}), 1);
    spark->setFlag(svg::Node::Listed, false);
    ring->setFlag(svg::Node::Listed, false);
    root->appendChild(track);
    root->appendChild(spark);
    root->appendChild(ring);
    Ref<svg::ShapeSpray> spray(new svg::ShapeSpray);
    spray->setName("spray");
    spray->setGeometryScale(2);
    // A 40 by 40 square centred on the origin is the emitter outline.
    spray->emitterPath = make::rectangle(-20, -20, 40, 40);
    spray->pathModel = track;
    // Two sources, so the spray stores a list of more than one.
    spray->sources = {spark, ring};
    spray->particleSpeed = 80, spray->particleDecay = 1.5f, spray->emitCount = 2.5f, spray->particleSize = 1.25f;
    spray->sizeDecay = 0.5f, spray->emitterScale = 1.5f, spray->emitterRotation = 0.25f, spray->spareFlag = true;
    // Runs after every spray field is set, so whatever it sets up sees their final values.
    spray->setUpPool();
    Ref<svg::ShapeSprayController> controller(new svg::ShapeSprayController);
    // Emit count rises from 0 to 6 over 4, while path position and rotation run over the full 32.
    controller->emitCount = make::envelope({make::key(0, 0), make::key(4, 6)});
    controller->pathPosition = make::envelope({make::key(0, 0), make::key(32, 100)});
    controller->emitterRotation = make::envelope({make::key(0, 0), make::key(32, 6.283)});
    spray->addController(controller);
    root->appendChild(spray);
    b.addScene("spray", root);
    b.addLaneEntry(0, "spray", 0, 32);
}

// One scene covers both the spray and its controller.
const Register shapeSpray("ShapeSpray", sprayScene);
const Register shapeSprayController("ShapeSprayController", sprayScene);

} // namespace
} // namespace tyx::gen::golden
