/*
 * Adds a "simulation" section to a node's report entry for particle systems, emitters, forces,
 * colliders, spring systems and shape sprays, and prints that section as one indented line.
 * describeSimulation picks a single builder through an if/else chain of dynamic_casts. emitter()
 * and strengthOf() then add fields for the concrete subclass they find. formatSimulation prints
 * "kind" first, then every other key in insertion order, using a text() that writes arrays as "(a
 * b)" and objects as "{k v, ...}".
 */
#include "SimulationReport.h"

#include <cstdio>

#include "core/Factory.h"
#include "svg/Model.h"
#include "svg/simulation/BoxCollider.h"
#include "svg/simulation/BoxEmitter.h"
#include "svg/simulation/BoxForce.h"
#include "svg/simulation/CircleCollider.h"
#include "svg/simulation/CircleEmitter.h"
#include "svg/simulation/CircleForce.h"
#include "svg/simulation/LineEmitter.h"
#include "svg/simulation/ParticleSystem.h"
#include "svg/simulation/PathEmitter.h"
#include "svg/simulation/ShapeSpray.h"
#include "svg/simulation/SpringForceFunction.h"
#include "svg/simulation/SpringPhysicsFunction.h"
#include "svg/simulation/SpringSystem.h"
#include "vg/Path.h"

namespace tyx::tools {

using json = nlohmann::ordered_json;

namespace {

// A null node gives an empty string here, where the repeater report's nameOf gives JSON null.
std::string nameOf(const svg::Node* node) { return node ? node->name() : std::string(); }

// Each element's get() must point to a type with name(), and a null element yields "".
template <class T> json names(const std::vector<core::Ref<T>>& list) {
    json result = json::array();
    for (const auto& item : list)
        result.push_back(nameOf(item.get()));
    return result;
}

json particleSystem(const svg::ParticleSystem& s) {
    return {{"kind", "particle system"},
            {"maxParticles", s.maxParticles()},
            {"poolBytes", s.maxParticles() * sizeof(svg::Particle)},
            {"damping", s.damping()},
            {"emitters", names(s.emitters())},
            {"forces", names(s.forces())},
            {"colliders", names(s.colliders())}};
}

json emitter(const svg::ParticleEmitter& e) {
    // Each pair holds a value and its variance, in that order.
    json result = {{"kind", "emitter"},
                   {"particle", nameOf(e.particle.get())},
                   {"rate", {e.rate, e.rateVariance}},
                   {"speed", {e.speed, e.speedVariance}},
                   {"size", {e.size, e.sizeVariance}},
                   {"shrink", {e.shrink, e.shrinkVariance}},
                   {"life", {e.life, e.lifeVariance}},
                   {"rateEnvelope", bool(e.rateEnvelope)},
                   {"shrinkEnvelope", bool(e.shrinkEnvelope)}};
    // These checks are independent ifs, so every subclass the emitter matches adds its own field.
    if (auto* line = dynamic_cast<const svg::LineEmitter*>(&e)) result["length"] = line->length;
    if (auto* circle = dynamic_cast<const svg::CircleEmitter*>(&e)) result["radius"] = circle->radius;
    if (auto* box = dynamic_cast<const svg::BoxEmitter*>(&e)) result["halfSize"] = {box->halfSize.x, box->halfSize.y};
    if (auto* path = dynamic_cast<const svg::PathEmitter*>(&e)) result["model"] = nameOf(path->model.get());
    return result;
}

// T needs strength and strengthEnvelope. The same template serves forces and colliders, and the
// casts that do not apply yield null and add nothing.
template <class T> json strengthOf(const char* kind, const T& node) {
    json result = {{"kind", kind}, {"strength", node.strength}, {"strengthEnvelope", bool(node.strengthEnvelope)}};
    if (auto* circle = dynamic_cast<const svg::CircleForce*>(&node)) result["radius"] = circle->radius;
    if (auto* circle = dynamic_cast<const svg::CircleCollider*>(&node)) result["radius"] = circle->radius;
    if (auto* box = dynamic_cast<const svg::BoxForce*>(&node)) result["halfSize"] = {box->halfSize.x, box->halfSize.y};
    if (auto* box = dynamic_cast<const svg::BoxCollider*>(&node))
        result["halfSize"] = {box->halfSize.x, box->halfSize.y};
    return result;
}

json springSystem(const svg::SpringSystem& s) {
    size_t fixed = 0;
    // Counts the points whose fixed flag is set; the rest move freely.
    for (const auto& p : s.points())
        fixed += p.fixed ? 1 : 0;
    json result = {{"kind", "spring system"},
                   {"points", names(s.pointNodes())},
                   {"fixed", fixed},
                   {"springs", s.springs().size()},
                   {"constraint", bool(s.constraintFunction)}};
    // "force" is null when there is no force function, so the key is always present.
    result["force"] = s.forceFunction ? json{s.forceFunction->force.x, s.forceFunction->force.y} : json();
    if (const auto* physics = s.physicsFunction.get()) {
        json colliders = json::array();
        // colliders and colliderNodes are read with the same index, so colliderNodes must be at
        // least as long as colliders.
        for (size_t i = 0; i < physics->colliders.size(); ++i) {
            const uint64_t kind = physics->colliders[i].kind;
            // Any kind other than Circle or Box is reported as "other".
            colliders.push_back({{"kind", kind == svg::SpringPhysicsFunction::Circle ? "circle"
                                          : kind == svg::SpringPhysicsFunction::Box  ? "box"
                                                                                     : "other"},
                                 {"node", nameOf(physics->colliderNodes[i].get())}});
        }
        result["physics"] = {{"sticky", physics->sticky}, {"colliders", colliders}};
    }
    return result;
}

json shapeSpray(const svg::ShapeSpray& s) {
    // A spray with neither free nor active particles reports a pool of 0 and 0 bytes. Otherwise it
    // reports the fixed poolSize.
    const bool pooled = s.freeParticles() || s.activeParticles();
    return {{"kind", "shape spray"},
            {"pool", pooled ? svg::ShapeSpray::poolSize : 0},
            {"poolBytes", pooled ? svg::ShapeSpray::poolSize * sizeof(svg::ShapeSpray::SprayParticle) : 0},
            {"sources", names(s.sources)},
            {"pathModel", nameOf(s.pathModel.get())},
            {"outlineCommands", s.emitterPath ? s.emitterPath->commands().size() : 0},
            {"particleSpeed", s.particleSpeed},
            {"particleDecay", s.particleDecay},
            {"emitCount", s.emitCount},
            {"particleSize", s.particleSize},
            {"sizeDecay", s.sizeDecay},
            {"emitterScale", s.emitterScale},
            {"emitterRotation", s.emitterRotation}};
}

// Floats use %g, so [2.0, 0.5] prints "(2 0.5)", and an object such as {a: 1} prints "{a 1}".
std::string text(const json& value) {
    if (value.is_string()) return "\"" + value.get<std::string>() + "\"";
    if (value.is_number_float()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value.get<double>());
        return buffer;
    }
    if (value.is_array()) {
        std::string joined;
        for (const json& item : value)
            joined += (joined.empty() ? "" : " ") + text(item);
        return "(" + joined + ")";
    }
    if (value.is_object()) {
        std::string joined;
        for (const auto& [key, item] : value.items())
            joined += (joined.empty() ? "" : ", ") + key + " " + text(item);
        return "{" + joined + "}";
    }
    return value.dump();
}

} // namespace

void describeSimulation(const svg::Node& node, json& entry) {
    // Only the first matching class adds a section; a node is never described twice.
    if (auto* s = dynamic_cast<const svg::ParticleSystem*>(&node))
        entry["simulation"] = particleSystem(*s);
    else if (auto* e = dynamic_cast<const svg::ParticleEmitter*>(&node))
        entry["simulation"] = emitter(*e);
    else if (auto* f = dynamic_cast<const svg::ParticleForce*>(&node))
        entry["simulation"] = strengthOf("force", *f);
    else if (auto* c = dynamic_cast<const svg::ParticleCollider*>(&node))
        entry["simulation"] = strengthOf("collider", *c);
    else if (auto* springs = dynamic_cast<const svg::SpringSystem*>(&node))
        entry["simulation"] = springSystem(*springs);
    else if (auto* spray = dynamic_cast<const svg::ShapeSpray*>(&node))
        entry["simulation"] = shapeSpray(*spray);
}

void formatSimulation(std::ostringstream& out, const json& node, int depth) {
    if (!node.contains("simulation")) return;
    const json& simulation = node["simulation"];
    // The line is indented 2 * depth + 8 spaces, four deeper than its node's line.
    out << std::string(size_t(2 * depth + 8), ' ') << simulation["kind"].get<std::string>() << ":";
    for (const auto& [key, value] : simulation.items())
        if (key != "kind") out << " " << key << " " << text(value) << ";";
    out << "\n";
}

} // namespace tyx::tools
