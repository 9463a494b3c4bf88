// Node types of particle systems and of their emitters, forces and
// colliders, read from the description.

#include "compose/SimulationReader.h"

#include <memory>

#include "compose/SceneReader.h"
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
#include "vg/Path.h"

namespace tyx::compose {

using core::Ref;

namespace {

// Keys every node takes (readCommon).
#define TYX_COMMON_KEYS                                                                                                \
    "type", "name", "translate", "rotate", "scale", "skew", "pivot", "visible", "enabled", "controllers"
// Keys every emitter type accepts in addition to the common ones; readEmitterData reads each of
// them, so a key added here without a matching read there would be accepted and ignored.
#define TYX_EMITTER_KEYS                                                                                               \
    "particle", "rate", "rateVariance", "speed", "speedVariance", "size", "sizeVariance", "shrink", "shrinkVariance",  \
        "life", "lifeVariance", "animate"

// A description's pool is far below the player's own limit: a few hundred
// thousand particles already take seconds per frame.
constexpr double maxDescribedParticles = 100000;

} // namespace

// Entry point for one node: a short-lived reader bound to `scene` is made for it. Returns false
// only when `type` is not a simulation type, so the caller can try other readers; a read that
// fails returns true with `node` left null.
bool SimulationReader::read(SceneReader& scene, const std::string& type, const Json& j, const std::string& path,
                            Ref<svg::Node>& node) {
    SimulationReader reader(scene);
    return reader.readNode(type, j, path, node);
}

// The result says whether `type` was recognised, not whether reading succeeded; each branch
// reports its own errors and yields null on failure.
bool SimulationReader::readNode(const std::string& type, const Json& j, const std::string& path, Ref<svg::Node>& node) {
    if (type == "particleSystem")
        node = readSystem(j, path);
    else if (type == "pointEmitter" || type == "circleEmitter" || type == "boxEmitter" || type == "lineEmitter" ||
             type == "pathEmitter")
        node = readEmitter(type, j, path);
    else if (type == "gravityForce" || type == "circleForce" || type == "boxForce")
        node = readForce(type, j, path);
    else if (type == "shapeSpray")
        node = readShapeSpray(j, path);
    else if (type == "springSystem")
        node = readSpringSystem(j, path);
    else if (type == "circleCollider" || type == "boxCollider")
        node = readCollider(type, j, path);
    else
        return false;
    // Reached for every recognised type, including ones whose read failed and left `node` null.
    return true;
}

// An absent key leaves `out` at whatever default the object already holds and counts as success; a
// present key must be a number, otherwise `number` fails and false comes back.
bool SimulationReader::optionalNumber(const Json& j, const std::string& path, const char* key, float& out) {
    return !j.contains(key) || s_.json_.number(j[key], JsonReader::at(path, key), out);
}

// As optionalNumber, but for envelopes: an absent key leaves `out` untouched, and a present one
// succeeds only when `envelope` yields a non-null result.
bool SimulationReader::optionalEnvelope(const Json& j, const std::string& path, const char* key,
                                        Ref<math::Envelope>& out) {
    if (!j.contains(key)) return true;
    out = s_.json_.envelope(j[key], JsonReader::at(path, key));
    return bool(out);
}

// Nothing is appended while this runs. Each name registers a reference with the scene, and the
// typed node is appended to `out` only when that reference resolves, so `out` must still exist at
// that point. A node of the wrong type is reported there and left out of the list.
template <class T>
bool SimulationReader::readNames(const Json& j, const std::string& path, const char* key, const char* what,
                                 std::vector<Ref<T>>& out) {
    if (!j.contains(key)) return true;
    const std::string where = JsonReader::at(path, key);
    const Json& names = j[key];
    if (!s_.json_.isArray(names, where)) return false;
    // The length is checked before any reference is registered, so an overlong list registers none
    // of its entries.
    if (names.size() > svg::ParticleSystem::maxListed) {
        s_.json_.fail(where, "at most " + std::to_string(svg::ParticleSystem::maxListed) + " entries");
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string itemPath = JsonReader::at(where, i);
        // `itemPath` is captured by value so the error message keeps its location after this
        // loop's string is gone; `out` and `s_` are captured by reference.
        s_.refer(names[i], itemPath, [&s_ = s_, &out, itemPath, what](svg::Node& found) {
            // Naming a group under "forces", for example, fails this cast and reports that the
            // group "is not a force".
            auto* typed = dynamic_cast<T*>(&found);
            if (!typed) {
                s_.json_.fail(itemPath, "\"" + found.name() + "\" is not " + what);
                return;
            }
            out.emplace_back(typed);
        });
    }
    return true;
}

// `maxParticles` defaults to 1000 when absent. The damping default comes from the system itself.
Ref<svg::Node> SimulationReader::readSystem(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "maxParticles", "damping", "emitters", "forces", "colliders"});
    Ref<svg::ParticleSystem> system(new svg::ParticleSystem);
    system->setName("particle system");
    double count = 1000;
    if (j.contains("maxParticles") && !s_.json_.number(j["maxParticles"], JsonReader::at(path, "maxParticles"), count))
        return nullptr;
    // The negated form also rejects NaN, since both comparisons are false for it. The range is
    // checked before the int64 cast, so the cast only sees values from 1 to 100000. Examples: 2.5
    // fails because int64 gives 2; 0 fails the range; 5000 passes.
    if (!(count >= 1 && count <= maxDescribedParticles) || count != double(int64_t(count))) {
        s_.json_.fail(JsonReader::at(path, "maxParticles"), "must be a whole number from 1 to 100000");
        return nullptr;
    }
    // The pool is allocated here, so a refusal is reported as a failure to make it rather than as
    // a range error.
    if (!system->setMaxParticles(uint64_t(count))) {
        s_.json_.fail(JsonReader::at(path, "maxParticles"), "the pool could not be made");
        return nullptr;
    }
    // Starts from the system's own damping so that an absent key keeps it.
    double damping = system->damping();
    if (j.contains("damping") && !s_.json_.number(j["damping"], JsonReader::at(path, "damping"), damping))
        return nullptr;
    // Passing through float first stores exactly the value a float keeps; 0.1, for example,
    // becomes 0.100000001490116….
    system->setDamping(double(float(damping)));
    // The three lists only register references here. A listed node of the wrong type is reported
    // later, when the scene resolves its names.
    if (!readNames(j, path, "emitters", "an emitter", system->emitters()) ||
        !readNames(j, path, "forces", "a force", system->forces()) ||
        !readNames(j, path, "colliders", "a collider", system->colliders()))
        return nullptr;
    // The common keys are read last, after all of the system's own values have been accepted.
    if (!s_.readCommon(j, path, *system)) return nullptr;
    return system;
}

// Fills the fields shared by all emitter kinds. "particle" is required; every other value keeps
// the emitter's default when absent.
bool SimulationReader::readEmitterData(const Json& j, const std::string& path, svg::ParticleEmitter& emitter) {
    if (!j.contains("particle")) {
        s_.json_.fail(path, "\"particle\" (the name of the drawable each particle draws) is needed");
        return false;
    }
    const std::string where = JsonReader::at(path, "particle");
    svg::ParticleEmitter* target = &emitter;
    // The emitter is reached through a raw pointer at resolution time; the lambda does not own it.
    s_.refer(j["particle"], where, [&s_ = s_, target, where](svg::Node& found) {
        auto* drawable = dynamic_cast<svg::Drawable*>(&found);
        if (!drawable) {
            s_.json_.fail(where, "\"" + found.name() + "\" is not drawn (a group cannot be a particle)");
            return;
        }
        // Drawn as the particles only, not also in its own place.
        drawable->setFlag(svg::Node::Listed, false);
        // The particle is assigned only when the cast succeeded; otherwise `particle` keeps its
        // previous value and the error stands.
        target->particle = drawable;
    });
    // The chain stops at the first key that is present but not a number; the keys after it are not
    // read.
    if (!optionalNumber(j, path, "rate", emitter.rate) ||
        !optionalNumber(j, path, "rateVariance", emitter.rateVariance) ||
        !optionalNumber(j, path, "speed", emitter.speed) ||
        !optionalNumber(j, path, "speedVariance", emitter.speedVariance) ||
        !optionalNumber(j, path, "size", emitter.size) ||
        !optionalNumber(j, path, "sizeVariance", emitter.sizeVariance) ||
        !optionalNumber(j, path, "shrink", emitter.shrink) ||
        !optionalNumber(j, path, "shrinkVariance", emitter.shrinkVariance) ||
        !optionalNumber(j, path, "life", emitter.life) ||
        !optionalNumber(j, path, "lifeVariance", emitter.lifeVariance))
        return false;
    // "animate" must be an object, and only the "rate" and "shrink" envelopes are taken from it.
    if (j.contains("animate")) {
        const Json& a = j["animate"];
        const std::string at = JsonReader::at(path, "animate");
        if (!s_.json_.isObject(a, at)) return false;
        s_.json_.checkKeys(a, at, {"rate", "shrink"});
        if (!optionalEnvelope(a, at, "rate", emitter.rateEnvelope) ||
            !optionalEnvelope(a, at, "shrink", emitter.shrinkEnvelope))
            return false;
    }
    return true;
}

// Each branch checks its own key list and reads its geometry into `ok`. The emitter data and
// common keys follow in one chain that a failed geometry read cuts short.
Ref<svg::Node> SimulationReader::readEmitter(const std::string& type, const Json& j, const std::string& path) {
    Ref<svg::ParticleEmitter> emitter;
    bool ok = true;
    if (type == "pointEmitter") {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, TYX_EMITTER_KEYS});
        emitter = new svg::PointEmitter;
    } else if (type == "circleEmitter") {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, TYX_EMITTER_KEYS, "radius"});
        Ref<svg::CircleEmitter> circle(new svg::CircleEmitter);
        ok = optionalNumber(j, path, "radius", circle->radius);
        emitter = circle;
    } else if (type == "boxEmitter") {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, TYX_EMITTER_KEYS, "halfSize"});
        Ref<svg::BoxEmitter> box(new svg::BoxEmitter);
        // "halfSize" is optional and, when present, must be a two-number vector.
        ok = !j.contains("halfSize") || s_.json_.vec2(j["halfSize"], JsonReader::at(path, "halfSize"), box->halfSize);
        emitter = box;
    } else if (type == "lineEmitter") {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, TYX_EMITTER_KEYS, "length"});
        Ref<svg::LineEmitter> line(new svg::LineEmitter);
        ok = optionalNumber(j, path, "length", line->length);
        emitter = line;
    } else {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, TYX_EMITTER_KEYS, "model"});
        Ref<svg::PathEmitter> along(new svg::PathEmitter);
        // A path emitter without a model is rejected before its name or any other data is read.
        if (!j.contains("model")) {
            s_.json_.fail(path, "\"model\" (the name of the model whose path emits) is needed");
            return nullptr;
        }
        const std::string where = JsonReader::at(path, "model");
        svg::PathEmitter* target = along.get();
        // A node that is not a model reports an error, and `model` is set to null.
        s_.refer(j["model"], where, [&s_ = s_, target, where](svg::Node& found) {
            auto* model = dynamic_cast<svg::Model*>(&found);
            if (!model) s_.json_.fail(where, "\"" + found.name() + "\" is not a model");
            target->model = model;
        });
        emitter = along;
    }
    // The type string becomes the node's name, e.g. "circleEmitter".
    emitter->setName(type);
    // Short-circuit order: a geometry failure skips readEmitterData, and readCommon runs only when
    // everything before it succeeded.
    if (!ok || !readEmitterData(j, path, *emitter) || !s_.readCommon(j, path, *emitter)) return nullptr;
    return emitter;
}

// Gravity, circle and box forces share `strength` and its envelope. The final branch serves
// "boxForce", the only other type readNode sends here.
Ref<svg::Node> SimulationReader::readForce(const std::string& type, const Json& j, const std::string& path) {
    Ref<svg::ParticleForce> force;
    bool ok = true;
    if (type == "gravityForce") {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "strength", "animate"});
        force = new svg::GravityForce;
    } else if (type == "circleForce") {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "strength", "animate", "radius"});
        Ref<svg::CircleForce> circle(new svg::CircleForce);
        ok = optionalNumber(j, path, "radius", circle->radius);
        force = circle;
    } else {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "strength", "animate", "halfSize"});
        Ref<svg::BoxForce> box(new svg::BoxForce);
        ok = !j.contains("halfSize") || s_.json_.vec2(j["halfSize"], JsonReader::at(path, "halfSize"), box->halfSize);
        force = box;
    }
    force->setName(type);
    // Strength is read only after the geometry succeeded; an absent key keeps the force's default.
    if (!ok || !optionalNumber(j, path, "strength", force->strength)) return nullptr;
    if (j.contains("animate")) {
        const std::string at = JsonReader::at(path, "animate");
        // "animate" must be an object, and only a "strength" envelope is allowed in it.
        if (!s_.json_.isObject(j["animate"], at)) return nullptr;
        s_.json_.checkKeys(j["animate"], at, {"strength"});
        if (!optionalEnvelope(j["animate"], at, "strength", force->strengthEnvelope)) return nullptr;
    }
    if (!s_.readCommon(j, path, *force)) return nullptr;
    return force;
}

// Follows readForce step for step, with circle and box colliders taking `radius` or `halfSize`.
Ref<svg::Node> SimulationReader::readCollider(const std::string& type, const Json& j, const std::string& path) {
    Ref<svg::ParticleCollider> collider;
    bool ok = true;
    if (type == "circleCollider") {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "strength", "animate", "radius"});
        Ref<svg::CircleCollider> circle(new svg::CircleCollider);
        ok = optionalNumber(j, path, "radius", circle->radius);
        collider = circle;
    } else {
        s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "strength", "animate", "halfSize"});
        Ref<svg::BoxCollider> box(new svg::BoxCollider);
        ok = !j.contains("halfSize") || s_.json_.vec2(j["halfSize"], JsonReader::at(path, "halfSize"), box->halfSize);
        collider = box;
    }
    collider->setName(type);
    if (!ok || !optionalNumber(j, path, "strength", collider->strength)) return nullptr;
    if (j.contains("animate")) {
        const std::string at = JsonReader::at(path, "animate");
        if (!s_.json_.isObject(j["animate"], at)) return nullptr;
        s_.json_.checkKeys(j["animate"], at, {"strength"});
        if (!optionalEnvelope(j["animate"], at, "strength", collider->strengthEnvelope)) return nullptr;
    }
    if (!s_.readCommon(j, path, *collider)) return nullptr;
    return collider;
}

// "sources", "outline" and "model" are all required and are checked together, before anything is
// read.
Ref<svg::Node> SimulationReader::readShapeSpray(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path,
                       {TYX_COMMON_KEYS, "sources", "outline", "model", "pathPosition", "speed", "decay", "emit",
                        "size", "sizeDecay", "outlineScale", "outlineRotation", "animate"});
    Ref<svg::ShapeSpray> spray(new svg::ShapeSpray);
    spray->setName("shape spray");
    if (!j.contains("outline") || !j.contains("model") || !j.contains("sources")) {
        s_.json_.fail(path, "\"sources\", \"outline\" (path data) and \"model\" (the path travelled) are needed");
        return nullptr;
    }
    math::Mat3 matrix;
    Ref<svg::Model> styleSource;
    // The outline is read like a morph shape, straight into the spray's emitter path.
    if (!s_.readMorphShape(j["outline"], JsonReader::at(path, "outline"), spray->emitterPath, matrix, styleSource))
        return nullptr;
    // Any matrix other than a default Mat3, such as one coming from a transformed element, is
    // rejected, so the outline is always used in its own coordinates.
    if (!(matrix == math::Mat3())) {
        s_.json_.fail(JsonReader::at(path, "outline"), "an outline is path data or an element without a transform");
        return nullptr;
    }
    svg::ShapeSpray* target = spray.get();
    const std::string modelPath = JsonReader::at(path, "model");
    // A non-model reports an error and leaves `pathModel` null.
    s_.refer(j["model"], modelPath, [&s_ = s_, target, modelPath](svg::Node& found) {
        auto* model = dynamic_cast<svg::Model*>(&found);
        if (!model) s_.json_.fail(modelPath, "\"" + found.name() + "\" is not a model");
        target->pathModel = model;
    });
    const std::string where = JsonReader::at(path, "sources");
    const Json& names = j["sources"];
    if (!s_.json_.isArray(names, where)) return nullptr;
    // Entries beyond `maxListed` are skipped without an error, unlike readNames, which rejects an
    // overlong list.
    for (size_t i = 0; i < names.size() && i < svg::ParticleSystem::maxListed; ++i) {
        const std::string itemPath = JsonReader::at(where, i);
        s_.refer(names[i], itemPath, [&s_ = s_, target, itemPath](svg::Node& found) {
            auto* drawable = dynamic_cast<svg::Drawable*>(&found);
            if (!drawable)
                s_.json_.fail(itemPath, "\"" + found.name() + "\" is not drawn");
            else
                target->sources.emplace_back(drawable);
        });
    }
    // Position and rotation go through locals; the rotation is given in degrees in the
    // description.
    float rotation = 0, position = 0;
    if (!optionalNumber(j, path, "pathPosition", position) || !optionalNumber(j, path, "speed", spray->particleSpeed) ||
        !optionalNumber(j, path, "decay", spray->particleDecay) || !optionalNumber(j, path, "emit", spray->emitCount) ||
        !optionalNumber(j, path, "size", spray->particleSize) ||
        !optionalNumber(j, path, "sizeDecay", spray->sizeDecay) ||
        !optionalNumber(j, path, "outlineScale", spray->emitterScale) ||
        !optionalNumber(j, path, "outlineRotation", rotation))
        return nullptr;
    spray->pathPosition = position;
    // Degrees to radians by π/180: an "outlineRotation" of 90 becomes about 1.5708.
    spray->emitterRotation = float(rotation * 0.017453292519943295);
    if (j.contains("animate")) {
        const Json& a = j["animate"];
        const std::string at = JsonReader::at(path, "animate");
        if (!s_.json_.isObject(a, at)) return nullptr;
        s_.json_.checkKeys(
            a, at, {"speed", "decay", "emit", "size", "sizeDecay", "pathPosition", "outlineScale", "outlineRotation"});
        Ref<svg::ShapeSprayController> controller(new svg::ShapeSprayController);
        // Each envelope is optional; absent ones stay unset on the controller.
        if (!optionalEnvelope(a, at, "speed", controller->particleSpeed) ||
            !optionalEnvelope(a, at, "decay", controller->particleDecay) ||
            !optionalEnvelope(a, at, "emit", controller->emitCount) ||
            !optionalEnvelope(a, at, "size", controller->particleSize) ||
            !optionalEnvelope(a, at, "sizeDecay", controller->sizeDecay) ||
            !optionalEnvelope(a, at, "pathPosition", controller->pathPosition) ||
            !optionalEnvelope(a, at, "outlineScale", controller->emitterScale))
            return nullptr;
        // The rotation envelope is given the same degrees-to-radians factor that the static
        // rotation above uses.
        if (a.contains("outlineRotation")) {
            controller->emitterRotation =
                s_.json_.envelope(a["outlineRotation"], JsonReader::at(at, "outlineRotation"), 0.017453292519943295);
            if (!controller->emitterRotation) return nullptr;
        }
        // The controller is attached only when complete() holds; otherwise the envelopes read for
        // it are dropped without an error.
        if (controller->complete()) spray->addController(controller);
    }
    // The pool is set up after every number, including the emit count and size, has been read, and
    // bounds are computed only after that.
    if (!spray->setUpPool()) {
        s_.json_.fail(path, "the spray's particle pool could not be made");
        return nullptr;
    }
    spray->computeBounds();
    if (!s_.readCommon(j, path, *spray)) return nullptr;
    return spray;
}

// Points are node names (or {"node": name, "fixed": true}); springs are
// [a, b] or [a, b, restLength] over point indices. The points are added as
// their names resolve, in order, and the springs once the last one has.
Ref<svg::Node> SimulationReader::readSpringSystem(const Json& j, const std::string& path) {
    // "points" must be a non-empty array no longer than `maxPoints`; its entries are checked here
    // before any spring is parsed.
    s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "points", "springs", "force", "springsOn", "colliders", "sticky"});
    Ref<svg::SpringSystem> system(new svg::SpringSystem);
    system->setName("spring system");
    const std::string pointsPath = JsonReader::at(path, "points");
    if (!j.contains("points") || !s_.json_.isArray(j["points"], pointsPath) || j["points"].empty() ||
        j["points"].size() > svg::SpringSystem::maxPoints) {
        s_.json_.fail(pointsPath, "a list of 1 to 65536 point nodes is needed");
        return nullptr;
    }
    struct SpringRecord {
        int32_t a, b;
        float rest;
    };
    // Springs are parsed and checked against the point count before any point reference is
    // registered, so a bad spring fails the node with nothing left pending.
    std::vector<SpringRecord> springs;
    const size_t pointCount = j["points"].size();
    if (j.contains("springs")) {
        const std::string where = JsonReader::at(path, "springs");
        const Json& list = j["springs"];
        if (!s_.json_.isArray(list, where)) return nullptr;
        if (list.size() > svg::SpringSystem::maxSprings) {
            s_.json_.fail(where, "at most 262144 springs");
            return nullptr;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string at = JsonReader::at(where, i);
            const Json& item = list[i];
            double a = -1, b = -1, rest = 0;
            // A spring must be an array of 2 or 3 numbers; with 2 entries the rest length stays 0.
            const bool shaped = item.is_array() && (item.size() == 2 || item.size() == 3) &&
                                s_.json_.number(item[0], at, a) && s_.json_.number(item[1], at, b) &&
                                (item.size() == 2 || s_.json_.number(item[2], at, rest));
            // Rejects negative, out-of-range and fractional indices. With 4 points, [1, 4] fails
            // because 4 is not below 4, and [0.5, 1] fails because 0.5 is not whole.
            if (!shaped || a < 0 || b < 0 || a >= double(pointCount) || b >= double(pointCount) ||
                a != double(int64_t(a)) || b != double(int64_t(b))) {
                s_.json_.fail(at, "a spring is [a, b] or [a, b, restLength] with a and b point indices");
                return nullptr;
            }
            // The int32 casts only see whole indices below `pointCount`, which is bounded by
            // `maxPoints`.
            springs.push_back({int32_t(a), int32_t(b), float(rest)});
        }
    }
    svg::SpringSystem* target = system.get();
    // Shared pointers let every point's lambda count down the same counter and reach the same
    // spring list after this function has returned.
    auto pending = std::make_shared<size_t>(pointCount);
    auto records = std::make_shared<std::vector<SpringRecord>>(std::move(springs));
    for (size_t i = 0; i < pointCount; ++i) {
        const Json& item = j["points"][i];
        const std::string at = JsonReader::at(pointsPath, i);
        bool fixed = false;
        const Json* name = &item;
        // An object entry must name its node under "node" and may mark it "fixed"; any other value
        // is used directly as the name.
        if (item.is_object()) {
            s_.json_.checkKeys(item, at, {"node", "fixed"});
            if (!item.contains("node")) {
                s_.json_.fail(at, "\"node\" is needed");
                return nullptr;
            }
            name = &item["node"];
            if (item.contains("fixed")) {
                if (!item["fixed"].is_boolean()) {
                    s_.json_.fail(at, "\"fixed\" is true or false");
                    return nullptr;
                }
                fixed = item["fixed"].get<bool>();
            }
        }
        // Example: with 3 points and springs [0, 1] and [1, 2, 5], the counter drops 3→2→1→0 as
        // the points resolve, and only at 0 are both springs added, with rest lengths 0 and 5.
        s_.refer(*name, at, [target, fixed, pending, records](svg::Node& found) {
            target->addPoint(&found, fixed);
            // If any point's lambda never runs, the counter never reaches zero and no spring is
            // added.
            if (--*pending == 0)
                for (const SpringRecord& r : *records)
                    target->addSpring(r.a, r.b, r.rest);
        });
    }
    // Without "force" no force function is set; with it, the value must be a two-number vector.
    if (j.contains("force")) {
        Ref<svg::SpringForceFunction> force(new svg::SpringForceFunction);
        if (!s_.json_.vec2(j["force"], JsonReader::at(path, "force"), force->force)) return nullptr;
        system->forceFunction = force;
    }
    bool springsOn = true;
    if (j.contains("springsOn")) {
        if (!j["springsOn"].is_boolean()) {
            s_.json_.fail(JsonReader::at(path, "springsOn"), "is true or false");
            return nullptr;
        }
        springsOn = j["springsOn"].get<bool>();
    }
    // Springs are on by default; "springsOn": false leaves the system without a constraint
    // function.
    if (springsOn) system->constraintFunction = new svg::SpringConstraintFunction;
    // A physics function is made only when "colliders" or "sticky" is given.
    if (j.contains("colliders") || j.contains("sticky")) {
        Ref<svg::SpringPhysicsFunction> physics(new svg::SpringPhysicsFunction);
        if (j.contains("sticky")) {
            if (!j["sticky"].is_boolean()) {
                s_.json_.fail(JsonReader::at(path, "sticky"), "is true or false");
                return nullptr;
            }
            physics->sticky = j["sticky"].get<bool>();
        }
        if (j.contains("colliders")) {
            const std::string where = JsonReader::at(path, "colliders");
            const Json& list = j["colliders"];
            if (!s_.json_.isArray(list, where)) return nullptr;
            if (list.size() > svg::SpringPhysicsFunction::maxColliders) {
                s_.json_.fail(where, "at most 4096 colliders");
                return nullptr;
            }
            svg::SpringPhysicsFunction* function = physics.get();
            for (size_t i = 0; i < list.size(); ++i) {
                const std::string at = JsonReader::at(where, i);
                const Json& item = list[i];
                std::string shape;
                // Each collider entry must be an object with a node name and a shape of "circle"
                // or "box".
                if (!s_.json_.isObject(item, at)) return nullptr;
                s_.json_.checkKeys(item, at, {"node", "shape"});
                if (!item.contains("node") || !item.contains("shape") ||
                    !s_.json_.string(item["shape"], JsonReader::at(at, "shape"), shape) ||
                    (shape != "circle" && shape != "box")) {
                    s_.json_.fail(at, "a collider is {\"node\": name, \"shape\": \"circle\" or \"box\"}");
                    return nullptr;
                }
                // The shape string is mapped to the physics function's collider kind here, once,
                // instead of inside the lambda.
                const uint64_t kind =
                    shape == "circle" ? svg::SpringPhysicsFunction::Circle : svg::SpringPhysicsFunction::Box;
                // The collider is added when the name resolves, and any node type is accepted.
                s_.refer(item["node"], JsonReader::at(at, "node"),
                         [function, kind](svg::Node& found) { function->addCollider(kind, &found); });
            }
        }
        system->physicsFunction = physics;
    }
    // As with every node type here, the common keys are read last.
    if (!s_.readCommon(j, path, *system)) return nullptr;
    return system;
}

} // namespace tyx::compose
