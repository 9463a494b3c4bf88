#pragma once

#include <string>
#include <vector>

#include "compose/JsonReader.h"
#include "core/Ref.h"

namespace tyx::math {
class Envelope;
}
namespace tyx::svg {
class Node;
class ParticleEmitter;
} // namespace tyx::svg

namespace tyx::compose {

class SceneReader;

// The node types of particle systems: particleSystem, the emitters
// pointEmitter, circleEmitter, boxEmitter, lineEmitter and pathEmitter, the
// forces gravityForce, circleForce and boxForce, and the colliders
// circleCollider and boxCollider; springSystem over named nodes; shapeSpray
// with its animation (a ShapeSprayController). Emitters, forces and colliders are nodes of
// the scene, named by the system and resolved when the scene is complete.
class SimulationReader {
public:
    // False when `type` is none of these; otherwise `node` is the node read
    // (null when an error was reported).
    static bool read(SceneReader& scene, const std::string& type, const Json& j, const std::string& path,
                     core::Ref<svg::Node>& node);

private:
    explicit SimulationReader(SceneReader& scene) : s_(scene) {}
    bool readNode(const std::string& type, const Json& j, const std::string& path, core::Ref<svg::Node>& node);
    core::Ref<svg::Node> readSystem(const Json& j, const std::string& path);
    core::Ref<svg::Node> readEmitter(const std::string& type, const Json& j, const std::string& path);
    bool readEmitterData(const Json& j, const std::string& path, svg::ParticleEmitter& emitter);
    core::Ref<svg::Node> readForce(const std::string& type, const Json& j, const std::string& path);
    core::Ref<svg::Node> readSpringSystem(const Json& j, const std::string& path);
    core::Ref<svg::Node> readShapeSpray(const Json& j, const std::string& path);
    core::Ref<svg::Node> readCollider(const std::string& type, const Json& j, const std::string& path);
    // `names` (a list of node names) resolved into `out` as nodes of type T.
    template <class T>
    bool readNames(const Json& j, const std::string& path, const char* key, const char* what,
                   std::vector<core::Ref<T>>& out);
    bool optionalNumber(const Json& j, const std::string& path, const char* key, float& out);
    bool optionalEnvelope(const Json& j, const std::string& path, const char* key, core::Ref<math::Envelope>& out);

    SceneReader& s_;
};

} // namespace tyx::compose
