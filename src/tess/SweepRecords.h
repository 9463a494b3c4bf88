#pragma once

#include <cstdint>

namespace tyx::tess {

struct Edge;
struct Chain;
struct TreeNode;

// A point of the sweep: an input point or a crossing made by the sweep.
// Sweep order is (y, x); equal positions go crossing vertices first (the
// newest first), then input vertices with the later input index first.
// A crossing's record is given back once it is processed and no edge
// refers to it; the chains and the output know it by its point number.
// Positions are doubles: input points are floats held exactly, crossings are
// kept at the precision they were computed in (see Sweep::checkCrossing).
struct Vertex {
    double x, y;
    Edge* anyEnding; // one edge whose lower vertex this is
    Edge* starts;    // edges whose upper vertex this is, linked by Edge::nextStart
    int32_t endCount;
    int32_t order; // input index, or the negated creation number of a crossing
    int32_t point; // index in the sweep's point table
    int32_t edges; // edges whose upper or lower vertex this is
};

// What the chains and the output need of a vertex, for every vertex of a
// run: 20 bytes where the sweep record takes 48. The position is the output
// vertex (the nearest floats) plus what rounding took off, so that the
// chains are triangulated on the sweep's positions to about 48 bits. Plain
// doubles would take 4 bytes more per point: some 45 MiB on the 11 million
// crossings of a 10 000-point random polygon, held beside its output.
struct Point {
    float x, y;   // the output vertex
    float dx, dy; // the sweep's position less (x, y); 0 for input points
    int32_t outIndex; // -1 until a triangle uses the point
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

// Entries of a chain: a point number with the boundary side it came from in
// the top bit.
struct ChainBlock {
    static constexpr int32_t entryCount = 6;
    static constexpr uint32_t rightSide = 0x80000000u;
    uint32_t entry[entryCount];
    ChainBlock* next;
};

// One y-monotone polygon under construction, vertices in sweep order. It is
// triangulated and given back as soon as it closes.
struct Chain {
    ChainBlock* head;
    ChainBlock* tail;
    int32_t last; // point number of the newest entry
    int32_t count;
};

} // namespace tyx::tess
