#pragma once

#include <cstdint>

namespace tyx::tess {

struct Edge;
struct Chain;
struct TreeNode;

// A point of the sweep: an input point or a crossing made by the sweep.
// Sweep order is (y, x); equal positions go crossing vertices first (the
// newest first), then input vertices with the later input index first.
struct Vertex {
    float x, y;
    Edge* anyEnding; // one edge whose lower vertex this is
    Edge* starts;    // edges whose upper vertex this is, linked by Edge::nextStart
    int32_t endCount;
    int32_t outIndex; // -1 until the vertex is written out
    int32_t order;    // input index, or the negated creation number of a crossing
};

enum class Side : uint8_t { left, right };

// A directed piece of a contour between two sweep vertices. While active it
// sits in the left-to-right list and the tree, and owns the region to its
// right: that region's winding number and, when the region is inside, its
// open monotone chain. `pending` is the second chain of a region in which two
// inside regions met at an end vertex and no later vertex has yet split the
// pair apart.
struct Edge {
    Vertex* upper;
    Vertex* lower;
    Edge* left;
    Edge* right;
    Edge* nextStart;
    TreeNode* node;
    Chain* chain;
    Chain* pending;
    int32_t delta;     // what crossing this edge left to right adds to the winding number
    int32_t windRight; // winding number of the region to the right
};

struct TreeNode {
    TreeNode* parent;
    TreeNode* child[2];
    Edge* edge;
    bool red;
};

// Four vertices of a chain with the boundary side each came from.
struct ChainBlock {
    Vertex* vertex[4];
    ChainBlock* next;
    Side side[4];
};

// One y-monotone polygon under construction, vertices in sweep order.
struct Chain {
    ChainBlock* head;
    ChainBlock* tail;
    Vertex* last;
    Chain* next; // in the list of closed chains
    int32_t count;
};

} // namespace tyx::tess
