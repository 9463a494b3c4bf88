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
template <class P> bool convex(const P& c, const P& b, float ux, float uy, Side side) {
    float turn = (b.x - c.x) * (uy - c.y) - (b.y - c.y) * (ux - c.x);
    return side == Side::left ? turn <= 0 : turn >= 0;
}

} // namespace

// Copies the triangles out. The output lists are sized before they are
// touched, so that a run stopped by the budget or by an allocation failure
// leaves them as they were.
bool Sweep::emit(std::vector<int32_t>& indices, std::vector<math::Vec2>& vertices) {
    if (aborted_ || outIndices_.empty()) return false;
    const size_t outputBytes = outIndices_.size() * sizeof(int32_t) + outVertices_.size() * sizeof(math::Vec2);
    if (!withinBudget(outputBytes)) return false;
    indices.reserve(outIndices_.size());
    vertices.reserve(outVertices_.size());
    const bool large = outIndices_.bytesInUse() + outVertices_.bytesInUse() + points_.bytesInUse() > keptOutputBytes;
    if (large) points_.releaseChunks();
    triangles_ = static_cast<int64_t>(outIndices_.size() / 3);
    vertices.resize(outVertices_.size());
    outVertices_.moveTo(vertices.data(), large);
    indices.resize(outIndices_.size());
    outIndices_.moveTo(indices.data(), large);
    return true;
}

// Stack triangulation of one y-monotone polygon given in sweep order. The
// queue holds a reflex chain; a vertex on the other side sees all of it, a
// vertex on the same side cuts off the corners that turn convex. A polygon
// of n vertices gives n - 2 triangles, less those of zero area.
void Sweep::triangulate(const Chain* chain) {
    // The queue never holds more than the chain: size it once, then work on
    // a plain array.
    if (queue_.size() < size_t(chain->count)) queue_.resize(size_t(chain->count));
    QueueEntry* queue = queue_.data();
    size_t size = 0;
    int32_t index = 0;
    const int32_t lastIndex = chain->count - 1;
    int32_t remaining = chain->count;
    for (const ChainBlock* block = chain->head; block && remaining > 0; block = block->next) {
        for (int32_t slot = 0; slot < ChainBlock::entryCount && remaining > 0; ++slot, --remaining) {
            const uint32_t entry = block->entry[slot];
            const auto point = static_cast<int32_t>(entry & ~ChainBlock::rightSide);
            const Point& p = points_[size_t(point)];
            QueueEntry u{p.x, p.y, point, p.outIndex, (entry & ChainBlock::rightSide) ? Side::right : Side::left};
            const int32_t at = index++;
            if (at < 2) {
                queue[size++] = u;
                continue;
            }
            if (at == lastIndex || u.side != queue[size - 1].side) {
                for (size_t j = 0; j + 1 < size; ++j)
                    triangle(u, queue[j], queue[j + 1]);
                queue[0] = queue[size - 1];
                queue[1] = u;
                size = 2;
                continue;
            }
            while (size >= 2 && convex(queue[size - 2], queue[size - 1], u.x, u.y, u.side)) {
                triangle(u, queue[size - 1], queue[size - 2]);
                --size;
            }
            queue[size++] = u;
        }
    }
}

// Writes one triangle unless it has no area. The output counts against the
// budget as it grows.
void Sweep::triangle(QueueEntry& a, QueueEntry& b, QueueEntry& c) {
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) == 0 || aborted_) return;
    if ((outIndices_.size() & 4095) == 0) {
        if (outIndices_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 3)) {
            aborted_ = true;
            return;
        }
        if (!withinBudget()) return;
    }
    outIndices_.push_back(outputIndex(a));
    outIndices_.push_back(outputIndex(b));
    outIndices_.push_back(outputIndex(c));
}

// Output numbers go to points in the order the triangles first use them.
// The queue entry keeps the number, so that the point table is read once
// per point and chain.
inline int32_t Sweep::outputIndex(QueueEntry& e) {
    if (e.outIndex >= 0) [[likely]]
        return e.outIndex;
    Point& p = points_[size_t(e.point)];
    if (p.outIndex < 0) {
        p.outIndex = static_cast<int32_t>(outVertices_.size());
        outVertices_.push_back(math::Vec2(p.x, p.y));
    }
    e.outIndex = p.outIndex;
    return e.outIndex;
}

} // namespace tyx::tess
