/*
 * Turns nodes that repeat or sequence other nodes into JSON layout objects, and prints such an
 * object as one line of key=value pairs. describeRepeaterLayout tries each concrete class with
 * dynamic_cast in a fixed order and returns at the first match. Small helpers build the shared
 * parts: source names, placement counts, grid size and extent, and a capped list of spider-graph
 * edges.
 */
#include "RepeatersReport.h"

#include <cstdio>

#include "svg/Model.h"
#include "svg/graphs/PathSequence.h"
#include "svg/graphs/SpiderGraph.h"
#include "svg/repeaters/Clone.h"
#include "svg/repeaters/DrawTransformer.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/MultiTransformer.h"
#include "svg/repeaters/PathClone.h"
#include "svg/repeaters/PathTransformer.h"
#include "svg/repeaters/RadialClone.h"

namespace tyx::tools {

using json = nlohmann::ordered_json;

namespace {

// Edges listed by name in the report; the count is always given.
constexpr size_t listedEdges = 32;

// A null reference becomes JSON null rather than an empty string, so a missing source can be told
// apart from an unnamed one.
json nameOf(const svg::Node* node) { return node ? json(node->name()) : json(nullptr); }

// Works on any container whose elements have get() returning a node pointer, as the sources lists
// do.
template <class List> json namesOf(const List& sources) {
    json names = json::array();
    for (const auto& source : sources)
        names.push_back(nameOf(source.get()));
    return names;
}

json pair(math::Vec2 v) { return json::array({v.x, v.y}); }

json transformerLayout(const svg::Transformer& t) {
    // placements counts the computed instances, not the sources: one source placed 12 times gives
    // 1 name and 12 placements.
    return {{"sources", namesOf(t.sources)}, {"placements", t.instances.size()}};
}

json gridLayout(const svg::Transformer& t, const svg::GridSize& grid, math::Vec2 extent) {
    json layout = transformerLayout(t);
    layout["columns"] = grid.columns;
    layout["rows"] = grid.rows;
    layout["extent"] = pair(extent);
    return layout;
}

json spiderLayout(const svg::SpiderGraph& graph) {
    json edges = json::array();
    // The list stops at listedEdges while edgeCount keeps the full size: 50 edges give 32 listed
    // entries and edgeCount 50.
    for (size_t i = 0; i < graph.edges.size() && i < listedEdges; ++i) {
        const auto& e = graph.edges[i];
        edges.push_back(json::array({nameOf(e.from.get()), nameOf(e.to.get()), e.beginTime, e.endTime}));
    }
    return {{"edgeCount", graph.edges.size()}, {"edges", edges}};
}

std::string text(const json& value) {
    // Strings are quoted and floats use %g, so 16.0 prints "16". Arrays recurse as "[a, b]", and
    // anything else (integers, booleans, null, objects) goes through dump().
    if (value.is_string()) return "\"" + value.get<std::string>() + "\"";
    if (value.is_number_float()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value.get<double>());
        return buffer;
    }
    if (!value.is_array()) return value.dump();
    std::string list = "[";
    for (const json& item : value) {
        // A size above 1 means an item follows the opening bracket, so every item after the first
        // is preceded by a comma.
        if (list.size() > 1) list += ", ";
        list += text(item);
    }
    return list + "]";
}

} // namespace

json describeRepeaterLayout(const svg::Node& node) {
    // The first cast that succeeds decides the layout, so a node that would match several of these
    // types gets only the earliest one's fields.
    if (auto* c = dynamic_cast<const svg::Clone*>(&node)) return {{"source", nameOf(c->source.get())}};
    if (auto* r = dynamic_cast<const svg::RadialClone*>(&node))
        return {{"sources", namesOf(r->sources)},
                {"count", r->count},
                {"startAngle", r->startAngle},
                {"endAngle", r->endAngle},
                {"radius", r->radius}};
    if (auto* p = dynamic_cast<const svg::PathClone*>(&node))
        return {{"pathModel", nameOf(p->pathModel.get())},
                {"sources", namesOf(p->sources)},
                {"count", p->count},
                {"offset", p->offset},
                {"spacing", p->spacing},
                {"wrapMode", p->wrapMode},
                {"scaleEnvelope", bool(p->scaleEnvelope)}};
    if (auto* g = dynamic_cast<const svg::GridClone*>(&node))
        return {{"sources", namesOf(g->sources)},
                {"columns", g->columns},
                {"rows", g->rows},
                {"cellSpacing", pair(g->cellSpacing)}};
    if (auto* t = dynamic_cast<const svg::PathTransformer*>(&node)) {
        // PathTransformer and DrawTransformer share the grid layout; each then adds its own keys
        // after it.
        json layout = gridLayout(*t, t->gridSize, t->extent);
        layout["lengths"] = json::array({t->lengthA, t->lengthB});
        return layout;
    }
    if (auto* m = dynamic_cast<const svg::MultiTransformer*>(&node)) {
        json layout = transformerLayout(*m);
        layout["stages"] = m->stageCount;
        layout["timeStep"] = m->timeStep;
        layout["timeScale"] = m->timeScale;
        return layout;
    }
    if (auto* d = dynamic_cast<const svg::DrawTransformer*>(&node)) {
        json layout = gridLayout(*d, d->gridSize, d->extent);
        layout["polar"] = d->polar;
        return layout;
    }
    if (auto* s = dynamic_cast<const svg::PathSequence*>(&node)) {
        size_t frames = 0;
        // Only direct children that are Drawable count as frames; other children and deeper
        // descendants are skipped.
        for (const svg::Node* child = s->firstChild(); child; child = child->nextSibling())
            if (dynamic_cast<const svg::Drawable*>(child)) ++frames;
        return {{"frames", frames},
                {"sequenceStart", s->sequenceStart},
                {"frameDuration", s->frameDuration},
                {"mode", s->sequenceMode}};
    }
    if (auto* g = dynamic_cast<const svg::SpiderGraph*>(&node)) return spiderLayout(*g);
    // Null tells the caller to add no layout key at all.
    return nullptr;
}

std::string formatLayout(const json& layout) {
    std::string line;
    // ordered_json keeps insertion order, so the pairs print in the order describeRepeaterLayout
    // added them.
    for (const auto& [key, value] : layout.items()) {
        if (!line.empty()) line += " ";
        line += key + "=" + text(value);
    }
    return line;
}

} // namespace tyx::tools
