#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "math/Vec.h"
#include "tess/ActiveTree.h"
#include "tess/ChunkedArray.h"
#include "tess/RecordPool.h"
#include "tess/SweepRecords.h"

namespace tyx::tess {

// The sweep state of a Tessellator: record pools and work arrays that keep
// their memory from call to call.
class Sweep {
public:
    enum class Result { triangles, nothing, badInput, crossingLimit, memoryBudget };

    Sweep() = default;
    Sweep(const Sweep&) = delete;
    Sweep& operator=(const Sweep&) = delete;

    // See Tessellator::tessellate. `indices` and `vertices` are only written
    // when the result is `triangles`.
    Result run(std::span<const math::Vec2> points, std::span<const int32_t> contourSizes,
               std::span<const int32_t> contourWeights, bool nonZero, std::vector<int32_t>& indices,
               std::vector<math::Vec2>& vertices);

    // Crossings found by the last run.
    int64_t lastCrossingCount() const { return crossings_; }
    // Largest working memory (records, work arrays and the output it was
    // about to write) seen by the last run, in bytes.
    int64_t lastWorkBytes() const { return peakBytes_; }
    // Triangles made by the last run (0 when it stopped early).
    int64_t lastTriangleCount() const { return triangles_; }

    // A run whose working memory would pass `bytes` stops with memoryBudget.
    void setMemoryBudget(int64_t bytes) { budget_ = bytes; }
    int64_t memoryBudget() const { return budget_; }

    // Frees the records of an interrupted run (after an allocation failure),
    // so that the next run starts clean.
    void abandon() {
        reset();
        releaseMemory();
    }

private:
    // A crossing waiting in the heap, with its y beside the record (as an
    // ordered bit pattern) so that ordering the heap reads the records only
    // on equal y.
    struct HeapEntry {
        uint64_t key;
        Vertex* vertex;
    };

    // An input vertex in sweep order: position key (y, then x, as ordered
    // bit patterns of the floats), then the later input first (rank is the complement of the index in inputs_).
    struct EventEntry {
        uint64_t key;
        uint32_t rank;
        bool operator<(const EventEntry& o) const { return key != o.key ? key < o.key : rank < o.rank; }
        size_t input() const { return ~rank; }
    };

    // The stack of the triangulation, one array per field: entries are
    // written and copied field by field (a struct copy right after one of its
    // fields was stored would wait on the store).
    struct Queue {
        std::vector<double> x, y;
        std::vector<int32_t> point;
        std::vector<int32_t> outIndex; // the point's output number once known here, else -1
        size_t bytes() const { return x.size() * (2 * sizeof(double) + 2 * sizeof(int32_t)); }
    };
    // A vertex of the chain being triangulated, kept in registers.
    struct Corner {
        double x, y;
        int32_t point;
        int32_t outIndex;
    };

    Result build(std::span<const math::Vec2> points, std::span<const int32_t> sizes, std::span<const int32_t> weights);
    void sortEvents();
    bool sweep();
    void processVertex(Vertex* v);
    bool gatherEnding(Vertex* v, Edge*& first, Edge*& last);
    bool bridgeGap(Vertex* v, Edge*& first, Edge*& last, int32_t& found);
    Edge* findLeft(const Vertex* v) const;
    void passThrough(Vertex* v, Edge* left, Edge* first, Edge* last, Chain*& leftChain, Chain*& rightChain);
    void splitRegion(Vertex* v, Edge* left, Chain*& leftChain, Chain*& rightChain);
    void collectStarts(Vertex* v);
    void replaceEdges(Edge* left, Edge* right, Edge* first, Edge* last);
    void attachRegions(Vertex* v, Edge* left, Chain* leftChain, Chain* rightChain);
    void settle(Edge* e, Chain* chain, Vertex* v);
    void checkCrossing(Edge* l, Edge* r);
    Vertex* newCrossing(double x, double y);
    void splitEdge(Edge* e, Vertex* p);
    void releaseEdge(Edge* e);
    struct HeapAfter {
        bool operator()(const HeapEntry& a, const HeapEntry& b) const;
    };
    bool crossingFirst(const Vertex* input) const;
    void pushHeap(Vertex* v);
    Vertex* popHeap();
    bool coin();

    // Whether v is an input vertex, told without reading its record.
    bool isInput(const Vertex* v) const {
        return std::less_equal<>()(inputs_.data(), v) && std::less<>()(v, inputs_.data() + inputs_.size());
    }
    bool inside(int32_t winding) const { return nonZero_ ? winding != 0 : (winding & 1) != 0; }
    Edge* newEdge(Vertex* upper, Vertex* lower, int32_t delta);
    Chain* newChain(int32_t topPoint);
    void append(Chain* chain, int32_t point, Side side);
    void close(Chain* chain, Vertex* v);

    bool emit(std::vector<int32_t>& indices, std::vector<math::Vec2>& vertices);
    void triangulate(const Chain* chain);
    void triangle(Corner& u, size_t b, size_t c);
    int32_t outputIndex(int32_t point, int32_t& outIndex);
    [[gnu::noinline]] bool roomForOutput();
    void reset();
    void releaseMemory();
    bool checkActive() const;
    int64_t workBytes(size_t extraOutput) const;
    bool withinBudget(size_t extraOutput = 0);

    RecordPool<Vertex> vertexPool_;
    RecordPool<Edge> edgePool_;
    RecordPool<TreeNode> nodePool_;
    RecordPool<Chain> chainPool_;
    RecordPool<ChainBlock> blockPool_;
    ActiveTree tree_;

    std::vector<Vertex> inputs_;
    std::vector<EventEntry> events_;
    std::vector<EventEntry> mergeBuffer_;
    std::vector<uint32_t> runEnds_;
    std::vector<uint32_t> mergedEnds_;
    std::vector<HeapEntry> heap_;
    std::vector<Edge*> ending_;
    std::vector<Edge*> starting_;
    Queue queue_;
    ChunkedArray<Point, 12> points_;           // every vertex of the run, by point number
    ChunkedArray<int32_t, 12> outIndices_;     // the triangles, until they are copied out
    ChunkedArray<math::Vec2, 12> outVertices_; // the vertices they use, in order of first use

    Edge* head_ = nullptr; // leftmost active edge
    Vertex* current_ = nullptr;
    int64_t crossings_ = 0;
    int64_t crossingLimit_ = 0;
    int64_t budget_ = int64_t(1) << 30;
    int64_t peakBytes_ = 0;
    int64_t triangles_ = 0;
    uint32_t budgetTick_ = 0; // spaces out the budget checks of frequent growth
    int32_t crossingSerial_ = 0;
    uint32_t coinState_ = 1;
    bool nonZero_ = false;
    bool aborted_ = false;
    bool overBudget_ = false;
};

} // namespace tyx::tess
