/*
 * Turns skinning and field nodes into report data, and that data back into text.
 * describeSkinFields tests the node against each handled type in an else-if chain of
 * dynamic_casts. The first match writes one object, under "skin" for models and bones or under
 * "field" for the field and object kinds. formatSkinFields rebuilds the summary suffix from that
 * object and tells the kinds apart only by which keys are present (boneRadius, spacing,
 * objectCount, columns). A key renamed in one function must therefore be renamed in the other.
 */
#include "SkinFieldsReport.h"

#include <cstdio>

#include "svg/fields/GridField.h"
#include "svg/fields/ImageField.h"
#include "svg/fields/ObjectGrid.h"
#include "svg/fields/ObjectLayer.h"
#include "svg/skinning/SkinnedBone.h"
#include "svg/skinning/SkinnedModel.h"

namespace tyx::tools {

using json = nlohmann::ordered_json;

namespace {

// Placements listed in full up to this many; a larger layer shows the count.
constexpr size_t listedObjects = 16;

// Keeps one slot per source, in order, and writes null for an empty reference. A missing source
// still counts, and sourceList prints "(missing)" for it.
json namesOf(const std::vector<core::Ref<svg::Drawable>>& sources) {
    json names = json::array();
    for (const auto& source : sources)
        names.push_back(source ? json(source->name()) : json(nullptr));
    return names;
}

json pair(float x, float y) { return json::array({x, y}); }

std::string text(const char* format, double a, double b = 0, double c = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// An empty array gives " sources: none". Otherwise each name is quoted, so ["a", null] gives "
// sources: "a" (missing)".
std::string sourceList(const json& sources) {
    std::string out = " sources:";
    if (sources.empty()) return out + " none";
    for (const json& name : sources)
        out += name.is_null() ? " (missing)" : " \"" + name.get<std::string>() + "\"";
    return out;
}

} // namespace

void describeSkinFields(const svg::Node& node, json& entry) {
    // Only the first matching cast writes, so a node gets at most one of "skin" or "field", and
    // nodes of other types leave the entry untouched.
    if (const auto* model = dynamic_cast<const svg::SkinnedModel*>(&node)) {
        json bones = json::array();
        for (const auto& bone : model->boneNodes())
            bones.push_back(bone ? json(bone->name()) : json(nullptr));
        // The deformer's rest points and weights are reported as counts only; bound records
        // whether a path is attached.
        const svg::PathDeformer& d = model->deformer();
        entry["skin"] = {{"bones", bones},
                         {"boundPoints", d.restPoints.size()},
                         {"weights", d.weights.size()},
                         {"bound", bool(d.path)}};
    } else if (const auto* bone = dynamic_cast<const svg::SkinnedBone*>(&node)) {
        entry["skin"] = {{"boneRadius", bone->boneRadius}, {"falloff", bone->falloff}};
    } else if (const auto* image = dynamic_cast<const svg::ImageField*>(&node)) {
        entry["field"] = {{"columns", image->columns},
                          {"rows", image->rows},
                          {"values", image->values.size()},
                          {"cellSize", pair(image->cellSize.x, image->cellSize.y)},
                          {"scale", pair(image->minScale, image->maxScale)},
                          {"turn", image->turn},
                          {"radius", image->radius},
                          {"usable", image->usableGrid()},
                          {"sources", namesOf(image->sources)}};
    } else if (const auto* grid = dynamic_cast<const svg::GridField*>(&node)) {
        entry["field"] = {{"cellSize", pair(grid->cellSize.x, grid->cellSize.y)},
                          {"scale", pair(grid->minScale, grid->maxScale)},
                          {"turn", grid->turn},
                          {"radius", grid->radius},
                          {"sources", namesOf(grid->sources)}};
    } else if (const auto* layer = dynamic_cast<const svg::ObjectLayer*>(&node)) {
        json objects = json::array();
        // Lists at most listedObjects placements as [x, y, scale] triples, while objectCount keeps
        // the full size. A layer of 40 objects reports 40 and lists 16.
        for (size_t i = 0; i < layer->objects.size() && i < listedObjects; ++i) {
            const auto& o = layer->objects[i];
            objects.push_back(json::array({o.x, o.y, o.scale}));
        }
        entry["field"] = {{"objectCount", layer->objects.size()},
                          {"objects", objects},
                          {"objectScale", layer->objectScale},
                          {"fade", layer->fade},
                          {"sources", namesOf(layer->sources)}};
    } else if (const auto* objects = dynamic_cast<const svg::ObjectGrid*>(&node)) {
        entry["field"] = {{"columns", objects->columns}, {"rows", objects->rows}, {"spacing", objects->spacing}};
    }
}

// A bone entry is recognised by boneRadius; any other skin entry is a model. A model prints its
// bone names with "(missing)" for null slots, e.g. " 2 bones "hip" (missing), 5 weights over 5
// points".
std::string formatSkinFields(const json& entry) {
    if (entry.contains("skin")) {
        const json& s = entry["skin"];
        if (s.contains("boneRadius"))
            return text(" radius %g, falloff %g", s["boneRadius"].get<double>(), s["falloff"].get<double>());
        std::string out = text(" %g bones", double(s["bones"].size()));
        for (const json& name : s["bones"])
            out += name.is_null() ? " (missing)" : " \"" + name.get<std::string>() + "\"";
        return out + text(", %g weights over %g points", s["weights"].get<double>(), s["boundPoints"].get<double>());
    }
    // Nodes with neither key give an empty suffix.
    if (!entry.contains("field")) return {};
    const json& f = entry["field"];
    // Only the ObjectGrid branch writes spacing and only the ObjectLayer branch writes
    // objectCount. What falls through is an ImageField (with columns) or a GridField (without).
    if (f.contains("spacing"))
        return text(" %g x %g cells of %g", f["columns"].get<double>(), f["rows"].get<double>(),
                    f["spacing"].get<double>());
    if (f.contains("objectCount")) {
        std::string out = text(" %g objects, scale %g, fade %g", f["objectCount"].get<double>(),
                               f["objectScale"].get<double>(), f["fade"].get<double>());
        return out + sourceList(f["sources"]);
    }
    std::string out;
    // The usable flag from usableGrid() decides whether the line adds "(unusable grid)"; a
    // GridField skips this part and starts at the cell size.
    if (f.contains("columns"))
        out = text(" %g x %g values (%g stored)", f["columns"].get<double>(), f["rows"].get<double>(),
                   f["values"].get<double>()) +
              (f["usable"].get<bool>() ? "," : " (unusable grid),");
    out += text(" cells %g x %g,", f["cellSize"][0].get<double>(), f["cellSize"][1].get<double>());
    out += text(" scale %g to %g, radius %g", f["scale"][0].get<double>(), f["scale"][1].get<double>(),
                f["radius"].get<double>());
    return out + sourceList(f["sources"]);
}

} // namespace tyx::tools
