// Skinned models and their bones, image and grid fields, object layers and
// object grids, read from the description.

#include <cmath>
#include <functional>
#include <tuple>

#include "compose/PathData.h"
#include "compose/SceneReader.h"
#include "svg/fields/GridField.h"
#include "svg/fields/ImageField.h"
#include "svg/fields/ObjectGrid.h"
#include "svg/fields/ObjectLayer.h"
#include "svg/fields/ObjectLayerController.h"
#include "svg/skinning/SkinnedBone.h"
#include "svg/skinning/SkinnedModel.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::compose {

using core::Ref;
using math::Vec2;

namespace {

// Radians per degree (pi / 180); fieldShape multiplies "turn" by it, so a turn of 90 is stored as
// about 1.5708.
constexpr double degrees = 0.017453292519943295;
// Larger value tables and placement lists are refused: a field's work per
// frame grows with them.
constexpr size_t maxValues = 1 << 16;
// objectLayer checks this count of placements before reading any of them, whereas imageField
// checks maxValues after each whole row, so one long row can pass 65536 before the refusal.
constexpr size_t maxObjects = 1 << 14;

// Spliced into every checkKeys list below, so each node type of the family accepts these shared
// node keys beside its own.
#define NODE_KEYS "name", "translate", "rotate", "scale", "skew", "pivot", "visible", "enabled", "controllers"

} // namespace

// One node of the family; each function checks its keys and reads what the
// node holds. Sources are names of drawables of the same scene, resolved
// once the scene is read; a field's bounds follow them.
class SkinFieldsReader {
public:
    // Every member is a reference except the path. The reader lives for one readSkinFieldsNode
    // call, so anything that must run later (the callbacks of sources) captures json_ and the
    // node's lists, never the reader.
    SkinFieldsReader(SceneReader& scenes, const Json& j, const std::string& path)
        : scenes_(scenes), json_(scenes.json_), j_(j), path_(path) {}

    Ref<svg::Node> skinned();
    Ref<svg::Node> bone();
    Ref<svg::Node> imageField();
    Ref<svg::Node> gridField();
    Ref<svg::Node> objectLayer();
    Ref<svg::Node> objectGrid();

private:
    // The JSON path of `key` under this node, used to place error messages.
    std::string at(const char* key) const { return JsonReader::at(path_, key); }
    // An absent key leaves `out` at the default already held by the node and counts as success;
    // only a present key that does not read as a number fails.
    bool number(const char* key, float& out) { return !j_.contains(key) || json_.number(j_[key], at(key), out); }
    bool vec2(const char* key, Vec2& out) { return !j_.contains(key) || json_.vec2(j_[key], at(key), out); }
    // "sources": names of drawables; `done` runs once they are all set.
    bool sources(std::vector<Ref<svg::Drawable>>& list, std::function<void()> done);
    // cellSize, scale [min, max], turn (degrees), radius.
    bool fieldShape(Vec2& cellSize, float& minScale, float& maxScale, float& turn, float& radius);
    // readCommon reads the shared node keys; when it fails the node is dropped and null returned,
    // which every caller passes on as its own result.
    Ref<svg::Node> finish(Ref<svg::Node> node) { return scenes_.readCommon(j_, path_, *node) ? node : nullptr; }

    SceneReader& scenes_;
    JsonReader& json_;
    const Json& j_;
    std::string path_;
};

Ref<svg::Node> SkinFieldsReader::skinned() {
    json_.checkKeys(j_, path_,
                    {"type", "path", "fill", "stroke", "strokeWidth", "cap", "join", "miterLimit", "dash", "dashOffset",
                     "fillRule", "geometryScale", "children", NODE_KEYS});
    std::string d;
    // The path is required: without it there is no shape to skin and no default is made.
    if (!j_.contains("path")) {
        json_.fail(path_, "a skinned model needs a \"path\"");
        return nullptr;
    }
    if (!json_.string(j_["path"], at("path"), d)) return nullptr;
    PathData data;
    PathDataError error;
    // The error carries a character offset into the string, so a bad command letter at index 5 is
    // reported as "at character 5".
    if (!parsePathData(d, data, error)) {
        json_.fail(at("path"), "malformed path data at character " + std::to_string(error.offset) + ": " + error.text);
        return nullptr;
    }
    Ref<vg::Path> shape(new vg::Path);
    shape->setData(data.commands, data.coordinates);
    Ref<svg::SkinnedModel> model(new svg::SkinnedModel);
    model->setName("skinned");
    model->setPath(shape);
    // With neither fill nor stroke given, the model is filled black so that it draws; readStyle
    // then reads the style keys that are present.
    if (!j_.contains("fill") && !j_.contains("stroke")) model->fillPaint = scenes_.readPaint("black", path_);
    if (!scenes_.readStyle(j_, path_, *model)) return nullptr;
    // Children must be read before collectBones below, because the bones are found among them.
    if (j_.contains("children") && !scenes_.readChildren(j_["children"], at("children"), *model)) return nullptr;
    if (!finish(model)) return nullptr;
    // Bound where the bones stand as described; the binding travels with
    // the model, so the player does not bind again.
    for (uint8_t command : shape->commands()) {
        // Only absolute commands pass: any command with the Relative bit, H, V and every command
        // numbered from SCCWArcTo upward fail. The check runs after finish, so the common keys
        // have already been read when it fails.
        if (command & vg::Path::Relative || command == vg::Path::HLineTo || command == vg::Path::VLineTo ||
            command >= vg::Path::SCCWArcTo) {
            json_.fail(at("path"), "a skinned model's path takes M, L, Q, C, S, T and Z only (no arcs, H or V)");
            return nullptr;
        }
    }
    // A model whose children hold no bone node fails here.
    if (!model->collectBones()) {
        json_.fail(path_, "a skinned model needs \"bone\" nodes among its children");
        return nullptr;
    }
    // Binding fails when no point of the path lies within any bone's radius.
    if (!model->bindPose()) {
        json_.fail(path_, "no point of the path lies within the radius of any bone");
        return nullptr;
    }
    return model;
}

Ref<svg::Node> SkinFieldsReader::bone() {
    json_.checkKeys(j_, path_, {"type", "radius", "falloff", "children", NODE_KEYS});
    Ref<svg::SkinnedBone> bone(new svg::SkinnedBone);
    bone->setName("bone");
    if (!number("radius", bone->boneRadius)) return nullptr;
    // The check runs whether or not "radius" was given, so the bone's default radius must also be
    // above 0; the negated comparison makes NaN fail as well.
    if (!(bone->boneRadius > 0)) {
        json_.fail(at("radius"), "a bone's radius must be above 0");
        return nullptr;
    }
    if (j_.contains("falloff")) {
        std::string falloff;
        if (!json_.string(j_["falloff"], at("falloff"), falloff)) return nullptr;
        // Without "falloff" the bone keeps the falloff it was built with; "linear" is stored as 0.
        if (falloff == "quadratic")
            bone->falloff = svg::SkinnedBone::Quadratic;
        else if (falloff == "sqrt")
            bone->falloff = svg::SkinnedBone::SquareRoot;
        else if (falloff == "linear")
            bone->falloff = 0;
        else {
            json_.fail(at("falloff"), "unknown falloff \"" + falloff + "\" (quadratic, sqrt, linear)");
            return nullptr;
        }
    }
    if (j_.contains("children") && !scenes_.readChildren(j_["children"], at("children"), *bone)) return nullptr;
    return finish(bone);
}

bool SkinFieldsReader::sources(std::vector<Ref<svg::Drawable>>& list, std::function<void()> done) {
    // A field or layer without "sources" fails; an empty array passes and leaves the list empty.
    if (!j_.contains("sources")) {
        json_.fail(path_, "a field or layer needs \"sources\" (names of drawables)");
        return false;
    }
    const Json& names = j_["sources"];
    if (!json_.isArray(names, at("sources"))) return false;
    // The list is sized now with null slots so each callback can write by index: slot i always
    // belongs to name i, in whatever order the names resolve. A name that resolves to a node that
    // is not drawn reports an error and leaves its slot null.
    list.assign(names.size(), nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string where = JsonReader::at(at("sources"), i);
        // Runs after this reader is gone: holds the scene's JSON reader and
        // the field's list, both of which outlive the scene's reading.
        scenes_.refer(names[i], where, [&json = json_, &list, i, where](svg::Node& node) {
            auto* drawable = dynamic_cast<svg::Drawable*>(&node);
            if (!drawable) json.fail(where, "\"" + node.name() + "\" is not drawn, so it cannot be a source");
            list[i] = drawable;
        });
    }
    // The queued closure always returns true, so it never reports a failure of its own; `done` may
    // hold a plain pointer to the node.
    scenes_.references_.push_back([done = std::move(done)] {
        done();
        return true;
    });
    return true;
}

bool SkinFieldsReader::fieldShape(Vec2& cellSize, float& minScale, float& maxScale, float& turn, float& radius) {
    // Absent keys keep the node's defaults, yet cellSize and radius must still come out above 0
    // below.
    if (!vec2("cellSize", cellSize) || !number("turn", turn) || !number("radius", radius)) return false;
    // The conversion runs whether or not "turn" was given, so the node's initial turn is treated
    // as degrees too; 45 becomes about 0.785.
    turn = float(turn * degrees);
    if (j_.contains("scale")) {
        Vec2 range;
        if (!json_.vec2(j_["scale"], at("scale"), range)) return false;
        // "scale" is a pair [min, max]: [0.5, 2] gives minScale 0.5 and maxScale 2.
        minScale = range.x;
        maxScale = range.y;
    }
    // Negated comparisons, so a NaN size or radius fails too.
    if (!(cellSize.x > 0 && cellSize.y > 0)) {
        json_.fail(at("cellSize"), "a field needs a cell size above 0 in x and y");
        return false;
    }
    if (!(radius > 0)) {
        json_.fail(at("radius"), "a field's radius must be above 0");
        return false;
    }
    return true;
}

Ref<svg::Node> SkinFieldsReader::imageField() {
    json_.checkKeys(j_, path_, {"type", "sources", "values", "cellSize", "scale", "turn", "radius", NODE_KEYS});
    Ref<svg::ImageField> field(new svg::ImageField);
    field->setName("imageField");
    if (!fieldShape(field->cellSize, field->minScale, field->maxScale, field->turn, field->radius)) return nullptr;
    const std::string vpath = at("values");
    if (!j_.contains("values")) {
        json_.fail(path_, "an image field needs \"values\": rows of numbers");
        return nullptr;
    }
    const Json& rows = j_["values"];
    if (!json_.isArray(rows, vpath)) return nullptr;
    // Every row must be a non-empty array as long as row 0, and values go in row by row: [[0, 1],
    // [2, 3]] gives rows 2, columns 2 and values 0, 1, 2, 3.
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string rpath = JsonReader::at(vpath, r);
        if (!json_.isArray(rows[r], rpath)) return nullptr;
        if (rows[r].empty() || rows[r].size() != rows[0].size()) {
            json_.fail(rpath, "every row of values has the same number of entries, at least one");
            return nullptr;
        }
        for (size_t c = 0; c < rows[r].size(); ++c) {
            float v = 0;
            if (!json_.number(rows[r][c], JsonReader::at(rpath, c), v)) return nullptr;
            field->values.push_back(v);
        }
        if (field->values.size() > maxValues) {
            json_.fail(vpath, "more than " + std::to_string(maxValues) + " values");
            return nullptr;
        }
    }
    // Checked after the loop, which an empty array skips; rows[0] below needs at least one row.
    if (rows.empty()) {
        json_.fail(vpath, "an image field needs at least one row of values");
        return nullptr;
    }
    field->rows = rows.size();
    field->columns = rows[0].size();
    // The closure captures a plain pointer, not a Ref, so it adds no reference to the field;
    // computeBounds runs once the sources are set.
    svg::ImageField* raw = field.get();
    if (!sources(field->sources, [raw] { raw->computeBounds(); })) return nullptr;
    return finish(field);
}

Ref<svg::Node> SkinFieldsReader::gridField() {
    json_.checkKeys(j_, path_, {"type", "sources", "cellSize", "scale", "turn", "radius", NODE_KEYS});
    Ref<svg::GridField> field(new svg::GridField);
    field->setName("gridField");
    if (!fieldShape(field->cellSize, field->minScale, field->maxScale, field->turn, field->radius)) return nullptr;
    svg::GridField* raw = field.get();
    if (!sources(field->sources, [raw] { raw->computeBounds(); })) return nullptr;
    return finish(field);
}

Ref<svg::Node> SkinFieldsReader::objectLayer() {
    json_.checkKeys(j_, path_, {"type", "sources", "objects", "objectScale", "fade", NODE_KEYS});
    Ref<svg::ObjectLayer> layer(new svg::ObjectLayer);
    layer->setName("objectLayer");
    const std::string opath = at("objects");
    if (j_.contains("objects")) {
        const Json& objects = j_["objects"];
        if (!json_.isArray(objects, opath)) return nullptr;
        if (objects.size() > maxObjects) {
            json_.fail(opath, "more than " + std::to_string(maxObjects) + " objects");
            return nullptr;
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            const std::string where = JsonReader::at(opath, i);
            const Json& o = objects[i];
            // Each object is [x, y] or [x, y, scale]; with two entries, object.scale keeps the
            // default of Object.
            if (!o.is_array() || o.size() < 2 || o.size() > 3) {
                json_.fail(where, "an object is [x, y] or [x, y, scale]");
                return nullptr;
            }
            svg::ObjectLayer::Object object;
            if (!json_.number(o[0], JsonReader::at(where, 0), object.x) ||
                !json_.number(o[1], JsonReader::at(where, 1), object.y) ||
                (o.size() == 3 && !json_.number(o[2], JsonReader::at(where, 2), object.scale)))
                return nullptr;
            layer->objects.push_back(object);
        }
    }
    // A number sets the value; an envelope animates it.
    Ref<svg::ObjectLayerController> controller(new svg::ObjectLayerController);
    // A number is written straight into the layer ("fade": 0.5 sets layer->fade); anything else is
    // read as an envelope into the controller. A null envelope means the reader has already
    // reported the error.
    for (auto [key, value, envelope] : {std::tuple{"fade", &layer->fade, &controller->fade},
                                        std::tuple{"objectScale", &layer->objectScale, &controller->objectScale}}) {
        if (!j_.contains(key)) continue;
        if (j_[key].is_number()) {
            if (!json_.number(j_[key], at(key), *value)) return nullptr;
            continue;
        }
        *envelope = json_.envelope(j_[key], at(key));
        if (!*envelope) return nullptr;
    }
    if (controller->complete()) layer->addController(controller);
    // A layer needs nothing done after its sources resolve, so `done` is empty.
    if (!sources(layer->sources, [] {})) return nullptr;
    return finish(layer);
}

Ref<svg::Node> SkinFieldsReader::objectGrid() {
    json_.checkKeys(j_, path_, {"type", "columns", "rows", "spacing", NODE_KEYS});
    Ref<svg::ObjectGrid> grid(new svg::ObjectGrid);
    grid->setName("objectGrid");
    // Absent keys keep the grid's defaults; 0 is accepted.
    for (auto [key, field] : {std::pair{"columns", &grid->columns}, std::pair{"rows", &grid->rows}}) {
        int64_t value = 0;
        if (!j_.contains(key)) continue;
        if (!json_.integer(j_[key], at(key), value)) return nullptr;
        // Refused before the cast, which would turn -1 into a huge unsigned count.
        if (value < 0) {
            json_.fail(at(key), std::string(key) + " cannot be negative");
            return nullptr;
        }
        *field = uint64_t(value);
    }
    if (!number("spacing", grid->spacing)) return nullptr;
    return finish(grid);
}

// Lists the same six names that readSkinFieldsNode dispatches on; a name accepted here but not
// dispatched there would yield null with no error reported.
bool SceneReader::isSkinFieldsType(const std::string& type) {
    for (const char* t : {"skinned", "bone", "imageField", "gridField", "objectLayer", "objectGrid"})
        if (type == t) return true;
    return false;
}

Ref<svg::Node> SceneReader::readSkinFieldsNode(const std::string& type, const Json& j, const std::string& path) {
    // A fresh reader per node, gone when this returns.
    if (!json_.isObject(j, path)) return nullptr;
    SkinFieldsReader reader(*this, j, path);
    if (type == "skinned") return reader.skinned();
    if (type == "bone") return reader.bone();
    if (type == "imageField") return reader.imageField();
    if (type == "gridField") return reader.gridField();
    if (type == "objectLayer") return reader.objectLayer();
    if (type == "objectGrid") return reader.objectGrid();
    return nullptr;
}

} // namespace tyx::compose
