/*
 * Tests that compose descriptions of particle systems, spring systems and shape sprays build nodes
 * with the written settings and links. Each test writes a song and a demo.json into a
 * ComposeFolder, builds it with BuiltDemo and looks nodes up by name. Emitters, forces and
 * colliders are declared as separate nodes and then listed by name in the particle system. The
 * spring test builds points from other nodes. The spray test checks which animate keys become
 * controller envelopes. The last test runs faulty node lists and expects each to fail with a
 * matching message.
 */
#include <gtest/gtest.h>

#include "ComposeFixture.h"
#include "compose/Compose.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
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
#include "vg/Path.h"

namespace tyx::test {
namespace {

using Built = BuiltDemo;

// Joins each formatted diagnostic on its own line for assertion output. The anonymous namespace
// keeps this copy local to this file.
std::string messages(const compose::Diagnostics& diagnostics) {
    std::string text;
    for (const auto& m : diagnostics.messages())
        text += compose::Diagnostics::format(m) + "\n";
    return text;
}

TEST(SimulationDescription, ParticleSystemWithEveryEmitterForceAndCollider) {
    ComposeFolder folder;
    folder.writeSong();
    // Defines one node of each emitter, force and collider type, then a particleSystem that lists
    // them by name. The "animate" blocks on pe and whirl are the only animated settings.
    folder.write("demo.json", description(R"([
      {"type": "model", "name": "dot", "path": "M-2 -2 H2 V2 H-2 Z"},
      {"type": "model", "name": "track", "path": "M0 0 L100 0"},
      {"type": "pointEmitter", "name": "pe", "particle": "dot", "rate": 30, "speed": 2, "speedVariance": 0.5,
       "size": 1.5, "life": 40, "animate": {"rate": [[0, 0], [4, 60]]}},
      {"type": "circleEmitter", "name": "ce", "particle": "dot", "radius": 12},
      {"type": "boxEmitter", "name": "be", "particle": "dot", "halfSize": [20, 10]},
      {"type": "lineEmitter", "name": "le", "particle": "dot", "length": 50, "translate": [0, -100]},
      {"type": "pathEmitter", "name": "pa", "particle": "dot", "model": "track", "shrink": 0.2},
      {"type": "gravityForce", "name": "down", "strength": 0.3, "rotate": 90},
      {"type": "circleForce", "name": "whirl", "radius": 80, "animate": {"strength": [[0, 0], [8, 2]]}},
      {"type": "boxForce", "name": "wind", "halfSize": [100, 40]},
      {"type": "circleCollider", "name": "ball", "radius": 30, "strength": 0.8},
      {"type": "boxCollider", "name": "floor", "halfSize": [400, 10], "translate": [0, 200]},
      {"type": "particleSystem", "name": "sys", "maxParticles": 500, "damping": 0.02,
       "emitters": ["pe", "ce", "be", "le", "pa"], "forces": ["down", "whirl", "wind"],
       "colliders": ["ball", "floor"]}
    ])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok) << messages(built.diagnostics);
    auto* system = built.find<svg::ParticleSystem>("sys");
    ASSERT_TRUE(system);
    // maxParticles is read back as an unsigned count, so the expected value is written as 500u.
    EXPECT_EQ(system->maxParticles(), 500u);
    // Damping is stored as a float, so the expected value is 0.02 rounded to float and then
    // widened, not the double 0.02.
    EXPECT_DOUBLE_EQ(system->damping(), double(0.02f));
    // Emitters must come back in the order they are listed in "emitters", not the order the nodes
    // are declared.
    const char* const emitters[] = {"pe", "ce", "be", "le", "pa"};
    ASSERT_EQ(system->emitters().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(system->emitters()[i]->name(), emitters[i]) << "in the order written";
    ASSERT_EQ(system->forces().size(), 3u);
    // Forces and colliders are checked by pointer identity at index 1, so the list order is kept
    // and each name resolves to the same node that find returns.
    EXPECT_EQ(system->forces()[1].get(), built.find<svg::CircleForce>("whirl"));
    ASSERT_EQ(system->colliders().size(), 2u);
    EXPECT_EQ(system->colliders()[1].get(), built.find<svg::BoxCollider>("floor"));

    auto* dot = built.find<svg::Model>("dot");
    ASSERT_TRUE(dot);
    // A model used as a particle is taken off the scene's list, so it is not also drawn once on
    // its own.
    EXPECT_FALSE(dot->hasFlag(svg::Node::Listed)) << "a particle drawable is drawn as particles only";
    auto* point = built.find<svg::PointEmitter>("pe");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->particle.get(), dot);
    EXPECT_FLOAT_EQ(point->rate, 30);
    EXPECT_FLOAT_EQ(point->speedVariance, 0.5f);
    EXPECT_FLOAT_EQ(point->life, 40);
    // rateEnvelope exists only because "rate" is animated. pe has no shrink setting, so
    // shrinkEnvelope stays empty.
    EXPECT_TRUE(point->rateEnvelope);
    EXPECT_FALSE(point->shrinkEnvelope);
    EXPECT_FLOAT_EQ(built.find<svg::CircleEmitter>("ce")->radius, 12);
    EXPECT_EQ(built.find<svg::BoxEmitter>("be")->halfSize.x, 20);
    EXPECT_FLOAT_EQ(built.find<svg::LineEmitter>("le")->length, 50);
    // The path emitter's "model" names a separate model node and is linked by pointer, like the
    // particle.
    EXPECT_EQ(built.find<svg::PathEmitter>("pa")->model.get(), built.find<svg::Model>("track"));
    EXPECT_FLOAT_EQ(built.find<svg::GravityForce>("down")->strength, 0.3f);
    // An animated strength creates an envelope on the force instead of a fixed value.
    EXPECT_TRUE(built.find<svg::CircleForce>("whirl")->strengthEnvelope);
    EXPECT_EQ(built.find<svg::BoxForce>("wind")->halfSize.y, 40);
    EXPECT_FLOAT_EQ(built.find<svg::CircleCollider>("ball")->strength, 0.8f);
}

// Builds two spring systems: one with springs, force and colliders, and one with springs turned
// off and nothing else set.
TEST(SimulationDescription, SpringSystemOverNamedNodes) {
    ComposeFolder folder;
    folder.writeSong();
    // Point entries may be a bare node name or an object with "node" and flags such as "fixed". A
    // spring is [a, b] or [a, b, restLength], using indices into "points".
    folder.write("demo.json", description(R"([
      {"type": "model", "name": "a", "path": "M0 0 H4 V4 H0 Z"},
      {"type": "model", "name": "b", "path": "M0 0 H4 V4 H0 Z", "translate": [20, 0]},
      {"type": "model", "name": "c", "path": "M0 0 H4 V4 H0 Z", "translate": [40, 0]},
      {"type": "model", "name": "ball", "path": "M0 50 A10 10 0 1 1 0 51 Z"},
      {"type": "springSystem", "name": "chain", "points": [{"node": "a", "fixed": true}, "b", "c"],
       "springs": [[0, 1], [1, 2, 30]], "force": [0, 50], "sticky": true,
       "colliders": [{"node": "ball", "shape": "circle"}, {"node": "a", "shape": "box"}]},
      {"type": "springSystem", "name": "loose", "points": ["a"], "springsOn": false}
    ])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok) << messages(built.diagnostics);
    auto* chain = built.find<svg::SpringSystem>("chain");
    ASSERT_TRUE(chain);
    // Point nodes keep the order written, so index 0 is a and index 2 is c.
    ASSERT_EQ(chain->pointNodes().size(), 3u);
    EXPECT_EQ(chain->pointNodes()[0].get(), built.find<svg::Model>("a"));
    EXPECT_EQ(chain->pointNodes()[2].get(), built.find<svg::Model>("c"));
    // Only a is marked fixed; a bare name gives a free point.
    EXPECT_TRUE(chain->points()[0].fixed);
    EXPECT_FALSE(chain->points()[1].fixed);
    ASSERT_EQ(chain->springs().size(), 2u);
    // The second spring joins points 1 and 2 with the explicit rest length 30. The first spring
    // has no third entry and so keeps 0 until it is prepared.
    EXPECT_EQ(chain->springs()[1].pointA, 1);
    EXPECT_EQ(chain->springs()[1].pointB, 2);
    EXPECT_FLOAT_EQ(chain->springs()[1].restLength, 30);
    EXPECT_FLOAT_EQ(chain->springs()[0].restLength, 0) << "measured when prepared";
    // "force" creates the force function with that vector, so its y is 50.
    ASSERT_TRUE(chain->forceFunction);
    EXPECT_EQ(chain->forceFunction->force.y, 50);
    EXPECT_TRUE(chain->constraintFunction);
    // "sticky" and "colliders" end up on the physics function. Both collider entries are kept, one
    // circle and one box.
    ASSERT_TRUE(chain->physicsFunction);
    EXPECT_TRUE(chain->physicsFunction->sticky);
    ASSERT_EQ(chain->physicsFunction->colliders.size(), 2u);
    // With "springsOn": false and no force or colliders, none of the three functions is created.
    auto* loose = built.find<svg::SpringSystem>("loose");
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->constraintFunction);
    EXPECT_FALSE(loose->forceFunction);
    EXPECT_FALSE(loose->physicsFunction);
}

// Builds a shape spray that emits the dot model from an inline outline moving along the track
// model, with three animated settings.
TEST(SimulationDescription, ShapeSprayWithItsAnimation) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json", description(R"([
      {"type": "model", "name": "dot", "path": "M-2 -2 H2 V2 H-2 Z"},
      {"type": "model", "name": "track", "path": "M0 0 L400 0"},
      {"type": "shapeSpray", "name": "spray", "sources": ["dot"], "outline": "M-10 -10 H10 V10 H-10 Z",
       "model": "track", "speed": 30, "decay": 2, "size": 1.5, "outlineRotation": 90,
       "animate": {"emit": 4, "pathPosition": [[0, 0], [16, 100]], "outlineRotation": [[0, 0], [16, 180]]}}
    ])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok) << messages(built.diagnostics);
    auto* spray = built.find<svg::ShapeSpray>("spray");
    ASSERT_TRUE(spray);
    ASSERT_EQ(spray->sources.size(), 1u);
    EXPECT_EQ(spray->sources[0].get(), built.find<svg::Model>("dot"));
    EXPECT_EQ(spray->pathModel.get(), built.find<svg::Model>("track"));
    // The inline "outline" string is parsed into a path with commands, separate from the named
    // "model" track.
    ASSERT_TRUE(spray->emitterPath);
    EXPECT_FALSE(spray->emitterPath->commands().empty());
    EXPECT_FLOAT_EQ(spray->particleSpeed, 30);
    EXPECT_FLOAT_EQ(spray->particleDecay, 2);
    EXPECT_FLOAT_EQ(spray->particleSize, 1.5f);
    // outlineRotation is written in degrees and stored in radians: 90 → π/2 ≈ 1.5707963.
    EXPECT_NEAR(spray->emitterRotation, 1.5707963, 1e-6);
    // The particle pool is allocated when the node is built, before any frame runs.
    EXPECT_TRUE(spray->freeParticles()) << "the pool is made";
    // The empty check avoids indexing an empty list. dynamic_cast gives null if the first
    // controller is of another type, and then the ASSERT fails cleanly.
    auto* controller = dynamic_cast<svg::ShapeSprayController*>(
        spray->controllers().empty() ? nullptr : spray->controllers()[0].get());
    ASSERT_TRUE(controller);
    // Each animated key sets its own envelope on the controller. "speed" is fixed at 30 and not
    // animated, so particleSpeed has no envelope.
    EXPECT_TRUE(controller->emitCount);
    EXPECT_TRUE(controller->pathPosition);
    ASSERT_TRUE(controller->emitterRotation);
    EXPECT_FALSE(controller->particleSpeed);
}

// Each case pairs a faulty node list with text its error must contain. The first three show that
// zero, a value too large and a non-integer count all fail the same range check.
TEST(SimulationDescription, MistakesAreReported) {
    const struct {
        const char* nodes;
        const char* message;
    } cases[] = {
        {R"([{"type": "particleSystem", "maxParticles": 0}])", "from 1 to 100000"},
        {R"([{"type": "particleSystem", "maxParticles": 5000000}])", "from 1 to 100000"},
        {R"([{"type": "particleSystem", "maxParticles": 2.5}])", "from 1 to 100000"},
        {R"([{"type": "model", "name": "m", "path": "M0 0 H1"},
             {"type": "particleSystem", "emitters": ["m"]}])",
         "is not an emitter"},
        {R"([{"type": "particleSystem", "forces": ["nobody"]}])", "no node named \"nobody\""},
        {R"([{"type": "pointEmitter"}])", "\"particle\""},
        {R"([{"type": "group", "name": "g"}, {"type": "pointEmitter", "particle": "g"}])", "is not drawn"},
        {R"([{"type": "model", "name": "m", "path": "M0 0 H1"},
             {"type": "pathEmitter", "particle": "m"}])",
         "\"model\""},
        {R"([{"type": "gravityForce", "animate": {"strength": "fast"}}])", "animate"},
        {R"([{"type": "springSystem", "points": []}])", "1 to 65536 point nodes"},
        {R"([{"type": "shapeSpray", "sources": [], "outline": "M0 0 H1"}])", "\"model\""},
        {R"([{"type": "group", "name": "g"},
             {"type": "shapeSpray", "sources": [], "outline": "M0 0 H1", "model": "g"}])",
         "is not a model"},
        {R"([{"type": "group", "name": "g"}, {"type": "springSystem", "points": ["g"], "springs": [[0, 1]]}])",
         "point indices"},
        {R"([{"type": "group", "name": "g"},
             {"type": "springSystem", "points": ["g"], "colliders": [{"node": "g", "shape": "star"}]}])",
         "\"circle\" or \"box\""},
    };
    // Each case gets a fresh folder and its own build, so errors from one case cannot appear in
    // another.
    for (const auto& c : cases) {
        ComposeFolder folder;
        folder.writeSong();
        folder.write("demo.json", description(c.nodes));
        Built built(folder.file("demo.json"));
        // Streaming the node list identifies the failing case, and the full diagnostics are
        // printed when the expected text is missing.
        EXPECT_FALSE(built.ok) << c.nodes;
        EXPECT_NE(messages(built.diagnostics).find(c.message), std::string::npos) << c.nodes << "\n"
                                                                                  << messages(built.diagnostics);
    }
}

} // namespace
} // namespace tyx::test
