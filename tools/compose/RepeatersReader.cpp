// Node types of the drawables that draw others (clones, transformers) and of
// path sequences and spider graphs, read from the description.

#include <filesystem>

#include "compose/PathData.h"
#include "compose/RepeatersReader.h"
#include "compose/SceneReader.h"
#include "compose/SvgImport.h"
#include "svg/DrawableGroup.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/graphs/PathSequence.h"
#include "svg/graphs/PathSequenceController.h"
#include "svg/graphs/SpiderGraph.h"
#include "svg/repeaters/Clone.h"
#include "svg/repeaters/DrawTransformer.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/GridCloneController.h"
#include "svg/repeaters/MultiTransformer.h"
#include "svg/repeaters/PathClone.h"
#include "svg/repeaters/PathCloneController.h"
#include "svg/repeaters/PathTransformer.h"
#include "svg/repeaters/RadialClone.h"
#include "svg/repeaters/RadialCloneController.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::compose {

using core::Ref;
using math::Envelope;

namespace {

// Radians per degree: angles in the description are written in degrees and multiplied by this, so
// 90 becomes about 1.5708 and 360 a full turn.
constexpr double degrees = 0.017453292519943295;
// Keys every node takes (readCommon).
#define TYX_COMMON_KEYS                                                                                                \
    "type", "name", "translate", "rotate", "scale", "skew", "pivot", "visible", "enabled", "controllers"

// Envelopes whose argument is not the time (a distance, a fraction of a
// path, a grid position) keep their key positions as written: their unit is
// rows unless the description names another.
Json argumentEnvelope(const Json& j) {
    // A bare array of keys becomes an object with those keys and the unit "rows", so [[0, 1], [10,
    // 2]] reads as {"keys": [[0, 1], [10, 2]], "unit": "rows"}.
    if (j.is_array()) return Json{{"keys", j}, {"unit", "rows"}};
    // An object that names its own unit is passed on unchanged, and so is anything that is neither
    // an array nor an object; the envelope reader then reports it.
    if (j.is_object() && !j.contains("unit")) {
        Json copy = j;
        copy["unit"] = "rows";
        return copy;
    }
    return j;
}

// Deeper pictures are refused: they are copied recursively.
constexpr int maxFrameDepth = 200;

// A frame must be one drawable that draws the whole picture: its groups
// become drawable groups. Everything below the frame is left to it to draw
// (hidden from the renderer's list).
Ref<svg::Node> drawableFrame(svg::Node& node, int depth) {
    // Returns null when the depth limit is passed, and every level above passes the null up, so
    // the whole frame is refused rather than cut short.
    if (depth > maxFrameDepth) return nullptr;
    // Anything that is not a group is already drawable and is used as it is, with its flags
    // untouched.
    if (!dynamic_cast<svg::Group*>(&node)) return Ref<svg::Node>(&node);
    // The group is rebuilt as a drawable group that carries the old group's name, flags and
    // transform, so it keeps its place and visibility in the picture.
    Ref<svg::DrawableGroup> group(new svg::DrawableGroup);
    group->setName(node.name());
    group->setFlags(node.flags());
    group->transform() = node.transform();
    // The children move over: taken off the picture's list first.
    std::vector<Ref<svg::Node>> children;
    // The children are gathered before any links are cut, because the loop below clears each
    // child's sibling link and the list could no longer be walked afterwards.
    for (svg::Node* child = node.firstChild(); child; child = child->nextSibling())
        children.emplace_back(child);
    // Detaches the children from the old group so they are not left listed under both the old
    // group and the new one.
    node.setFirstChild(nullptr);
    for (const Ref<svg::Node>& child : children) {
        // Each child is taken out of its old chain before it is converted and appended, so it does
        // not drag its former siblings into the new group.
        child->setNextSibling(nullptr);
        Ref<svg::Node> converted = drawableFrame(*child, depth + 1);
        // A refusal anywhere below drops the whole conversion, and the group built so far is
        // discarded with it.
        if (!converted) return nullptr;
        // Every converted child is unlisted, including nested drawable groups. Only the node
        // returned to the caller keeps the flags it was read with.
        converted->setFlag(svg::Node::Listed, false);
        group->appendChild(converted);
    }
    // Bounds are computed only after all children are appended, so they cover the whole picture.
    group->computeBounds();
    return group;
}

} // namespace

// Entry point for the scene reader. False means the type is not one of these node types; true
// means it was handled, and `node` may still be null when reading failed and was reported.
bool RepeatersReader::read(SceneReader& scene, const std::string& type, const Json& j, const std::string& path,
                           Ref<svg::Node>& node) {
    RepeatersReader reader(scene);
    return reader.readNode(type, j, path, node);
}

bool RepeatersReader::readNode(const std::string& type, const Json& j, const std::string& path, Ref<svg::Node>& node) {
    // Each reader returns null after it has reported its fault, so the caller tells failure from
    // success by `node`, not by the return value.
    if (type == "clone")
        node = readCloneNode(j, path);
    else if (type == "radialClone")
        node = readRadialCloneNode(j, path);
    else if (type == "pathClone")
        node = readPathCloneNode(j, path);
    else if (type == "gridClone")
        node = readGridCloneNode(j, path);
    else if (type == "pathTransformer")
        node = readPathTransformerNode(j, path);
    else if (type == "multiTransformer")
        node = readMultiTransformerNode(j, path);
    else if (type == "drawTransformer")
        node = readDrawTransformerNode(j, path);
    else if (type == "sequence")
        node = readSequenceNode(j, path);
    else if (type == "spiderGraph")
        node = readSpiderGraphNode(j, path);
    else
        return false;
    // Reached for every known type, whether or not its reader produced a node.
    return true;
}

// `sources`: names of drawables in the scene, filled in once it is read.
bool RepeatersReader::readSources(const Json& j, const std::string& path, std::vector<Ref<svg::Drawable>>& sources) {
    // The list is required. It is sized to the number of names with null entries, and each entry
    // is set only when its name is resolved after the whole scene is read.
    const std::string where = JsonReader::at(path, "sources");
    if (!j.contains("sources")) {
        s_.json_.fail(path, "\"sources\" (node names) are needed");
        return false;
    }
    const Json& names = j["sources"];
    if (!s_.json_.isArray(names, where)) return false;
    // Pre-sizing lets each callback write into its own index `i`, whatever order the names are
    // resolved in.
    sources.assign(names.size(), nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string itemPath = JsonReader::at(where, i);
        // The callback holds the vector by reference and the index and item path by value. The
        // vector belongs to the node being built, which the scene keeps after this returns.
        s_.refer(names[i], itemPath, [&s_ = s_, &sources, i, itemPath](svg::Node& found) {
            auto* drawable = dynamic_cast<svg::Drawable*>(&found);
            // A name that resolves to a node that is not drawable is reported, and the null is
            // still stored in its slot.
            if (!drawable)
                s_.json_.fail(itemPath, "\"" + found.name() + "\" is not drawn (a group cannot be a source)");
            sources[i] = drawable;
        });
    }
    // True only means the names were well formed; unresolved or wrong names fail later, when
    // `refer` resolves them.
    return true;
}

// An envelope of the key `key` of `j` into `out` when present.
bool RepeatersReader::optionalEnvelope(const Json& j, const std::string& path, const char* key, Ref<Envelope>& out,
                                       bool timeArgument, double valueScale) {
    // An absent key is not an error, and `out` keeps whatever it held.
    if (!j.contains(key)) return true;
    // Time envelopes are read as written. The others get "rows" as their default unit through
    // argumentEnvelope. `valueScale` multiplies the values, for example `degrees` for angles.
    out = s_.json_.envelope(timeArgument ? j[key] : argumentEnvelope(j[key]), JsonReader::at(path, key), valueScale,
                            timeArgument);
    // A null envelope means the reader failed and has reported why.
    return bool(out);
}

// A path: SVG path data, or {"file": ..., "id": ...} naming an SVG element
// (its transform is applied to the coordinates).
Ref<vg::Path> RepeatersReader::readPathValue(const Json& j, const std::string& path) {
    Ref<vg::Path> shape;
    math::Mat3 matrix;
    Ref<svg::Model> styleSource;
    // The shape is read together with the element's matrix. The style source is read too but is
    // not used here.
    if (!s_.readMorphShape(j, path, shape, matrix, styleSource)) return nullptr;
    // With an identity matrix the shape is returned unchanged, so no copy is made.
    if (matrix == math::Mat3()) return shape;
    // `c` below is the index of the current command's first coordinate, and it advances by each
    // command's coordinate count.
    std::vector<float> coordinates = shape->coordinates();
    // Only points are moved: arc radii keep their size under the element's
    // transform, so a transformed arc is an approximation.
    for (size_t i = 0, c = 0; i < shape->commands().size(); ++i) {
        const uint8_t command = shape->commands()[i];
        const int n = vg::Path::coordinateCount(command);
        const uint8_t segment = command & vg::Path::segmentMask;
        const bool relative = command & vg::Path::Relative;
        auto move = [&](size_t at) {
            // Relative coordinates are offsets, so they take the matrix without its translation;
            // absolute ones take the full point transform.
            const math::Vec2 p = relative ? matrix.transformVector({coordinates[at], coordinates[at + 1]})
                                          : matrix.transformPoint({coordinates[at], coordinates[at + 1]});
            coordinates[at] = p.x;
            coordinates[at + 1] = p.y;
        };
        // For arc commands only the pair that starts at their fourth coordinate is moved; the
        // coordinates before it keep their values.
        if (segment >= vg::Path::SCCWArcTo)
            move(c + 3);
        else if (segment != vg::Path::HLineTo && segment != vg::Path::VLineTo)
            for (int k = 0; k + 1 < n; k += 2)
                move(c + size_t(k));
        else
            s_.json_.warn(path, "horizontal and vertical lines are not moved by the element's transform");
        c += size_t(n);
    }
    // The result is a new path with the original commands and the moved coordinates; `shape`
    // itself is not changed.
    Ref<vg::Path> moved(new vg::Path);
    moved->setData(shape->commands(), coordinates);
    return moved;
}

Ref<svg::Node> RepeatersReader::readCloneNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "source"});
    Ref<svg::Clone> clone(new svg::Clone);
    clone->setName("clone");
    // The source is required; the fault is reported before anything else is read.
    if (!j.contains("source")) {
        s_.json_.fail(path, "a clone needs a \"source\" (node name)");
        return nullptr;
    }
    // The callback gets a raw pointer and fills in `source` when the name is resolved after the
    // scene is read.
    svg::Clone* raw = clone.get();
    const std::string where = JsonReader::at(path, "source");
    s_.refer(j["source"], where, [&s_ = s_, raw, where](svg::Node& found) {
        raw->source = dynamic_cast<svg::Drawable*>(&found);
        // A group or other non-drawable node is reported, and `source` stays null.
        if (!raw->source) s_.json_.fail(where, "\"" + found.name() + "\" is not drawn (a group cannot be a source)");
    });
    // The common keys (transform, flags, controllers) are read last, onto the fully built clone.
    if (!s_.readCommon(j, path, *clone)) return nullptr;
    return clone;
}

// Positive whole numbers within the placement limit.
bool RepeatersReader::count(const Json& j, const std::string& path, const char* key, int64_t low, int64_t& out) {
    // An absent count keeps the caller's default.
    if (!j.contains(key)) return true;
    const std::string where = JsonReader::at(path, key);
    if (!s_.json_.integer(j[key], where, out)) return false;
    // The allowed range is `low` to the placement limit, both included. Radial clones pass 0, so
    // they may have no copies; the other nodes pass 1.
    if (out < low || out > int64_t(svg::maxPlacements)) {
        s_.json_.fail(where, "must lie between " + std::to_string(low) + " and " + std::to_string(svg::maxPlacements));
        return false;
    }
    return true;
}

Ref<svg::Node> RepeatersReader::readRadialCloneNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "sources", "count", "startAngle", "endAngle", "radius", "animate"});
    Ref<svg::RadialClone> radial(new svg::RadialClone);
    radial->setName("radial clone");
    // Defaults when absent: one copy spread over a full turn from 0 to 360 degrees. The radius
    // keeps the clone's own default.
    int64_t n = 1;
    double start = 0, end = 360;
    if (!readSources(j, path, radial->sources) || !count(j, path, "count", 0, n)) return nullptr;
    if (j.contains("startAngle") && !s_.json_.number(j["startAngle"], JsonReader::at(path, "startAngle"), start))
        return nullptr;
    if (j.contains("endAngle") && !s_.json_.number(j["endAngle"], JsonReader::at(path, "endAngle"), end))
        return nullptr;
    if (j.contains("radius") && !s_.json_.number(j["radius"], JsonReader::at(path, "radius"), radial->radius))
        return nullptr;
    radial->count = uint64_t(n);
    // The angles are stored in radians; 90 degrees becomes about 1.5708.
    radial->startAngle = float(start * degrees);
    radial->endAngle = float(end * degrees);
    if (j.contains("animate")) {
        const Json& a = j["animate"];
        const std::string where = JsonReader::at(path, "animate");
        if (!s_.json_.isObject(a, where)) return nullptr;
        s_.json_.checkKeys(a, where, {"count", "startAngle", "endAngle", "radius"});
        Ref<svg::RadialCloneController> controller(new svg::RadialCloneController);
        // Every animated value is a function of time. The angle envelopes take `degrees` as their
        // value scale, so their keys are written in degrees like the static angles.
        if (!optionalEnvelope(a, where, "count", controller->count, true) ||
            !optionalEnvelope(a, where, "startAngle", controller->startAngle, true, degrees) ||
            !optionalEnvelope(a, where, "endAngle", controller->endAngle, true, degrees) ||
            !optionalEnvelope(a, where, "radius", controller->radius, true))
            return nullptr;
        // The controller is attached only when `complete()` accepts it. Otherwise it is dropped
        // without a fault.
        if (controller->complete()) radial->addController(controller);
    }
    // Bounds are computed from the static count, angles and radius before the common keys are
    // read.
    radial->computeBounds();
    if (!s_.readCommon(j, path, *radial)) return nullptr;
    return radial;
}

Ref<svg::Node> RepeatersReader::readPathCloneNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(
        j, path,
        {TYX_COMMON_KEYS, "sources", "model", "path", "count", "offset", "spacing", "wrap", "scaleAlong", "animate"});
    Ref<svg::PathClone> clone(new svg::PathClone);
    clone->setName("path clone");
    int64_t n = 1;
    // A path clone needs at least one copy, unlike a radial clone.
    if (!readSources(j, path, clone->sources) || !count(j, path, "count", 1, n)) return nullptr;
    clone->count = uint64_t(n);
    // Equal answers mean both keys or neither are present; exactly one of "model" and "path" is
    // allowed.
    if (j.contains("model") == j.contains("path")) {
        s_.json_.fail(path, "a path clone needs either \"model\" (a model's name) or \"path\"");
        return nullptr;
    }
    if (j.contains("model")) {
        svg::PathClone* raw = clone.get();
        const std::string where = JsonReader::at(path, "model");
        // A named model is filled in after the scene is read. A name that resolves to something
        // else is reported, and `pathModel` stays null.
        s_.refer(j["model"], where, [&s_ = s_, raw, where](svg::Node& found) {
            raw->pathModel = dynamic_cast<svg::Model*>(&found);
            if (!raw->pathModel) s_.json_.fail(where, "\"" + found.name() + "\" is not a model");
        });
    } else {
        // The path is held by a hidden model under the clone.
        Ref<vg::Path> shape = readPathValue(j["path"], JsonReader::at(path, "path"));
        if (!shape) return nullptr;
        Ref<svg::Model> track(new svg::Model);
        track->setName("path");
        track->setPath(shape);
        // The track model is neither drawn nor listed. It only carries the path the copies are
        // placed along.
        track->setFlag(svg::Node::Visible | svg::Node::Listed, false);
        clone->pathModel = track;
        clone->appendChild(track);
    }
    auto key = [&](const char* name) { return JsonReader::at(path, name); };
    if ((j.contains("offset") && !s_.json_.number(j["offset"], key("offset"), clone->offset)) ||
        (j.contains("spacing") && !s_.json_.number(j["spacing"], key("spacing"), clone->spacing)))
        return nullptr;
    if (j.contains("wrap")) {
        std::string wrap;
        if (!s_.json_.string(j["wrap"], key("wrap"), wrap)) return nullptr;
        if (wrap == "none")
            clone->wrapMode = svg::PathClone::None;
        else if (wrap == "repeat")
            clone->wrapMode = svg::PathClone::Repeat;
        else if (wrap == "pingpong")
            clone->wrapMode = svg::PathClone::PingPong;
        else {
            s_.json_.fail(key("wrap"), "unknown wrap \"" + wrap + "\" (none, repeat, pingpong)");
            return nullptr;
        }
    }
    // "scaleAlong" is a function of position along the path, not of time, so its keys default to
    // rows.
    if (!optionalEnvelope(j, path, "scaleAlong", clone->scaleEnvelope, false)) return nullptr;
    if (j.contains("animate")) {
        const Json& a = j["animate"];
        const std::string where = key("animate");
        if (!s_.json_.isObject(a, where)) return nullptr;
        // Only count, offset and spacing can be animated; the wrap mode and scale stay as read.
        s_.json_.checkKeys(a, where, {"count", "offset", "spacing"});
        Ref<svg::PathCloneController> controller(new svg::PathCloneController);
        if (!optionalEnvelope(a, where, "count", controller->count, true) ||
            !optionalEnvelope(a, where, "offset", controller->offset, true) ||
            !optionalEnvelope(a, where, "spacing", controller->spacing, true))
            return nullptr;
        if (controller->complete()) clone->addController(controller);
    }
    if (!s_.readCommon(j, path, *clone)) return nullptr;
    return clone;
}

Ref<svg::Node> RepeatersReader::readGridCloneNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "sources", "columns", "rows", "spacing", "animate"});
    Ref<svg::GridClone> grid(new svg::GridClone);
    grid->setName("grid clone");
    int64_t columns = 1, rows = 1;
    if (!readSources(j, path, grid->sources) || !count(j, path, "columns", 1, columns) ||
        !count(j, path, "rows", 1, rows))
        return nullptr;
    // Each side is already within the limit, so this catches grids whose cell total is too large,
    // such as 1000 columns by 1000 rows.
    if (uint64_t(columns * rows) > svg::maxPlacements) {
        s_.json_.fail(path, "more than " + std::to_string(svg::maxPlacements) + " cells");
        return nullptr;
    }
    grid->columns = int32_t(columns);
    grid->rows = int32_t(rows);
    // The spacing keeps the grid's own default when absent.
    if (j.contains("spacing") && !s_.json_.vec2(j["spacing"], JsonReader::at(path, "spacing"), grid->cellSpacing))
        return nullptr;
    if (j.contains("animate")) {
        const Json& a = j["animate"];
        const std::string where = JsonReader::at(path, "animate");
        if (!s_.json_.isObject(a, where)) return nullptr;
        // The spacing is animated per axis, unlike the static spacing, which is read as one
        // vector.
        s_.json_.checkKeys(a, where, {"columns", "rows", "spacingX", "spacingY"});
        Ref<svg::GridCloneController> controller(new svg::GridCloneController);
        if (!optionalEnvelope(a, where, "columns", controller->columns, true) ||
            !optionalEnvelope(a, where, "rows", controller->rows, true) ||
            !optionalEnvelope(a, where, "spacingX", controller->spacingX, true) ||
            !optionalEnvelope(a, where, "spacingY", controller->spacingY, true))
            return nullptr;
        if (controller->complete()) grid->addController(controller);
    }
    if (!s_.readCommon(j, path, *grid)) return nullptr;
    return grid;
}

// columns, rows and extent of a transformer grid.
bool RepeatersReader::readGrid(const Json& j, const std::string& path, int32_t& columns, int32_t& rows,
                               math::Vec2& extent) {
    // Transformer grids default to 3 by 3 cells. The extent keeps the caller's value when absent.
    int64_t c = 3, r = 3;
    if (!count(j, path, "columns", 1, c) || !count(j, path, "rows", 1, r)) return false;
    // The same cell-total check as grid clones, applied to the product of the two counts.
    if (uint64_t(c * r) > svg::maxPlacements) {
        s_.json_.fail(path, "more than " + std::to_string(svg::maxPlacements) + " cells");
        return false;
    }
    columns = int32_t(c);
    rows = int32_t(r);
    // True when the extent is absent or reads as a vector.
    return !j.contains("extent") || s_.json_.vec2(j["extent"], JsonReader::at(path, "extent"), extent);
}

Ref<svg::Node> RepeatersReader::readPathTransformerNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path,
                       {TYX_COMMON_KEYS, "sources", "columns", "rows", "extent", "pathA", "pathB", "phaseA", "phaseB",
                        "scaleA", "scaleB", "scaleOffsetA", "scaleOffsetB"});
    Ref<svg::PathTransformer> t(new svg::PathTransformer);
    t->setName("path transformer");
    int32_t columns = 3, rows = 3;
    // The grid is read into locals and set with setGridSize; the extent is written straight into
    // the node.
    if (!readSources(j, path, t->sources) || !readGrid(j, path, columns, rows, t->extent)) return nullptr;
    t->setGridSize(columns, rows);
    // Both paths are required and are read in order A then B. The first one missing or unreadable
    // stops the node.
    for (auto [key, slot] : {std::pair{"pathA", &t->pathA}, std::pair{"pathB", &t->pathB}}) {
        if (!j.contains(key)) {
            s_.json_.fail(path, std::string("a path transformer needs \"") + key + "\"");
            return nullptr;
        }
        *slot = readPathValue(j[key], JsonReader::at(path, key));
        if (!*slot) return nullptr;
    }
    // The paths are measured as soon as both are set, before the envelopes are read.
    t->measurePaths();
    // The phase and scale-offset envelopes are functions of time. "scaleA" and "scaleB" are
    // functions of position, so their keys default to rows.
    if (!optionalEnvelope(j, path, "phaseA", t->phaseA, true) ||
        !optionalEnvelope(j, path, "phaseB", t->phaseB, true) ||
        !optionalEnvelope(j, path, "scaleA", t->scaleA, false) ||
        !optionalEnvelope(j, path, "scaleB", t->scaleB, false) ||
        !optionalEnvelope(j, path, "scaleOffsetA", t->scaleOffsetA, true) ||
        !optionalEnvelope(j, path, "scaleOffsetB", t->scaleOffsetB, true))
        return nullptr;
    if (!s_.readCommon(j, path, *t)) return nullptr;
    return t;
}

Ref<svg::Node> RepeatersReader::readMultiTransformerNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "sources", "copies", "timeStep", "timeScale", "stages"});
    Ref<svg::MultiTransformer> t(new svg::MultiTransformer);
    t->setName("multi transformer");
    int64_t copies = 1;
    // At least one copy. Each copy starts with an identity matrix in `instances`.
    if (!readSources(j, path, t->sources) || !count(j, path, "copies", 1, copies)) return nullptr;
    t->instances.assign(size_t(copies), math::Mat3());
    auto key = [&](const char* name) { return JsonReader::at(path, name); };
    if ((j.contains("timeStep") && !s_.json_.number(j["timeStep"], key("timeStep"), t->timeStep)) ||
        (j.contains("timeScale") && !s_.json_.number(j["timeScale"], key("timeScale"), t->timeScale)))
        return nullptr;
    // timeStep is a time: rows like every other time of the description.
    t->timeStep *= s_.json_.defaultFactor();
    const Json* stages = j.contains("stages") ? &j["stages"] : nullptr;
    // The stage list must be a non-empty array no longer than `maxStages`. Anything else gives the
    // same fault at "stages".
    if (!stages || !s_.json_.isArray(*stages, key("stages")) || stages->empty() ||
        stages->size() > svg::MultiTransformer::maxStages) {
        s_.json_.fail(key("stages"), "a multi transformer needs 1 to 8 stages");
        return nullptr;
    }
    // The stage count is set before the stages are read, so a fault in a later stage leaves the
    // node partly filled; it is then discarded.
    t->stageCount = stages->size();
    for (size_t k = 0; k < stages->size(); ++k) {
        const Json& stage = (*stages)[k];
        const std::string where = JsonReader::at(key("stages"), k);
        if (!s_.json_.isObject(stage, where)) return nullptr;
        s_.json_.checkKeys(stage, where, {"path", "distance"});
        // Both keys of every stage are required. "distance" is read with the reader's defaults and
        // is not passed through argumentEnvelope.
        if (!stage.contains("path") || !stage.contains("distance")) {
            s_.json_.fail(where, "a stage needs \"path\" and \"distance\"");
            return nullptr;
        }
        t->stagePaths[k] = readPathValue(stage["path"], JsonReader::at(where, "path"));
        t->stageEnvelopes[k] = s_.json_.envelope(stage["distance"], JsonReader::at(where, "distance"));
        // A stage fails if either its path or its envelope could not be read; both faults have
        // been reported by then.
        if (!t->stagePaths[k] || !t->stageEnvelopes[k]) return nullptr;
    }
    if (!s_.readCommon(j, path, *t)) return nullptr;
    return t;
}

Ref<svg::Node> RepeatersReader::readDrawTransformerNode(const Json& j, const std::string& path) {
    // The loop below indexes this array from 0 to `envelopeCount`, so its order must match the
    // order of `envelopes`. The names from "columnPhase" on must sit at `ColumnPhase` and after.
    static constexpr const char* names[] = {"x",        "y",           "columnWarp", "rowWarp",    "scaleAt",
                                            "rotation", "columnPhase", "rowPhase",   "scalePhase", "rotationPhase"};
    s_.json_.checkKeys(j, path,
                       {TYX_COMMON_KEYS, "sources", "columns", "rows", "extent", "polar", "x", "y", "columnWarp",
                        "rowWarp", "scaleAt", "rotation", "columnPhase", "rowPhase", "scalePhase", "rotationPhase"});
    Ref<svg::DrawTransformer> t(new svg::DrawTransformer);
    t->setName("draw transformer");
    int32_t columns = 3, rows = 3;
    if (!readSources(j, path, t->sources) || !readGrid(j, path, columns, rows, t->extent)) return nullptr;
    t->setGridSize(columns, rows);
    // "polar" keeps the transformer's own default when absent.
    if (j.contains("polar") && !s_.json_.boolean(j["polar"], JsonReader::at(path, "polar"), t->polar)) return nullptr;
    for (size_t k = 0; k < svg::DrawTransformer::envelopeCount; ++k) {
        // The phases are functions of time; the others of a grid position.
        const bool phase = k >= svg::DrawTransformer::ColumnPhase;
        if (!optionalEnvelope(j, path, names[k], t->envelopes[k], phase)) return nullptr;
    }
    if (!s_.readCommon(j, path, *t)) return nullptr;
    return t;
}

// Frames: SVG file names (the whole picture) or {"file": ..., "id": ...}
// (one element with its style).
Ref<svg::Node> RepeatersReader::readSequenceNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path, {TYX_COMMON_KEYS, "frames", "start", "frameDuration", "mode", "animate"});
    Ref<svg::PathSequence> sequence(new svg::PathSequence);
    sequence->setName("sequence");
    const std::string where = JsonReader::at(path, "frames");
    // An absent key, a non-array and an empty array all give the same fault.
    if (!j.contains("frames") || !s_.json_.isArray(j["frames"], where) || j["frames"].empty()) {
        s_.json_.fail(where, "a sequence needs a list of frames");
        return nullptr;
    }
    const Json& frames = j["frames"];
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string framePath = JsonReader::at(where, i);
        std::string file, id;
        // An object frame needs "file" and may have "id"; a plain string is a file name for the
        // whole picture.
        if (frames[i].is_object()) {
            s_.json_.checkKeys(frames[i], framePath, {"file", "id"});
            if (!frames[i].contains("file") ||
                !s_.json_.string(frames[i]["file"], JsonReader::at(framePath, "file"), file))
                return nullptr;
            if (frames[i].contains("id") && !s_.json_.string(frames[i]["id"], JsonReader::at(framePath, "id"), id))
                return nullptr;
        } else if (!s_.json_.string(frames[i], framePath, file)) {
            return nullptr;
        }
        // The resolved file is recorded among the scene's dependencies before it is imported, so
        // it is listed even when the import fails.
        const std::string resolved = s_.resolve(file);
        s_.dependencies_.push_back(resolved);
        Ref<svg::Group> picture =
            importSvgFile(resolved, std::filesystem::path(file).stem().string(), s_.json_.diagnostics(), id);
        if (!picture) return nullptr;
        // Each frame becomes one drawable with its content unlisted. The only failure here is the
        // depth limit.
        Ref<svg::Node> frame = drawableFrame(*picture, 0);
        if (!frame) {
            s_.json_.fail(framePath, "the picture is nested too deep");
            return nullptr;
        }
        sequence->appendChild(frame);
    }
    auto key = [&](const char* name) { return JsonReader::at(path, name); };
    // Defaults: starting at time 0, one unit per frame. Both are scaled like every other time of
    // the description.
    double start = 0, duration = 1;
    if ((j.contains("start") && !s_.json_.number(j["start"], key("start"), start)) ||
        (j.contains("frameDuration") && !s_.json_.number(j["frameDuration"], key("frameDuration"), duration)))
        return nullptr;
    sequence->sequenceStart = float(start * s_.json_.defaultFactor());
    sequence->frameDuration = float(duration * s_.json_.defaultFactor());
    // Checked after scaling. The negated test also rejects a NaN duration, which a `<= 0` test
    // would let through.
    if (!(sequence->frameDuration > 0)) {
        s_.json_.fail(key("frameDuration"), "must be above 0");
        return nullptr;
    }
    if (j.contains("mode")) {
        std::string mode;
        if (!s_.json_.string(j["mode"], key("mode"), mode)) return nullptr;
        if (mode == "clamp")
            sequence->sequenceMode = svg::PathSequence::Clamp;
        else if (mode == "repeat")
            sequence->sequenceMode = svg::PathSequence::Repeat;
        else if (mode == "pingpong")
            sequence->sequenceMode = svg::PathSequence::PingPong;
        else {
            s_.json_.fail(key("mode"), "unknown mode \"" + mode + "\" (clamp, repeat, pingpong)");
            return nullptr;
        }
    }
    if (j.contains("animate")) {
        const Json& a = j["animate"];
        const std::string animatePath = key("animate");
        if (!s_.json_.isObject(a, animatePath)) return nullptr;
        s_.json_.checkKeys(a, animatePath, {"start", "frameDuration"});
        // The controller's envelopes are functions of time, and their values are scaled by the
        // same factor as the static start and frame duration.
        Ref<svg::PathSequenceController> controller(new svg::PathSequenceController);
        // Both are times: their values are converted like key times.
        if (!optionalEnvelope(a, animatePath, "start", controller->sequenceStart, true, s_.json_.defaultFactor()) ||
            !optionalEnvelope(a, animatePath, "frameDuration", controller->frameDuration, true,
                              s_.json_.defaultFactor()))
            return nullptr;
        // The controller is attached only when `complete()` accepts it.
        if (controller->complete()) sequence->addController(controller);
    }
    if (!s_.readCommon(j, path, *sequence)) return nullptr;
    return sequence;
}

// Edges: [from, to, begin, end] with node names and times; style keys as a
// model's (a black stroke by default).
Ref<svg::Node> RepeatersReader::readSpiderGraphNode(const Json& j, const std::string& path) {
    s_.json_.checkKeys(j, path,
                       {TYX_COMMON_KEYS, "edges", "fill", "stroke", "strokeWidth", "cap", "join", "miterLimit", "dash",
                        "dashOffset", "fillRule", "geometryScale"});
    Ref<svg::SpiderGraph> graph(new svg::SpiderGraph);
    graph->setName("spider graph");
    const std::string where = JsonReader::at(path, "edges");
    // The edge list must be a non-empty array.
    if (!j.contains("edges") || !s_.json_.isArray(j["edges"], where) || j["edges"].empty()) {
        s_.json_.fail(where, "a spider graph needs a list of edges");
        return nullptr;
    }
    const Json& edges = j["edges"];
    for (size_t i = 0; i < edges.size(); ++i) {
        const std::string edgePath = JsonReader::at(where, i);
        const Json& e = edges[i];
        // Each edge is exactly four items: two node names followed by the begin and end times.
        if (!e.is_array() || e.size() != 4) {
            s_.json_.fail(edgePath, "an edge is [from, to, begin, end]");
            return nullptr;
        }
        double begin = 0, end = 0;
        if (!s_.json_.number(e[2], JsonReader::at(edgePath, 2), begin) ||
            !s_.json_.number(e[3], JsonReader::at(edgePath, 3), end))
            return nullptr;
        // The begin and end times are scaled like every other time of the description, so an edge
        // [a, b, 1, 2] is added with 1 and 2 times this factor.
        const double factor = s_.json_.defaultFactor();
        // The edge is added with null ends that the callbacks fill in once the names resolve. Any
        // kind of node is accepted, unlike sources.
        graph->addEdge(nullptr, nullptr, begin * factor, end * factor);
        svg::SpiderGraph::Edge* edge = &graph->edges.back();
        s_.refer(e[0], JsonReader::at(edgePath, 0), [edge](svg::Node& found) { edge->from = &found; });
        s_.refer(e[1], JsonReader::at(edgePath, 1), [edge](svg::Node& found) { edge->to = &found; });
    }
    // The style is read before the common keys, and a fault in either drops the graph.
    if (!s_.readStyle(j, path, *graph) || !s_.readCommon(j, path, *graph)) return nullptr;
    return graph;
}

} // namespace tyx::compose
