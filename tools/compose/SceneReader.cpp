/*
 * Builds a scene's node tree from its JSON description, reporting problems through the JSON
 * reader's diagnostics. readScene() reads each top-level entry with readNode(). readNode() takes
 * the node type from "type" or infers it from the keys present, then passes the entry to a
 * type-specific reader, or to RepeatersReader or SimulationReader, and finishes with readCommon()
 * for the name, transform, flags and controllers. Nodes that name other nodes register callbacks
 * through refer(). readScene() runs these only after the whole tree is read without errors, using
 * an index of every node by name. Most readers return null or false on failure; the style reader
 * compares error counts, because a failed paint and "none" both give a null paint.
 */
#include "compose/SceneReader.h"

#include <cmath>
#include <filesystem>

#include "compose/PathData.h"
#include "compose/RepeatersReader.h"
#include "compose/SimulationReader.h"
#include "compose/SvgImport.h"
#include "svg/Camera.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/MorphModel.h"
#include "svg/MorphModelController.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::compose {

using core::Ref;
using math::Mat3;
using math::Vec2;
using svg::NodeTransform;

namespace {

// Multiplying an angle in degrees by this gives radians.
constexpr double degrees = 0.017453292519943295;
// Deeper trees are refused: the scene is walked recursively.
constexpr int maxDepth = 200;

// Visits a node and then its subtree in pre-order, children in sibling order.
template <class F> void forSubtree(svg::Node& node, F&& visit) {
    visit(node);
    for (svg::Node* child = node.firstChild(); child; child = child->nextSibling())
        forSubtree(*child, visit);
}

// Returns the first node in pre-order with the name, or null. The walk still visits the rest of
// the tree.
svg::Node* findByName(svg::Node& root, const std::string& name) {
    svg::Node* found = nullptr;
    forSubtree(root, [&](svg::Node& node) {
        if (!found && node.name() == name) found = &node;
    });
    return found;
}

// The box of a node's geometry in its own coordinates (before its local
// matrix): a model's path bounds, or the children's boxes mapped by their
// pre-matrices.
math::Box2 geometryBounds(svg::Node& node, int depth = 0) {
    // A model with a path answers with its own bounds and its children are not looked at.
    if (auto* model = dynamic_cast<svg::Model*>(&node); model && model->path) return model->localBounds();
    math::Box2 box;
    if (depth > maxDepth) return box;
    for (svg::Node* child = node.firstChild(); child; child = child->nextSibling()) {
        const math::Box2 b = geometryBounds(*child, depth + 1);
        // A box whose min.x exceeds max.x counts as empty, for example a child with no geometry,
        // and is skipped.
        if (b.min.x > b.max.x) continue;
        const NodeTransform& t = child->transform();
        // Only the child's pre-matrix is applied, not its translation, rotation or scale. Mapping
        // all four corners keeps the box correct under rotation and skew.
        const Mat3 m = (t.flags & NodeTransform::HasPreMatrix) ? t.preMatrix : Mat3();
        for (Vec2 corner : {b.min, b.max, Vec2(b.min.x, b.max.y), Vec2(b.max.x, b.min.y)})
            box.add(m.transformPoint(corner));
    }
    return box;
}

} // namespace

// Relative files are taken from the base directory and normalised: base "scenes" and
// "../art/a.svg" give "art/a.svg". Absolute paths, and any path when there is no base directory,
// are returned unchanged.
std::string SceneReader::resolve(const std::string& file) const {
    const std::filesystem::path p(file);
    if (p.is_absolute() || baseDir_.empty()) return file;
    return (std::filesystem::path(baseDir_) / p).lexically_normal().string();
}

// `references_` and `names_` hold the state of one scene only, so they are cleared on entry and
// again before returning.
Ref<svg::Group> SceneReader::readScene(const Json& nodes, const std::string& path, const std::string& name) {
    references_.clear();
    names_.clear();
    Ref<svg::Group> root(new svg::Group);
    root->setName(name);
    // The root is made before the array check, so a non-array gives null, and the root is freed as
    // its reference goes away.
    if (!json_.isArray(nodes, path)) return nullptr;
    const int errors = json_.diagnostics().errorCount();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (Ref<svg::Node> node = readNode(nodes[i], JsonReader::at(path, i))) root->appendChild(node);
    // References are resolved only in a tree read without errors. The index is built in pre-order,
    // which makes "the first" of duplicate names the first in pre-order.
    if (json_.diagnostics().errorCount() == errors) {
        forSubtree(*root, [&](svg::Node& node) { names_[node.name()].push_back(&node); });
        for (auto& resolveReference : references_)
            resolveReference();
    }
    references_.clear();
    names_.clear();
    // An error from a reference also counts, so such a scene is abandoned too.
    if (json_.diagnostics().errorCount() == errors) return root;
    // Controllers may point back into the tree: cut every link so that the
    // abandoned nodes are freed.
    std::vector<Ref<svg::Node>> abandoned;
    // `abandoned` holds a reference to every node while the links are released, so no node is
    // freed while the loop is still using it.
    forSubtree(*root, [&](svg::Node& node) { abandoned.emplace_back(&node); });
    for (const Ref<svg::Node>& node : abandoned)
        node->releaseLinks();
    return nullptr;
}

// The name is read now but looked up when readScene() runs the callback. A missing name is
// reported at this reference's path, and `use` then does not run.
void SceneReader::refer(const Json& j, const std::string& path, std::function<void(svg::Node&)> use) {
    std::string name;
    if (!json_.string(j, path, name)) return;
    references_.push_back([this, name, path, use = std::move(use)]() {
        const auto found = names_.find(name);
        if (found == names_.end()) {
            json_.fail(path, "no node named \"" + name + "\" in this scene");
            return false;
        }
        if (found->second.size() > 1) json_.warn(path, "several nodes are named \"" + name + "\"; the first is used");
        use(*found->second.front());
        return true;
    });
}

Ref<svg::Node> SceneReader::readNode(const Json& j, const std::string& path) {
    if (!json_.isObject(j, path)) return nullptr;
    // Depth is taken as the number of '/' characters in the JSON path. This keeps the recursive
    // readers and forSubtree within maxDepth levels.
    if (std::count(path.begin(), path.end(), '/') > maxDepth) {
        json_.fail(path, "nodes are nested too deep");
        return nullptr;
    }
    std::string type;
    // Without "type", the keys decide in this order: "file" makes an svg node, "path" a model,
    // "shapes" a morph, and anything else a group. An entry with both "file" and "path" is read as
    // svg.
    if (j.contains("type")) {
        if (!json_.string(j["type"], JsonReader::at(path, "type"), type)) return nullptr;
    } else if (j.contains("file"))
        type = "svg";
    else if (j.contains("path"))
        type = "model";
    else if (j.contains("shapes"))
        type = "morph";
    else
        type = "group";

    Ref<svg::Node> node;
    if (isTextImageType(type)) return readTextImageNode(type, j, path);
    if (type == "svg") return readSvgNode(j, path);
    if (type == "model") return readModelNode(j, path);
    if (type == "morph") return readMorphNode(j, path);
    if (isSkinFieldsType(type)) return readSkinFieldsNode(type, j, path);
    // The two readers say whether they took the type. If one did, its node, or null after an
    // error, is returned as it is.
    if (RepeatersReader::read(*this, type, j, path, node)) return node;
    if (SimulationReader::read(*this, type, j, path, node)) return node;
    if (type == "group") {
        json_.checkKeys(j, path,
                        {"type", "name", "translate", "rotate", "scale", "skew", "pivot", "visible", "enabled",
                         "controllers", "children"});
        node = Ref<svg::Node>(new svg::Group);
    } else if (type == "camera") {
        json_.checkKeys(
            j, path,
            {"type", "name", "translate", "rotate", "scale", "skew", "pivot", "visible", "enabled", "controllers"});
        node = Ref<svg::Node>(new svg::Camera);
        // This default name is set before readCommon(), so a "name" key overrides it.
        node->setName("camera");
    } else {
        json_.fail(JsonReader::at(path, "type"),
                   "unknown node type \"" + type +
                       "\" (group, svg, model, morph, camera, text, pathText, image, colorTransform, clip, "
                       "scissor, skinned, bone, imageField, gridField, objectLayer, objectGrid, clone, radialClone, "
                       "pathClone, gridClone, pathTransformer, multiTransformer, drawTransformer, sequence, "
                       "spiderGraph)");
        return nullptr;
    }
    // Children are read before readCommon(), so a "center" pivot can include their geometry.
    if (j.contains("children") && !readChildren(j["children"], JsonReader::at(path, "children"), *node)) return nullptr;
    if (!readCommon(j, path, *node)) return nullptr;
    return node;
}

bool SceneReader::readChildren(const Json& j, const std::string& path, svg::Node& parent) {
    if (!json_.isArray(j, path)) return false;
    bool ok = true;
    // A failed child is left out and reading continues, so errors in later siblings are still
    // reported. The node as a whole still fails.
    for (size_t i = 0; i < j.size(); ++i) {
        if (Ref<svg::Node> child = readNode(j[i], JsonReader::at(path, i)))
            parent.appendChild(child);
        else
            ok = false;
    }
    return ok;
}

// Each key present sets its value and its transform flag. The first key that fails to read stops
// the rest and returns false.
bool SceneReader::readCommon(const Json& j, const std::string& path, svg::Node& node) {
    NodeTransform& t = node.transform();
    auto key = [&](const char* name) { return JsonReader::at(path, name); };
    std::string name;
    if (j.contains("name")) {
        if (!json_.string(j["name"], key("name"), name)) return false;
        node.setName(name);
    }
    if (j.contains("translate")) {
        if (!json_.vec2(j["translate"], key("translate"), t.translation)) return false;
        t.flags |= NodeTransform::HasTranslation;
    }
    if (j.contains("rotate")) {
        if (!json_.number(j["rotate"], key("rotate"), t.rotation)) return false;
        // Stored in radians: 90 becomes about 1.5708.
        t.rotation = float(t.rotation * degrees);
        t.flags |= NodeTransform::HasRotation;
    }
    if (j.contains("scale")) {
        const Json& s = j["scale"];
        if (s.is_number()) {
            if (!json_.number(s, key("scale"), t.scale.x)) return false;
            // A single number scales both axes equally.
            t.scale.y = t.scale.x;
        } else if (!json_.vec2(s, key("scale"), t.scale)) {
            return false;
        }
        t.flags |= NodeTransform::HasScale;
    }
    if (j.contains("skew")) {
        Vec2 angles;
        if (!json_.vec2(j["skew"], key("skew"), angles)) return false;
        // Skew angles are stored as tangents: 45 degrees becomes 1, and 0 becomes 0.
        t.skew = {float(std::tan(angles.x * degrees)), float(std::tan(angles.y * degrees))};
        t.flags |= NodeTransform::HasSkew;
    }
    if (j.contains("pivot")) {
        const Json& p = j["pivot"];
        if (p.is_string() && p.get<std::string>() == "center") {
            const math::Box2 box = geometryBounds(node);
            // "center" is the middle of the node's geometry box, falling back to the origin when
            // that box is empty.
            t.pivot = box.min.x <= box.max.x ? (box.min + box.max) * 0.5f : Vec2();
        } else if (!json_.vec2(p, key("pivot"), t.pivot)) {
            return false;
        }
        t.flags |= NodeTransform::HasPivot;
    }
    for (auto [name, flag] : {std::pair{"visible", svg::Node::Visible}, std::pair{"enabled", svg::Node::Enabled}}) {
        bool on = true;
        if (!j.contains(name)) continue;
        if (!json_.boolean(j[name], key(name), on)) return false;
        // A flag is only changed when its key is present, and the node keeps its own state
        // otherwise.
        node.setFlag(flag, on);
    }
    return !j.contains("controllers") || readControllers(j["controllers"], key("controllers"), node);
}

Ref<svg::Node> SceneReader::readSvgNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path,
                    {"type", "name", "file", "id", "animate", "translate", "rotate", "scale", "skew", "pivot",
                     "visible", "enabled", "controllers"});
    std::string file, id;
    if (!j.contains("file")) {
        json_.fail(path, "an svg node needs a \"file\"");
        return nullptr;
    }
    if (!json_.string(j["file"], JsonReader::at(path, "file"), file)) return nullptr;
    if (j.contains("id") && !json_.string(j["id"], JsonReader::at(path, "id"), id)) return nullptr;
    // The resolved file is recorded as a dependency before importing, so it is listed even when
    // the import fails.
    const std::string resolved = resolve(file);
    dependencies_.push_back(resolved);
    Ref<svg::Group> group =
        importSvgFile(resolved, std::filesystem::path(file).stem().string(), json_.diagnostics(), id, assets_);
    if (!group) return nullptr;
    // The node's own keys are applied to the imported group before the "animate" entries are
    // applied to its elements.
    if (!readCommon(j, path, *group)) return nullptr;
    if (j.contains("animate")) {
        const Json& animate = j["animate"];
        const std::string animatePath = JsonReader::at(path, "animate");
        if (!json_.isObject(animate, animatePath)) return nullptr;
        for (const auto& item : animate.items()) {
            const std::string itemPath = JsonReader::at(animatePath, item.key());
            // The keys of "animate" name imported elements, and the first element in pre-order
            // with that name is used.
            svg::Node* target = findByName(*group, item.key());
            if (!target) {
                json_.fail(itemPath, "\"" + file + "\" has no element with id \"" + item.key() + "\"");
                return nullptr;
            }
            const Json& settings = item.value();
            // An array is read as a list of controllers for that element; an object is read as a
            // subset of the common keys.
            if (settings.is_array()) {
                if (!readControllers(settings, itemPath, *target)) return nullptr;
                continue;
            }
            if (!json_.isObject(settings, itemPath)) return nullptr;
            json_.checkKeys(settings, itemPath,
                            {"translate", "rotate", "scale", "skew", "pivot", "visible", "enabled", "controllers"});
            if (!readCommon(settings, itemPath, *target)) return nullptr;
        }
    }
    return group;
}

// Returns false on the first invalid value, and otherwise when any error was reported while
// reading, including one from readPaint.
bool SceneReader::readStyle(const Json& j, const std::string& path, svg::Model& model) {
    const int errors = json_.diagnostics().errorCount();
    auto key = [&](const char* name) { return JsonReader::at(path, name); };
    if (j.contains("fill")) model.fillPaint = readPaint(j["fill"], key("fill"));
    if (j.contains("stroke")) model.strokePaint = readPaint(j["stroke"], key("stroke"));
    if (j.contains("strokeWidth") && !json_.number(j["strokeWidth"], key("strokeWidth"), model.strokeWidth))
        return false;
    // The width and miter limit are checked whether or not their keys were given, so their current
    // values on the model must also pass.
    if (model.strokeWidth < 0) {
        json_.fail(key("strokeWidth"), "the stroke width cannot be negative");
        return false;
    }
    if (j.contains("miterLimit") && !json_.number(j["miterLimit"], key("miterLimit"), model.miterLimit)) return false;
    if (model.miterLimit < 1) {
        json_.fail(key("miterLimit"), "the miter limit is at least 1");
        return false;
    }
    if (j.contains("dashOffset") && !json_.number(j["dashOffset"], key("dashOffset"), model.dashPhase)) return false;
    struct Choice {
        const char* key;
        uint8_t* field; // the enum's byte
        std::initializer_list<const char*> names;
    };
    for (const Choice& c : {Choice{"cap", reinterpret_cast<uint8_t*>(&model.capStyle), {"butt", "round", "square"}},
                            Choice{"join", reinterpret_cast<uint8_t*>(&model.joinStyle), {"miter", "round", "bevel"}},
                            Choice{"fillRule", reinterpret_cast<uint8_t*>(&model.fillRule), {"evenodd", "nonzero"}}}) {
        if (!j.contains(c.key)) continue;
        std::string value;
        if (!json_.string(j[c.key], key(c.key), value)) return false;
        // The value's position in the list is written into the enum's byte: "round" for join gives
        // 1 and "evenodd" for fillRule gives 0.
        const auto found = std::find_if(c.names.begin(), c.names.end(), [&](const char* n) { return value == n; });
        if (found == c.names.end()) {
            json_.fail(key(c.key), "unknown " + std::string(c.key) + " \"" + value + "\"");
            return false;
        }
        *c.field = uint8_t(found - c.names.begin());
    }
    if (j.contains("dash")) {
        const Json& d = j["dash"];
        std::vector<float> lengths;
        if (!json_.isArray(d, key("dash"))) return false;
        for (size_t i = 0; i < d.size(); ++i) {
            float v = 0;
            if (!json_.number(d[i], JsonReader::at(key("dash"), i), v)) return false;
            if (v < 0) {
                json_.fail(JsonReader::at(key("dash"), i), "dash lengths cannot be negative");
                return false;
            }
            lengths.push_back(v);
        }
        // An odd number of lengths is repeated once to make an even count: [4, 2, 1] becomes [4,
        // 2, 1, 4, 2, 1].
        if (lengths.size() % 2) lengths.insert(lengths.end(), lengths.begin(), lengths.end());
        model.dashPattern = Ref<vg::DashPattern>(new vg::DashPattern);
        model.dashPattern->setDashLengths(lengths);
    }
    if (j.contains("geometryScale")) {
        float scale = 1;
        if (!json_.number(j["geometryScale"], key("geometryScale"), scale)) return false;
        // Written as !(scale > 0) so that NaN is rejected along with zero and negative values.
        if (!(scale > 0) || scale > vg::maxFlattenScale) {
            json_.fail(key("geometryScale"), "the geometry scale must be above 0 and at most 65536");
            return false;
        }
        model.setGeometryScale(scale);
    }
    return json_.diagnostics().errorCount() == errors;
}

Ref<vg::Paint> SceneReader::readPaint(const Json& j, const std::string& path) {
    // "none" gives a null paint without an error, which is the same result as a failed read.
    // Callers tell them apart by the error count.
    if (j.is_string() && j.get<std::string>() == "none") return nullptr;
    // A reference as SVG writes it: the description has no paint servers to
    // name, and a reference that finds none paints nothing.
    if (j.is_string() && j.get<std::string>().rfind("url(", 0) == 0) {
        json_.warn(path, "\"" + j.get<std::string>() +
                             "\" refers to nothing here (write gradients as objects): nothing is painted");
        return nullptr;
    }
    // A string or array is read as a solid colour, and anything else must be a gradient object.
    if (j.is_string() || j.is_array()) {
        math::Vec4 color;
        if (!json_.color(j, path, color)) return nullptr;
        Ref<vg::Paint> paint(new vg::Paint);
        paint->setColor(color);
        return paint;
    }
    if (!json_.isObject(j, path)) return nullptr;
    json_.checkKeys(j, path, {"linear", "radial", "conical", "spherical", "stops", "spread", "tint", "offset"});
    // The gradient is built in three steps: its geometry first, then the optional tint and ramp
    // offset, and finally the required stops.
    Ref<vg::Paint> paint = readGradientGeometry(j, path);
    if (!paint) return nullptr;
    auto key = [&](const char* name) { return JsonReader::at(path, name); };
    if (j.contains("tint")) {
        math::Vec4 tint;
        if (!json_.color(j["tint"], key("tint"), tint)) return nullptr;
        paint->setColor(tint);
        paint->setPaintType(uint8_t(paint->paintType() + 5)); // the tinted kinds follow the plain ones by 5
    }
    if (j.contains("offset")) {
        float offset = 0;
        if (!json_.number(j["offset"], key("offset"), offset)) return nullptr;
        paint->setRampOffset(offset);
    }
    Ref<vg::ColorRamp> ramp = readRamp(j, path);
    if (!ramp) return nullptr;
    paint->setColorRamp(ramp);
    return paint;
}

// The kind and the geometry of a gradient paint: exactly one of the keys
// linear, radial, conical, spherical.
Ref<vg::Paint> SceneReader::readGradientGeometry(const Json& j, const std::string& path) {
    const char* kinds[] = {"linear", "radial", "conical", "spherical"};
    int kind = -1;
    // A second kind key sets `kind` to 4, so an object with, for example, both linear and radial
    // is rejected.
    for (int i = 0; i < 4; ++i)
        if (j.contains(kinds[i])) kind = kind < 0 ? i : 4;
    if (kind < 0 || kind > 3) {
        json_.fail(path, "a gradient paint needs exactly one of linear, radial, conical, spherical");
        return nullptr;
    }
    const std::string gpath = JsonReader::at(path, kinds[kind]);
    const Json& g = j[kinds[kind]];
    if (!json_.isObject(g, gpath)) return nullptr;
    json_.checkKeys(g, gpath, {"from", "to", "center", "focus", "radius"});
    Vec2 from, to, center, focus;
    float radius = vg::Paint::defaultRadius;
    bool ok = true;
    // After the first failure `ok` stays false, and the remaining keys are no longer read, so only
    // one error is reported.
    auto get = [&](const char* name, Vec2& v) {
        if (g.contains(name)) ok = ok && json_.vec2(g[name], JsonReader::at(gpath, name), v);
    };
    get("from", from);
    get("to", to);
    get("center", center);
    // The focus defaults to the center unless "focus" is given.
    focus = center;
    get("focus", focus);
    if (g.contains("radius")) ok = ok && json_.number(g["radius"], JsonReader::at(gpath, "radius"), radius);
    if (!ok) return nullptr;
    Ref<vg::Paint> paint(new vg::Paint);
    paint->setColor({1, 1, 1, 1});
    // The paint type is Linear plus the index in `kinds`, so the four kinds are taken as
    // consecutive values.
    paint->setPaintType(uint8_t(vg::Paint::Linear + kind));
    if (kind == 0) {
        paint->setStart(from);
        paint->setEnd(to);
    } else if (kind == 1) {
        paint->setRadialGradient(center, focus, radius);
    } else {
        paint->setStart(center);
        // Conical and spherical use only the center and the radius. The radius is raised to at
        // least minimumRadius.
        paint->setRadius(std::max(radius, vg::Paint::minimumRadius));
    }
    return paint;
}

// "stops": [[offset, colour], ...] and "spread".
Ref<vg::ColorRamp> SceneReader::readRamp(const Json& j, const std::string& path) {
    const std::string spath = JsonReader::at(path, "stops");
    if (!j.contains("stops")) {
        json_.fail(path, "a gradient needs \"stops\"");
        return nullptr;
    }
    const Json& s = j["stops"];
    if (!json_.isArray(s, spath)) return nullptr;
    std::vector<vg::ColorStop> stops;
    for (size_t i = 0; i < s.size(); ++i) {
        const std::string where = JsonReader::at(spath, i);
        vg::ColorStop stop;
        // Each stop must be a two-element array. Stops are kept in the order written.
        if (!s[i].is_array() || s[i].size() != 2) {
            json_.fail(where, "a stop is [offset, colour]");
            return nullptr;
        }
        if (!json_.number(s[i][0], JsonReader::at(where, 0), stop.offset) ||
            !json_.color(s[i][1], JsonReader::at(where, 1), stop.color))
            return nullptr;
        stops.push_back(stop);
    }
    Ref<vg::ColorRamp> ramp(new vg::ColorRamp);
    ramp->setStops(std::move(stops));
    if (j.contains("spread")) {
        std::string spread;
        const std::string where = JsonReader::at(path, "spread");
        if (!json_.string(j["spread"], where, spread)) return nullptr;
        // Without "spread" the ramp keeps its default spread mode.
        if (spread == "pad")
            ramp->setSpreadMode(vg::ColorRamp::Pad);
        else if (spread == "repeat")
            ramp->setSpreadMode(vg::ColorRamp::Repeat);
        else if (spread == "reflect")
            ramp->setSpreadMode(vg::ColorRamp::Reflect);
        else {
            json_.fail(where, "unknown spread \"" + spread + "\" (pad, repeat, reflect)");
            return nullptr;
        }
    }
    return ramp;
}

Ref<svg::Node> SceneReader::readModelNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path,
                    {"type",   "name",       "path", "fill",       "stroke",   "strokeWidth",   "cap",
                     "join",   "miterLimit", "dash", "dashOffset", "fillRule", "geometryScale", "translate",
                     "rotate", "scale",      "skew", "pivot",      "visible",  "enabled",       "controllers"});
    std::string d;
    if (!j.contains("path")) {
        json_.fail(path, "a model needs a \"path\"");
        return nullptr;
    }
    if (!json_.string(j["path"], JsonReader::at(path, "path"), d)) return nullptr;
    PathData data;
    PathDataError error;
    if (!parsePathData(d, data, error)) {
        json_.fail(JsonReader::at(path, "path"),
                   "malformed path data at character " + std::to_string(error.offset) + ": " + error.text);
        return nullptr;
    }
    Ref<vg::Path> shape(new vg::Path);
    shape->setData(data.commands, data.coordinates);
    Ref<svg::Model> model(new svg::Model);
    model->setName("model");
    model->setPath(shape);
    // A model with neither fill nor stroke is filled black. Given only a stroke, it has no fill.
    if (!j.contains("fill") && !j.contains("stroke")) model->fillPaint = readPaint("black", path);
    // The style is read before the common keys, so a "center" pivot sees the model's path.
    if (!readStyle(j, path, *model) || !readCommon(j, path, *model)) return nullptr;
    return model;
}

// A key shape: path data, or {"file": ..., "id": ...} naming an SVG element
// (whose matrix comes with it, and whose model becomes `styleSource` when
// there is none yet).
bool SceneReader::readMorphShape(const Json& j, const std::string& path, Ref<vg::Path>& shape, Mat3& matrix,
                                 Ref<svg::Model>& styleSource) {
    // A shape that the parser or the import fails on leaves this empty path in `shape`.
    shape = Ref<vg::Path>(new vg::Path);
    if (j.is_string()) {
        PathData data;
        PathDataError error;
        if (!parsePathData(j.get<std::string>(), data, error)) {
            json_.fail(path, "malformed path data at character " + std::to_string(error.offset) + ": " + error.text);
            return false;
        }
        shape->setData(data.commands, data.coordinates);
        return true;
    }
    if (!json_.isObject(j, path)) return false;
    json_.checkKeys(j, path, {"file", "id"});
    std::string file, id;
    if (!j.contains("file") || !j.contains("id")) {
        json_.fail(path, "a shape is path data or {\"file\": ..., \"id\": ...}");
        return false;
    }
    if (!json_.string(j["file"], JsonReader::at(path, "file"), file) ||
        !json_.string(j["id"], JsonReader::at(path, "id"), id))
        return false;
    // Unlike readSvgNode(), the import gets no asset store and is named "shape".
    dependencies_.push_back(resolve(file));
    Ref<svg::Group> group = importSvgFile(resolve(file), "shape", json_.diagnostics(), id);
    if (!group) return false;
    auto* model = dynamic_cast<svg::Model*>(findByName(*group, id));
    if (!model || !model->path) {
        json_.fail(path, "element \"" + id + "\" of \"" + file + "\" is not a shape");
        return false;
    }
    shape = model->path;
    auto pre = [](const svg::Node& n) {
        return (n.transform().flags & NodeTransform::HasPreMatrix) ? n.transform().preMatrix : Mat3();
    };
    // The shape's matrix combines the imported group's pre-matrix with the element's own. Either
    // is treated as identity when it has none.
    matrix = pre(*group) * pre(*model);
    // Only the first SVG shape becomes the style source; later shapes add only their paths.
    if (!styleSource) styleSource = Ref<svg::Model>(model);
    return true;
}

Ref<svg::Node> SceneReader::readMorphNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path, {"type",        "name",          "shapes",    "position",   "fill",  "stroke",
                              "strokeWidth", "cap",           "join",      "miterLimit", "dash",  "dashOffset",
                              "fillRule",    "geometryScale", "translate", "rotate",     "scale", "skew",
                              "pivot",       "visible",       "enabled",   "controllers"});
    const std::string spath = JsonReader::at(path, "shapes");
    if (!j.contains("shapes")) {
        json_.fail(path, "a morph model needs \"shapes\"");
        return nullptr;
    }
    const Json& shapes = j["shapes"];
    if (!json_.isArray(shapes, spath)) return nullptr;
    // Fewer than two shapes leave nothing to blend between.
    if (shapes.size() < 2) {
        json_.fail(spath, "a morph model needs at least two shapes");
        return nullptr;
    }
    Ref<svg::MorphModel> morph(new svg::MorphModel);
    morph->setName("morph");
    Ref<svg::Model> styleSource; // the first shape taken from an SVG file
    Mat3 firstMatrix;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const std::string ipath = JsonReader::at(spath, i);
        Ref<vg::Path> shape;
        Mat3 matrix;
        if (!readMorphShape(shapes[i], ipath, shape, matrix, styleSource)) return nullptr;
        if (i == 0)
            firstMatrix = matrix;
        else if (!(matrix == firstMatrix))
            json_.warn(ipath, "the shape's transform differs from the first shape's; the first one is used");
        // A negative result means the path cannot be blended with the earlier shapes.
        if (morph->addMorphPath(shape) < 0) {
            json_.fail(ipath, "shape " + std::to_string(i) +
                                  " cannot be blended with the first: commands or coordinate counts differ");
            return nullptr;
        }
    }
    if (!(firstMatrix == Mat3())) {
        morph->transform().flags |= NodeTransform::HasPreMatrix;
        morph->transform().preMatrix = firstMatrix;
    }
    if (styleSource) {
        vg::Path* drawn = morph->path.get();
        // `keep` holds the blended path while copyFrom() runs, so the path survives if the copy
        // replaces `morph->path`.
        Ref<vg::Path> keep(drawn);
        morph->copyFrom(*styleSource);
        morph->path = keep; // the blended path stays the morph model's own
        morph->transform().fillPaintMatrix = styleSource->transform().fillPaintMatrix;
        morph->transform().strokePaintMatrix = styleSource->transform().strokePaintMatrix;
        // Only the paint-chain flags are copied from the style source, so the morph's own
        // pre-matrix flag is left as set above.
        morph->transform().flags |=
            styleSource->transform().flags & (NodeTransform::FillPaintChain | NodeTransform::StrokePaintChain);
    } else if (!j.contains("fill") && !j.contains("stroke")) {
        morph->fillPaint = readPaint("black", path);
    }
    // The description's style keys are read after the copied style, so they override it.
    if (!readStyle(j, path, *morph)) return nullptr;
    if (j.contains("position")) {
        Ref<svg::MorphModelController> controller(new svg::MorphModelController);
        // A failed envelope read gives null, and the morph is abandoned before the controller is
        // added.
        controller->position = json_.envelope(j["position"], JsonReader::at(path, "position"));
        if (!controller->position) return nullptr;
        morph->addController(controller);
    }
    // The common keys come last, so a "center" pivot uses the blended path.
    if (!readCommon(j, path, *morph)) return nullptr;
    return morph;
}

} // namespace tyx::compose
