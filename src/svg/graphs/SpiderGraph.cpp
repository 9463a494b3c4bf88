/*
 * Serializes and animates a graph of straight edges between nodes. update clears the model's
 * existing path and refills it with the grown part of each edge, using the end nodes' stored
 * translations. computeBounds and prepare install the whole graph from fullGraphPath instead, so
 * the bounds cover every edge. The edges are stored as pairs of pointer records.
 */
#include "svg/graphs/SpiderGraph.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "core/Log.h"
#include "svg/repeaters/Sources.h"
#include "vg/Paint.h"

namespace tyx::svg {

class SpiderGraphCreator final : public core::CreatorFor<SpiderGraph> {};
static SpiderGraphCreator spiderGraphCreator;

namespace {
constexpr io::ChunkHeader spiderGraphHeader("SGRA", 1, 1);
constexpr uint8_t lineCommands[2] = {vg::Path::MoveTo, vg::Path::LineTo};

// Appends one MoveTo/LineTo pair, so each edge is its own subpath.
bool appendLine(vg::Path& path, math::Vec2 a, math::Vec2 b) {
    const float coordinates[4] = {a.x, a.y, b.x, b.y};
    return path.appendData(lineCommands, coordinates);
}
} // namespace

SpiderGraph::SpiderGraph() {
    core::Ref<vg::Paint> stroke(new vg::Paint);
    stroke->setColor({0, 0, 0, 1});
    strokePaint = stroke;
}

SpiderGraph::~SpiderGraph() = default;

// "SGRA", the whole model layout ("MODL" ...), the edge count, then per edge
// from and to (pointer records without presence byte), beginTime, endTime.
template <class Self, class Ar> bool SpiderGraph::describe(Self& self, Ar& ar) {
    // count is taken from the edges so that writing emits their number; reading overwrites it.
    uint64_t count = self.edges.size();
    if (!ar.chunk(spiderGraphHeader) || !Model::fields(self, ar) || !ar(count)) return false;
    if constexpr (Ar::reading) {
        if (count == 0) {
            core::Log::instance().print("SVG: spider graph \"%s\" has no edges", self.name().c_str());
            return false;
        }
        if (!withinLimit(count, maxEdges, "spider graph edge count", self.name())) return false;
        // Cleared only after the count is accepted. A record that fails returns false and keeps
        // the edges added up to that point.
        self.edges.clear();
        for (uint64_t i = 0; i < count; ++i) {
            Edge& edge = self.edges.emplace_back();
            if (!ar.pointer(edge.from) || !ar.pointer(edge.to) || !ar(edge.beginTime, edge.endTime)) return false;
        }
        return true;
    } else {
        for (const Edge& edge : self.edges)
            if (!ar.pointer(edge.from) || !ar.pointer(edge.to) || !ar(edge.beginTime, edge.endTime)) return false;
        return true;
    }
}

TYX_DEFINE_FIELDS(SpiderGraph)

bool SpiderGraph::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SpiderGraph::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> SpiderGraph::clone() const {
    core::Ref<SpiderGraph> copy(new SpiderGraph);
    copyTo(*copy);
    return copy;
}

void SpiderGraph::addEdge(core::Ref<Node> from, core::Ref<Node> to, double beginTime, double endTime) {
    edges.push_back({std::move(from), std::move(to), beginTime, endTime});
}

void SpiderGraph::update(double time) {
    Node::update(time);
    if (!path || edges.empty()) return;
    path->clearData();
    for (const Edge& edge : edges) {
        if (!edge.from || !edge.to) continue;
        const double span = edge.endTime - edge.beginTime;
        const double a = time - edge.beginTime;
        if (a < 0) continue;
        // Example: begin 2, end 6 and time 3 give span 4, a = 1, d = 1 and f = 0.25; time 10 gives
        // d = 4 and f = 1, the whole edge. An edge that has not begun is skipped, and so is one
        // whose span is zero, negative or NaN, because d is then not positive.
        const double d = std::min(span, a);
        if (!(d > 0)) continue;
        const float f = float(d / span);
        const math::Vec2 from = edge.from->transform().translation, to = edge.to->transform().translation;
        const math::Vec2 grown(std::fma(to.x - from.x, f, from.x), std::fma(to.y - from.y, f, from.y));
        appendLine(*path, from, grown);
    }
}

core::Ref<vg::Path> SpiderGraph::fullGraphPath() const {
    core::Ref<vg::Path> graph(new vg::Path);
    for (const Edge& edge : edges)
        if (edge.from && edge.to)
            appendLine(*graph, edge.from->transform().translation, edge.to->transform().translation);
    return graph;
}

void SpiderGraph::computeBounds() {
    // Replaces the path with the whole graph so the model's bounds cover every edge, not only the
    // grown part.
    if (!edges.empty()) setPath(fullGraphPath());
    Model::computeBounds();
}

void SpiderGraph::prepare(vg::Context& context) {
    // A model with no path yet gets the full graph and its bounds before the model prepares; with
    // no edges, only the bounds are computed.
    if (!path) {
        if (!edges.empty()) setPath(fullGraphPath());
        Model::computeBounds();
    }
    Model::prepare(context);
}

void SpiderGraph::releaseLinks() {
    // The edges hold their nodes; clearing them drops those references before the model releases
    // its own.
    edges.clear();
    Model::releaseLinks();
}

} // namespace tyx::svg
