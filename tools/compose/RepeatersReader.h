#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compose/JsonReader.h"
#include "core/Ref.h"
#include "math/Vec.h"

namespace tyx::math {
class Envelope;
}
namespace tyx::svg {
class Drawable;
class Node;
} // namespace tyx::svg
namespace tyx::vg {
class Path;
}

namespace tyx::compose {

class SceneReader;

// The node types of the drawables that draw others and of the flip-book and
// graph drawables: clone, radialClone, pathClone, gridClone,
// pathTransformer, multiTransformer, drawTransformer, sequence, spiderGraph.
// Sources and graph nodes are named by node name and resolved when the
// scene is complete.
class RepeatersReader {
public:
    // False when `type` is none of these; otherwise `node` is the node read
    // (null when an error was reported).
    static bool read(SceneReader& scene, const std::string& type, const Json& j, const std::string& path,
                     core::Ref<svg::Node>& node);

private:
    explicit RepeatersReader(SceneReader& scene) : s_(scene) {}
    bool readNode(const std::string& type, const Json& j, const std::string& path, core::Ref<svg::Node>& node);
    core::Ref<svg::Node> readCloneNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readRadialCloneNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readPathCloneNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readGridCloneNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readPathTransformerNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readMultiTransformerNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readDrawTransformerNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readSequenceNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readSpiderGraphNode(const Json& j, const std::string& path);
    bool readSources(const Json& j, const std::string& path, std::vector<core::Ref<svg::Drawable>>& sources);
    bool optionalEnvelope(const Json& j, const std::string& path, const char* key, core::Ref<math::Envelope>& out,
                          bool timeArgument, double valueScale = 1);
    core::Ref<vg::Path> readPathValue(const Json& j, const std::string& path);
    bool count(const Json& j, const std::string& path, const char* key, int64_t low, int64_t& out);
    bool readGrid(const Json& j, const std::string& path, int32_t& columns, int32_t& rows, math::Vec2& extent);

    SceneReader& s_;
};

} // namespace tyx::compose
