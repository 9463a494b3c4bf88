#include <cassert>
#include <limits>

#include "tess/Sweep.h"

namespace tyx::tess {

namespace {

// Output lists larger than this are given back after a run instead of being
// kept for the next call, and freed piece by piece as they are copied out.
constexpr size_t keptOutputBytes = size_t(64) << 20;

// Whether the corner at b of c -> b -> u (sweep order) can be cut off, seen
// from inside a polygon whose chain on `side` holds the three vertices. A
// straight corner (b on c - u, or b equal to c) is cut too: its triangle has
// no area, and keeping b would hide a convex corner behind it.
bool convex(double cx, double cy, double bx, double by, double ux, double uy, Side side) {
    double turn = (bx - cx) * (uy - cy) - (by - cy) * (ux - cx);
    return side == Side::left ? turn <= 0 : turn >= 0;
}

} // namespace

// Copies the triangles out. The output lists are sized before they are
// touched, so that a run stopped by the budget or by an allocation failure
// leaves them as they were.
bool Sweep::emit(std::vector<int32_t>& indices, std::vector<math::Vec2>& vertices) {
    if (aborted_ || outIndices_.empty()) return false;
    // The point table is not read once the sweep is done: a large one is
    // given back before the output lists are sized.
    const bool large = outIndices_.bytesInUse() + outVertices_.bytesInUse() + points_.bytesInUse() > keptOutputBytes;
    if (large) points_.releaseChunks();
    const size_t outputBytes = outIndices_.size() * sizeof(int32_t) + outVertices_.size() * sizeof(math::Vec2);
    if (!withinBudget(outputBytes)) return false;
    indices.reserve(outIndices_.size());
    vertices.reserve(outVertices_.size());
    triangles_ = static_cast<int64_t>(outIndices_.size() / 3);
    vertices.resize(outVertices_.size());
    outVertices_.moveTo(vertices.data(), large);
    indices.resize(outIndices_.size());
    outIndices_.moveTo(indices.data(), large);
    return true;
}

// Output numbers go to points in the order the triangles first use them.
// The queue keeps the number, so that the point table is read once per
// point and chain.
[[gnu::always_inline]] inline int32_t Sweep::outputIndex(int32_t point, int32_t& outIndex) {
    if (outIndex >= 0) [[likely]]
        return outIndex;
    Point& p = points_[size_t(point)];
    if (p.outIndex < 0) {
        p.outIndex = static_cast<int32_t>(outVertices_.size());
        outVertices_.push_back(math::Vec2(p.x, p.y));
    }
    outIndex = p.outIndex;
    return outIndex;
}

// Writes the triangle of u and queue entries b and c unless it has no area.
// The area is judged on the sweep's doubles, not on the rounded output: a
// sliver between crossings a few float steps apart may round flat (or even
// turn over by a step) and is written all the same. It then covers nothing,
// while leaving it out would drop a piece of the region that floats can
// hold (the neighbouring triangles were cut on the doubles too).
// The output counts against the budget as it grows.
[[gnu::always_inline]] inline void Sweep::triangle(Corner& u, size_t b, size_t c) {
    const double* qx = queue_.x.data();
    const double* qy = queue_.y.data();
    if ((qx[b] - u.x) * (qy[c] - u.y) - (qy[b] - u.y) * (qx[c] - u.x) == 0 || aborted_) return;
    if ((outIndices_.size() & 4095) == 0 && !roomForOutput()) return;
    int32_t* qPoint = queue_.point.data();
    int32_t* qOut = queue_.outIndex.data();
    outIndices_.push_back(outputIndex(u.point, u.outIndex));
    outIndices_.push_back(outputIndex(qPoint[b], qOut[b]));
    outIndices_.push_back(outputIndex(qPoint[c], qOut[c]));
}

// Checked every 4096 indices: the output stays within int32 numbers and the budget.
bool Sweep::roomForOutput() {
    if (outIndices_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 3)) {
        aborted_ = true;
        return false;
    }
    return withinBudget();
}

// Stack triangulation of one y-monotone polygon given in sweep order. The
// queue holds a reflex chain; a vertex on the other side sees all of it, a
// vertex on the same side cuts off the corners that turn convex. A polygon
// of n vertices gives n - 2 triangles, less those of zero area.
void Sweep::triangulate(const Chain* chain) {
    // The queue never holds more than the chain: size it once, then work on
    // plain arrays.
    const auto count = size_t(chain->count);
    if (queue_.x.size() < count) {
        queue_.x.resize(count);
        queue_.y.resize(count);
        queue_.point.resize(count);
        queue_.outIndex.resize(count);
    }
    double* qx = queue_.x.data();
    double* qy = queue_.y.data();
    int32_t* qPoint = queue_.point.data();
    int32_t* qOut = queue_.outIndex.data();
    auto copy = [&](size_t to, size_t from) {
        qx[to] = qx[from];
        qy[to] = qy[from];
        qPoint[to] = qPoint[from];
        qOut[to] = qOut[from];
    };
    auto push = [&](size_t at, const Corner& u) {
        qx[at] = u.x;
        qy[at] = u.y;
        qPoint[at] = u.point;
        qOut[at] = u.outIndex;
    };
    size_t size = 0;
    int32_t index = 0;
    const int32_t lastIndex = chain->count - 1;
    int32_t remaining = chain->count;
    Side previous = Side::left;
    for (const ChainBlock* block = chain->head; block && remaining > 0; block = block->next) {
        for (int32_t slot = 0; slot < ChainBlock::entryCount && remaining > 0; ++slot, --remaining) {
            const uint32_t entry = block->entry[slot];
            const auto point = static_cast<int32_t>(entry & ~ChainBlock::rightSide);
            const Side side = (entry & ChainBlock::rightSide) ? Side::right : Side::left;
            const Point& p = points_[size_t(point)];
            Corner u{double(p.x) + p.dx, double(p.y) + p.dy, point, p.outIndex};
            const int32_t at = index++;
            const bool turned = side != previous;
            previous = side;
            if (at < 2) {
                push(size++, u);
                continue;
            }
            if (at == lastIndex || turned) {
                for (size_t j = 0; j + 1 < size; ++j)
                    triangle(u, j, j + 1);
                copy(0, size - 1);
                push(1, u);
                size = 2;
                continue;
            }
            while (size >= 2 && convex(qx[size - 2], qy[size - 2], qx[size - 1], qy[size - 1], u.x, u.y, side)) {
                triangle(u, size - 1, size - 2);
                --size;
            }
            push(size++, u);
        }
    }
}

} // namespace tyx::tess
