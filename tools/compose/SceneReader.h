#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compose/JsonReader.h"
#include "core/Ref.h"
#include "math/Mat3.h"

namespace tyx::svg {
class Controller;
class Group;
class Model;
class Node;
} // namespace tyx::svg

namespace tyx::vg {
class ColorRamp;
class Font;
class Image;
class Paint;
class Path;
} // namespace tyx::vg

namespace tyx::compose {

class SceneAssets;

// Reads the node trees of the scenes: groups, SVG imports, models, morph
// models and cameras with their transforms and controllers. Files are
// resolved against `baseDir`; every file read is appended to
// `dependencies` (for --watch).
class SceneReader {
public:
    SceneReader(JsonReader& json, std::string baseDir, std::vector<std::string>& dependencies)
        : json_(json), baseDir_(std::move(baseDir)), dependencies_(dependencies) {}

    // The root group of a scene holding the nodes of the array `nodes`.
    // Node names referred to by controllers are resolved within the scene.
    // Null when an error was reported.
    core::Ref<svg::Group> readScene(const Json& nodes, const std::string& path, const std::string& name);

    // A file name of the description made usable from the working folder.
    std::string resolve(const std::string& file) const;

    // The fonts and images texts, images and SVG files use; without them
    // those nodes are errors and SVG text and images are skipped.
    void setAssets(SceneAssets* assets) { assets_ = assets; }
    SceneAssets* assets() const { return assets_; }

private:
    friend class ControllerReader;
    friend class SkinFieldsReader;

    // Skinned models, bones, fields, object layers and object grids
    // (SkinFieldsReader.cpp); null for another type.
    static bool isSkinFieldsType(const std::string& type);
    core::Ref<svg::Node> readSkinFieldsNode(const std::string& type, const Json& j, const std::string& path);
    friend class RepeatersReader;
    friend class SimulationReader;

    core::Ref<svg::Node> readNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readSvgNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readModelNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readMorphNode(const Json& j, const std::string& path);
    bool readMorphShape(const Json& j, const std::string& path, core::Ref<vg::Path>& shape, math::Mat3& matrix,
                        core::Ref<svg::Model>& styleSource);
    bool readChildren(const Json& j, const std::string& path, svg::Node& parent);
    bool readCommon(const Json& j, const std::string& path, svg::Node& node);
    bool readStyle(const Json& j, const std::string& path, svg::Model& model);
    core::Ref<vg::Paint> readPaint(const Json& j, const std::string& path);
    core::Ref<vg::Paint> readGradientGeometry(const Json& j, const std::string& path);
    core::Ref<vg::ColorRamp> readRamp(const Json& j, const std::string& path);
    bool readControllers(const Json& j, const std::string& path, svg::Node& node);
    // Calls `use` with the node named `name` once the scene is complete.
    void refer(const Json& j, const std::string& path, std::function<void(svg::Node&)> use);
    void collectNames(svg::Node& node);

    // Text, path text, image, colour transform, clip and scissor nodes
    // (TextImageReader.cpp).
    static bool isTextImageType(const std::string& type);
    core::Ref<svg::Node> readTextImageNode(const std::string& type, const Json& j, const std::string& path);
    core::Ref<svg::Node> readTextNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readPathTextNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readImageNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readColorTransformNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readClipNode(const Json& j, const std::string& path);
    core::Ref<svg::Node> readScissorNode(const Json& j, const std::string& path);
    vg::Font* readFontAndText(const Json& j, const std::string& path, std::string& text);
    bool readTextPaints(const Json& j, const std::string& path, core::Ref<vg::Paint>& fill,
                        core::Ref<vg::Paint>& stroke, uint8_t& blendMode);
    bool readBlendMode(const Json& j, const std::string& path, uint8_t& blendMode);
    vg::Image* readImageSource(const Json& j, const std::string& path);

    JsonReader& json_;
    std::string baseDir_;
    std::vector<std::string>& dependencies_;
    std::vector<std::function<bool()>> references_;
    std::unordered_map<std::string, std::vector<svg::Node*>> names_;
    SceneAssets* assets_ = nullptr;
};

} // namespace tyx::compose
