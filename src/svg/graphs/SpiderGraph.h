#pragma once

#include <deque>

#include "svg/Model.h"

namespace tyx::svg {

// A model whose path is a set of straight lines between pairs of nodes: each
// edge grows from its `from` node towards its `to` node between its begin
// and end times, and stays whole afterwards. The nodes' stored translations
// are used, not their world positions. The path is rebuilt in place at every
// update; bounds and pivot follow the whole graph (computeBounds).
//
// Stream: "SGRA" v1.1 (any version read); layout in SpiderGraph::describe.
// No edges, or more than maxEdges, fail the read.
class SpiderGraph : public Model {
public:
    static constexpr uint64_t maxEdges = 1'000'000;

    struct Edge {
        core::Ref<Node> from;
        core::Ref<Node> to;
        double beginTime = 0;
        double endTime = 0;
    };

    SpiderGraph();
    ~SpiderGraph() override;
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(SpiderGraph);
    // The model's copy; the edges are not copied.
    core::Ref<Node> clone() const override;
    // The node update, then the path holding the grown part of every edge.
    void update(double time) override;
    // The whole graph becomes the path (setPath), then the model's bounds.
    void computeBounds() override;
    // A graph without a path gets the whole graph first.
    void prepare(vg::Context& context) override;
    void releaseLinks() override;

    void addEdge(core::Ref<Node> from, core::Ref<Node> to, double beginTime, double endTime);
    // A new path of every edge whose nodes are both set, whole.
    core::Ref<vg::Path> fullGraphPath() const;

    // A deque: pointer records fill the edges' node slots after the read, so
    // the edges must not move while more are read.
    std::deque<Edge> edges;
};

} // namespace tyx::svg
