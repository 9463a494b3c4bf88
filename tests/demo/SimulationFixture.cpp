/*
 * Builds the demo SimulationDemoTest loads. It is one scene, "sim", whose root holds a particle
 * system fed by five emitters under three forces and two colliders, a three-point spring chain and
 * a shape spray with a controller. Each simulation node is appended to the root and also
 * registered with the system that uses it. The dot and the track rectangle are shared: the dot as
 * particle and spray shape, the track as emitter path, spring collider and spray path.
 */
#include "SimulationFixture.h"

#include "demo/DemoBuilder.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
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

namespace tyx::test {

using core::Ref;
namespace make = demo::make;

namespace {

// One scene with every simulation class: a particle system fed by all five
// emitters under all forces and colliders, a spring chain and a shape spray.
Ref<svg::Node> simulationScene() {
    auto root = make::group("root");
    auto dot = make::model("dot", make::circle({0, 0}, 3), make::solid({1, 1, 0, 1}));
    dot->setFlag(svg::Node::Listed, false);
    auto track = make::model("track", make::rectangle(100, 100, 400, 200), nullptr, make::solid({1, 1, 1, 1}), 2);
    root->appendChild(dot);
    root->appendChild(track);

    Ref<svg::ParticleSystem> particles(new svg::ParticleSystem);
    particles->setName("particles");
    particles->setMaxParticles(500);
    root->appendChild(particles);
    // Names come from the list size before the append, giving emitter0 to emitter4. Each emitter
    // goes both under the root and into the system's list.
    auto emit = [&](svg::ParticleEmitter* emitter, float rate) {
        emitter->setName("emitter" + std::to_string(particles->emitters().size()));
        emitter->particle = dot;
        emitter->rate = rate;
        emitter->life = 3;
        root->appendChild(Ref<svg::Node>(emitter));
        particles->emitters().emplace_back(emitter);
    };
    emit(new svg::PointEmitter, 20);
    emit(new svg::LineEmitter, 10);
    emit(new svg::CircleEmitter, 10);
    emit(new svg::BoxEmitter, 10);
    // The path emitter gets the track as its model before it is added.
    auto* path = new svg::PathEmitter;
    path->model = track;
    emit(path, 10);
    // emitter0's rate follows an envelope with keys (0, 0) and (8, 40).
    particles->emitters()[0]->rateEnvelope = make::envelope({make::key(0, 0), make::key(8, 40)});
    // Named force0 to force2 by the same size rule as the emitters.
    for (svg::ParticleForce* force :
         std::initializer_list<svg::ParticleForce*>{new svg::GravityForce, new svg::CircleForce, new svg::BoxForce}) {
        force->setName("force" + std::to_string(particles->forces().size()));
        root->appendChild(Ref<svg::Node>(force));
        particles->forces().emplace_back(force);
    }
    for (svg::ParticleCollider* collider :
         std::initializer_list<svg::ParticleCollider*>{new svg::CircleCollider, new svg::BoxCollider}) {
        // Named collider0 and collider1, each with strength 2.
        collider->setName("collider" + std::to_string(particles->colliders().size()));
        collider->strength = 2;
        root->appendChild(Ref<svg::Node>(collider));
        particles->colliders().emplace_back(collider);
    }

    Ref<svg::SpringSystem> springs(new svg::SpringSystem);
    springs->setName("springs");
    // All three spring functions are set: a force of (0, 50), a constraint function, and physics
    // with the track as a Box collider.
    springs->forceFunction = new svg::SpringForceFunction;
    springs->forceFunction->force = {0, 50};
    springs->constraintFunction = new svg::SpringConstraintFunction;
    springs->physicsFunction = new svg::SpringPhysicsFunction;
    springs->physicsFunction->addCollider(svg::SpringPhysicsFunction::Box, track);
    for (int i = 0; i < 3; ++i) {
        auto link =
            make::model("link" + std::to_string(i), make::circle({600.0f + 20 * i, 300}, 8), make::solid({0, 1, 1, 1}));
        link->transform().flags |= svg::NodeTransform::HasTranslationOffset;
        root->appendChild(link);
        // Only the first point, i == 0, is passed true. The returned index places the stored
        // position at the circle centre: x = 600, 620 and 640 at y 300.
        const int32_t index = springs->addPoint(link, i == 0);
        springs->points()[size_t(index)].storedPosition = {600.0f + 20 * i, 300};
        // Links each point to the one before with length 20, the same as the spacing of the
        // centres.
        if (i > 0) springs->addSpring(index - 1, index, 20);
    }
    root->appendChild(springs);

    Ref<svg::ShapeSpray> spray(new svg::ShapeSpray);
    spray->setName("spray");
    // A 20 by 20 square centred on the origin.
    spray->emitterPath = make::rectangle(-10, -10, 20, 20);
    spray->pathModel = track;
    spray->sources.push_back(dot);
    spray->particleSpeed = 30;
    spray->particleDecay = 2;
    // Called once sources, path and particle settings are in place.
    spray->setUpPool();
    Ref<svg::ShapeSprayController> controller(new svg::ShapeSprayController);
    // Four shapes per emission, and a path position moving from 0 to 100 between keys 0 and 16.
    controller->emitCount = make::constant(4);
    controller->pathPosition = make::envelope({make::key(0, 0), make::key(16, 100)});
    spray->addController(controller);
    root->appendChild(spray);
    return root;
}

} // namespace

void buildSimulationDemo(demo::DemoPlayer& player) {
    demo::DemoBuilder builder(player);
    builder.addScene("sim", simulationScene());
    // Shown on lane 0 from row 0 to row 64.
    builder.addLaneEntry(0, "sim", 0, 64);
}

} // namespace tyx::test
