#include <cassert>
#include <limits>

#include "tess/Sweep.h"

namespace tyx::tess {

namespace {

// Whether the corner at b of c -> b -> u (sweep order) can be cut off, seen
// from inside a polygon whose chain on `side` holds the three vertices. A
// straight corner (b on c - u, or b equal to c) is cut too: its triangle has
// no area, and keeping b would hide a convex corner behind it.
bool convex(const Vertex* c, const Vertex* b, const Vertex* u, Side side) {
    float turn = (b->x - c->x) * (u->y - c->y) - (b->y - c->y) * (u->x - c->x);
    return side == Side::left ? turn <= 0 : turn >= 0;
}

template <class F> void forEachEntry(const Chain* chain, F&& f) {
    int32_t remaining = chain->count;
    for (const ChainBlock* block = chain->head; block && remaining > 0; block = block->next)
        for (int slot = 0; slot < 4 && remaining > 0; ++slot, --remaining)
            f(block->vertex[slot], block->side[slot]);
}

} // namespace

// Triangulates every closed polygon, then numbers the vertices in the order
// the triangles first use them. Triangles of zero area (from overlapping
// edges or collinear runs) are left out.
//
// The output lists are sized before they are touched, so that a run stopped
// by the budget or by an allocation failure leaves them as they were.
bool Sweep::emit(std::vector<int32_t>& indices, std::vector<math::Vec2>& vertices) {
    corners_.clear();
    for (const Chain* chain = closedHead_; chain && !aborted_; chain = chain->next)
        if (chain->count >= 3) triangulate(chain);
    if (aborted_ || corners_.empty() || corners_.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    int32_t distinct = 0;
    for (Vertex* v : corners_)
        if (v->outIndex < 0) v->outIndex = distinct++;
    const size_t outputBytes = corners_.size() * sizeof(int32_t) + size_t(distinct) * sizeof(math::Vec2);
    if (!withinBudget(outputBytes)) return false;
    indices.reserve(corners_.size());
    vertices.reserve(size_t(distinct));
    indices.resize(corners_.size());
    vertices.resize(size_t(distinct));
    for (size_t i = 0; i < corners_.size(); ++i) {
        const Vertex* v = corners_[i];
        indices[i] = v->outIndex;
        vertices[size_t(v->outIndex)] = math::Vec2(v->x, v->y);
    }
    triangles_ = static_cast<int64_t>(corners_.size() / 3);
    return true;
}

// Stack triangulation of one y-monotone polygon given in sweep order. The
// queue holds a reflex chain; a vertex on the other side sees all of it, a
// vertex on the same side cuts off the corners that turn convex. A polygon
// of n vertices gives n - 2 triangles, less those of zero area.
void Sweep::triangulate(const Chain* chain) {
    queue_.clear();
    int32_t index = 0;
    const int32_t lastIndex = chain->count - 1;
    auto triangle = [this](Vertex* a, Vertex* b, Vertex* c) {
        if ((b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x) == 0) return;
        // The output that the corners stand for (an index and up to one
        // vertex each) counts against the budget before it is written.
        if ((corners_.size() & 4095) == 0 && !withinBudget(corners_.size() * (sizeof(int32_t) + sizeof(math::Vec2))))
            return;
        corners_.push_back(a);
        corners_.push_back(b);
        corners_.push_back(c);
    };
    forEachEntry(chain, [&](Vertex* u, Side side) {
        const int32_t at = index++;
        if (at < 2) {
            queue_.push_back({u, side});
            return;
        }
        if (at == lastIndex || side != queue_.back().side) {
            for (size_t j = 0; j + 1 < queue_.size(); ++j)
                triangle(u, queue_[j].vertex, queue_[j + 1].vertex);
            QueueEntry back = queue_.back();
            queue_.clear();
            queue_.push_back(back);
            queue_.push_back({u, side});
            return;
        }
        while (queue_.size() >= 2 && convex(queue_[queue_.size() - 2].vertex, queue_.back().vertex, u, side)) {
            triangle(u, queue_.back().vertex, queue_[queue_.size() - 2].vertex);
            queue_.pop_back();
        }
        queue_.push_back({u, side});
    });
}

} // namespace tyx::tess
