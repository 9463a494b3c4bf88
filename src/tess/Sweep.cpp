#include "tess/Sweep.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace tyx::tess {

namespace {

// Coordinates beyond this are refused: the sweep's products of coordinate
// differences must stay finite in single precision.
constexpr float maxCoordinate = 1e18f;
// Neighbours that overlap in x by less than what single precision can hold
// at their own coordinates are not treated as crossing: the output vertex of
// a crossing there would round onto the edges' ends anyway. The step is
// snapUlps * FLT_EPSILON times the largest coordinate of the two segments,
// about 6e-5 units at 1000 and 6e-8 at 1, so fine detail survives wherever
// floats can represent it while rounding of nearly touching edges makes no
// crossings.
constexpr float snapUlps = 0.5f;
constexpr int64_t fullLimitVertices = 40000;

// A float's bits turned into an unsigned number of the same order (the
// sum with +0 first makes -0 equal to +0, as float comparison has it).
uint32_t orderedBits(float f) {
    f += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

uint64_t positionKey(float x, float y) { return uint64_t(orderedBits(y)) << 32 | orderedBits(x); }

// The same for a double.
uint64_t orderedBits(double d) {
    d += 0.0;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits & (uint64_t(1) << 63) ? ~bits : bits | uint64_t(1) << 63;
}

bool positionBefore(double ax, double ay, double bx, double by) { return ay < by || (ay == by && ax < bx); }

// Positive when p lies left of the line a -> b (x right, y down), negative right of it.
// On float points the differences and products are exact in double, so
// the sign is exact; crossings add only their own (double) rounding.
double orient(const Vertex* a, const Vertex* b, double px, double py) {
    return (b->x - a->x) * (py - a->y) - (b->y - a->y) * (px - a->x);
}

bool rightOf(const Vertex* v, const Edge* e) {
    double s = orient(e->upper, e->lower, v->x, v->y);
    if (s != 0) return s < 0;
    return v->x >= e->upper->x;
}

double largestCoordinate(const Edge* e) {
    return std::max({std::fabs(e->upper->x), std::fabs(e->upper->y), std::fabs(e->lower->x), std::fabs(e->lower->y)});
}

// Smallest x overlap of neighbours l and r taken as a crossing.
double snap(const Edge* l, const Edge* r) {
    return snapUlps * std::numeric_limits<float>::epsilon() * std::max(largestCoordinate(l), largestCoordinate(r));
}

// Bound of the rounding in a + b where both are double products.
double roundingOf(double a, double b) {
    return 4 * std::numeric_limits<double>::epsilon() * (std::fabs(a) + std::fabs(b));
}

bool onEdge(const Vertex* v, const Edge* e) { return orient(e->upper, e->lower, v->x, v->y) == 0; }

// Order of two edges leaving the same vertex: true when s runs left of t.
bool startsLeftOf(const Edge* s, const Edge* t) {
    double sx = s->lower->x - s->upper->x, sy = s->lower->y - s->upper->y;
    double tx = t->lower->x - t->upper->x, ty = t->lower->y - t->upper->y;
    return sx * ty - sy * tx < 0;
}

// Winding arithmetic wraps modulo 2^32 instead of overflowing: parity is
// kept exactly, and only weights summing to a multiple of 2^32 could read
// as outside under the non-zero rule.
int32_t wrapped(int64_t a, int64_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a + b)); }

bool usable(math::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= maxCoordinate &&
           std::fabs(p.y) <= maxCoordinate;
}

} // namespace

Sweep::Result Sweep::run(std::span<const math::Vec2> points, std::span<const int32_t> contourSizes,
                         std::span<const int32_t> contourWeights, bool nonZero, std::vector<int32_t>& indices,
                         std::vector<math::Vec2>& vertices) {
    nonZero_ = nonZero;
    crossings_ = 0;
    peakBytes_ = 0;
    triangles_ = 0;
    overBudget_ = false;
    Result result = build(points, contourSizes, contourWeights);
    if (result == Result::triangles && !withinBudget()) result = Result::memoryBudget;
    if (result == Result::triangles) {
        sortEvents();
        if (!sweep() || !emit(indices, vertices))
            result = overBudget_ ? Result::memoryBudget : aborted_ ? Result::crossingLimit : Result::nothing;
    }
    reset();
    // A run stopped by the budget held about the whole budget: keeping that
    // for the usual small paths would waste it for the life of the instance.
    if (overBudget_) releaseMemory();
    return result;
}

Sweep::Result Sweep::build(std::span<const math::Vec2> points, std::span<const int32_t> sizes,
                           std::span<const int32_t> weights) {
    if (weights.size() < sizes.size() || points.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return Result::badInput;
    size_t offset = 0, total = 0;
    for (int32_t size : sizes) {
        if (size < 0 || static_cast<size_t>(size) > points.size() - offset) return Result::badInput;
        if (size >= 3) {
            for (size_t i = offset; i < offset + size; ++i) {
                if (!usable(points[i])) return Result::badInput;
            }
            total += size;
        }
        offset += size;
    }
    if (total == 0) return Result::nothing;
    if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) return Result::badInput;

    auto n = static_cast<int64_t>(total);
    crossingLimit_ = n <= fullLimitVertices ? n * (n - 1) / 2 : std::numeric_limits<int32_t>::max();
    inputs_.resize(total);
    events_.resize(total);
    offset = 0;
    size_t next = 0;
    for (size_t c = 0; c < sizes.size(); ++c) {
        auto size = static_cast<size_t>(sizes[c]);
        if (size >= 3) {
            for (size_t i = 0; i < size; ++i) {
                const math::Vec2 p = points[offset + i];
                inputs_[next + i] = Vertex{
                    p.x, p.y, nullptr, nullptr, 0, static_cast<int32_t>(offset + i), static_cast<int32_t>(next + i), 0};
                events_[next + i] = EventEntry{positionKey(p.x, p.y), ~static_cast<uint32_t>(next + i)};
                points_.push_back(Point{p.x, p.y, 0, 0, -1});
            }
            // Each edge runs from its earlier end in sweep order. Equal keys
            // only order the closing edge forwards (its first vertex has the
            // later input index); chosen without branches, as the direction
            // changes at random along a contour.
            const int32_t forwardDelta = weights[c];
            const int32_t backwardDelta = wrapped(0, -int64_t(weights[c]));
            for (size_t i = 0; i < size; ++i) {
                const size_t j = i + 1 < size ? i + 1 : 0;
                const uint64_t ka = events_[next + i].key, kb = events_[next + j].key;
                const bool forward = ka < kb || (ka == kb && j == 0);
                Vertex* a = &inputs_[next + i];
                Vertex* b = &inputs_[next + j];
                newEdge(forward ? a : b, forward ? b : a, forward ? forwardDelta : backwardDelta);
            }
            next += size;
        }
        offset += size;
    }
    return Result::triangles; // ready to sweep
}

Edge* Sweep::newEdge(Vertex* upper, Vertex* lower, int32_t delta) {
    Edge* e = edgePool_.allocate();
    *e = Edge{upper, lower, nullptr, nullptr, upper->starts, nullptr, nullptr, nullptr, delta, 0};
    upper->starts = e;
    lower->anyEnding = e;
    ++lower->endCount;
    return e; // input vertices are never given back: their edges are not counted
}

// Natural merge sort: ascending runs are kept, strictly descending runs are
// reversed, then neighbouring runs are merged pairwise until one is left.
// Flattened curves arrive as long monotone runs, so this is close to linear.
void Sweep::sortEvents() {
    const size_t n = events_.size();
    runEnds_.clear();
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        if (j < n && events_[j] < events_[i]) {
            while (j < n && events_[j] < events_[j - 1])
                ++j;
            std::reverse(events_.begin() + i, events_.begin() + j);
        } else {
            while (j < n && !(events_[j] < events_[j - 1]))
                ++j;
        }
        runEnds_.push_back(static_cast<uint32_t>(j));
        i = j;
    }
    mergeBuffer_.resize(n);
    while (runEnds_.size() > 1) {
        mergedEnds_.clear();
        size_t begin = 0;
        for (size_t r = 0; r < runEnds_.size(); r += 2) {
            size_t mid = runEnds_[r];
            size_t end = r + 1 < runEnds_.size() ? runEnds_[r + 1] : mid;
            std::merge(events_.begin() + begin, events_.begin() + mid, events_.begin() + mid, events_.begin() + end,
                       mergeBuffer_.begin() + begin);
            mergedEnds_.push_back(static_cast<uint32_t>(end));
            begin = end;
        }
        events_.swap(mergeBuffer_);
        runEnds_.swap(mergedEnds_);
    }
}

// The sweep loop: take the next input vertex or the next crossing, whichever
// comes first (crossings first on equal position), and process it.
bool Sweep::sweep() {
    size_t next = 0;
    coinState_ = 1;
    crossings_ = 0;
    crossingSerial_ = 0;
    while (!aborted_) {
        Vertex* v;
        if (next < events_.size()) {
            v = &inputs_[events_[next].input()];
            if (!heap_.empty() && crossingFirst(v))
                v = popHeap();
            else
                ++next;
        } else if (!heap_.empty()) {
            v = popHeap();
        } else {
            break;
        }
        processVertex(v);
        // A crossing that no edge leads to or from any more is done with.
        if (v->order < 0 && v->edges == 0) vertexPool_.release(v);
        assert(events_.size() > 2000 || checkActive());
    }
    return !aborted_;
}

// One event: the edges ending at v leave the active list, the edges starting
// at v enter it in their place, and the regions around v update their chains.
//
//      \  |  /        <- ending edges (first .. last)
//   A   \ | /   B
//        \|/
//         v
//        / \          <- starting edges
//   A'  /   \  B'
//
// A (right of `left`) and B (right of `last`) continue as A' and B'; regions
// between ending edges close at v, regions between starting edges open at v.
void Sweep::processVertex(Vertex* v) {
    current_ = v;
    if (v->endCount == 0 && !v->starts) return;
    Edge* first = nullptr;
    Edge* last = nullptr;
    Edge* left;
    Edge* right;
    if (v->endCount > 0 && gatherEnding(v, first, last)) {
        left = first->left;
        right = last->right;
    } else {
        left = findLeft(v);
        right = left ? left->right : head_;
    }
    // Neighbours running exactly through v (v on a horizontal edge, touching
    // contours) are cut at v, so that they end there like the others.
    while (left && left->lower != v && onEdge(v, left)) {
        splitEdge(left, v);
        first = left;
        if (!last) last = left;
        left = left->left;
    }
    while (right && onEdge(v, right)) {
        splitEdge(right, v);
        last = right;
        if (!first) first = right;
        right = right->right;
    }
    Chain* leftChain = nullptr;
    Chain* rightChain = nullptr;
    if (first)
        passThrough(v, left, first, last, leftChain, rightChain);
    else
        splitRegion(v, left, leftChain, rightChain);
    collectStarts(v);
    replaceEdges(left, right, first, last);
    attachRegions(v, left, leftChain, rightChain);
    if (starting_.empty()) {
        checkCrossing(left, right);
    } else {
        checkCrossing(left, starting_.front());
        checkCrossing(starting_.back(), right);
    }
}

// Finds the active edges that end at v as one run of neighbours. Rounding of
// crossing points can leave other edges between them; those pass through v
// within rounding, so they are cut at v and end there too.
bool Sweep::gatherEnding(Vertex* v, Edge*& first, Edge*& last) {
    Edge* e = v->anyEnding;
    assert(e && e->lower == v && e->node);
    if (!e || e->lower != v || !e->node) {
        v->endCount = 0;
        return false;
    }
    first = last = e;
    int32_t found = 1;
    for (;;) {
        while (first->left && first->left->lower == v) {
            first = first->left;
            ++found;
        }
        while (last->right && last->right->lower == v) {
            last = last->right;
            ++found;
        }
        if (found >= v->endCount || aborted_) break;
        if (!bridgeGap(v, first, last, found)) {
            v->endCount = found;
            break;
        }
    }
    return true;
}

// Walks outwards on both sides, one step per side in the order the coin
// picks, to the nearest edge ending at v, and cuts every edge passed on the way.
bool Sweep::bridgeGap(Vertex* v, Edge*& first, Edge*& last, int32_t& found) {
    Edge* l = first->left;
    Edge* r = last->right;
    const bool leftFirst = coin();
    while (l || r) {
        for (int step = 0; step < 2; ++step) {
            if ((step == 0) == leftFirst) {
                if (l && l->lower == v) {
                    for (Edge* x = l->right; x != first; x = x->right, ++found)
                        splitEdge(x, v);
                    first = l;
                    ++found;
                    return true;
                }
                if (l) l = l->left;
            } else {
                if (r && r->lower == v) {
                    for (Edge* x = last->right; x != r; x = x->right, ++found)
                        splitEdge(x, v);
                    last = r;
                    ++found;
                    return true;
                }
                if (r) r = r->right;
            }
        }
    }
    return false;
}

// The rightmost active edge that v lies right of, by descending the tree.
Edge* Sweep::findLeft(const Vertex* v) const {
    Edge* found = nullptr;
    for (TreeNode* n = tree_.root(); n;) {
        if (rightOf(v, n->edge)) {
            found = n->edge;
            n = n->child[1];
        } else {
            n = n->child[0];
        }
    }
    return found;
}

// v lies on the boundary between A and B: A gains v on its right side, B on
// its left side, and the regions between the ending edges close at v. A
// region holding two chains (two inside regions that met above) is split by
// v: the chain on the side that v bounds closes.
void Sweep::passThrough(Vertex* v, Edge* left, Edge* first, Edge* last, Chain*& leftChain, Chain*& rightChain) {
    if (left && left->chain) {
        if (left->pending) close(left->pending, v);
        left->pending = nullptr;
        append(left->chain, v->point, Side::right);
        leftChain = left->chain;
    }
    for (Edge* e = first; e != last; e = e->right) {
        if (e->chain) close(e->chain, v);
        if (e->pending) close(e->pending, v);
    }
    if (last->chain) {
        if (last->pending) {
            close(last->chain, v);
            rightChain = last->pending;
        } else {
            rightChain = last->chain;
        }
        append(rightChain, v->point, Side::left);
    }
}

// v lies inside region A. When A is inside its polygon is cut along the
// diagonal from v to the last vertex the region saw, h (or to the vertex where
// its two chains met). The part above h stays with the side away from h:
// when h lies on the left boundary, the chain so far continues right of the
// diagonal h - v and the part left of it starts a new chain at h.
//
//      | . . . . |
//      h . . . . |
//      |  ` .    |
//      |     ` v |
//      |      / \ |
void Sweep::splitRegion(Vertex* v, Edge* left, Chain*& leftChain, Chain*& rightChain) {
    if (!left || !left->chain) return;
    Chain* chain = left->chain;
    if (left->pending) {
        leftChain = chain;
        rightChain = left->pending;
        left->pending = nullptr;
    } else if (!(chain->tail->entry[(chain->count - 1) % ChainBlock::entryCount] & ChainBlock::rightSide)) {
        leftChain = newChain(chain->last);
        rightChain = chain;
    } else {
        leftChain = chain;
        rightChain = newChain(chain->last);
    }
    append(leftChain, v->point, Side::right);
    append(rightChain, v->point, Side::left);
}

void Sweep::collectStarts(Vertex* v) {
    starting_.clear();
    for (Edge* e = v->starts; e; e = e->nextStart) {
        starting_.push_back(e);
        for (size_t i = starting_.size() - 1; i > 0 && startsLeftOf(starting_[i], starting_[i - 1]); --i)
            std::swap(starting_[i], starting_[i - 1]);
    }
    v->starts = nullptr;
}

// Puts the starting edges where the ending edges were, reusing their tree
// nodes, gives them their windings and frees the ending edges.
void Sweep::replaceEdges(Edge* left, Edge* right, Edge* first, Edge* last) {
    if (first && first == last && starting_.size() == 1) {
        // The usual vertex along a contour: one edge ends, one starts.
        Edge* s = starting_.front();
        s->node = first->node;
        s->node->edge = s;
        s->left = left;
        s->right = right;
        if (left)
            left->right = s;
        else
            head_ = s;
        if (right) right->left = s;
        s->windRight = wrapped(left ? left->windRight : 0, s->delta);
        releaseEdge(first);
        return;
    }
    ending_.clear();
    if (first)
        for (Edge* e = first;; e = e->right) {
            ending_.push_back(e);
            if (e == last) break;
        }
    const size_t k = ending_.size(), m = starting_.size(), shared = std::min(k, m);
    for (size_t i = 0; i < shared; ++i) {
        TreeNode* node = ending_[i]->node;
        node->edge = starting_[i];
        starting_[i]->node = node;
    }
    for (size_t i = shared; i < k; ++i) {
        tree_.erase(ending_[i]->node);
        nodePool_.release(ending_[i]->node);
    }
    TreeNode* previous = shared ? starting_[shared - 1]->node : (left ? left->node : nullptr);
    for (size_t i = shared; i < m; ++i) {
        TreeNode* node = nodePool_.allocate();
        node->edge = starting_[i];
        starting_[i]->node = node;
        tree_.insertAfter(previous, node);
        previous = node;
    }
    Edge* before = left;
    int32_t winding = left ? left->windRight : 0;
    for (Edge* s : starting_) {
        s->left = before;
        if (before)
            before->right = s;
        else
            head_ = s;
        winding = wrapped(winding, s->delta);
        s->windRight = winding;
        before = s;
    }
    if (before)
        before->right = right;
    else
        head_ = right;
    if (right) right->left = before;
    for (Edge* e : ending_)
        releaseEdge(e);
}

void Sweep::attachRegions(Vertex* v, Edge* left, Chain* leftChain, Chain* rightChain) {
    if (starting_.empty()) {
        // A and B are now one region; two inside regions keep both chains
        // until the next vertex in the region picks the diagonal.
        if (!left) {
            if (leftChain) close(leftChain, v);
            if (rightChain) close(rightChain, v);
            return;
        }
        if (leftChain && rightChain && inside(left->windRight)) {
            left->chain = leftChain;
            left->pending = rightChain;
            return;
        }
        settle(left, leftChain ? leftChain : rightChain, v);
        if (leftChain && rightChain) close(rightChain, v);
        return;
    }
    if (left)
        settle(left, leftChain, v);
    else if (leftChain)
        close(leftChain, v);
    for (size_t i = 0; i + 1 < starting_.size(); ++i)
        settle(starting_[i], nullptr, v);
    settle(starting_.back(), rightChain, v);
}

// Gives the region right of e the chain it continues with. A mismatch between
// chain and class (only possible after rounding trouble) is repaired here: an
// inside region always owns a chain, an outside region never does.
void Sweep::settle(Edge* e, Chain* chain, Vertex* v) {
    e->pending = nullptr;
    if (inside(e->windRight)) {
        e->chain = chain ? chain : newChain(v->point);
    } else {
        if (chain) close(chain, v);
        e->chain = nullptr;
    }
}

// Neighbours l and r cross when, at the first of their two lower ends, r lies
// left of l by more than the tolerance. The crossing point is clamped into
// both edges' boxes and between the current event and the first lower end, so
// that sweep order stays consistent whatever the rounding.
// Everything here is in double: on the float ends of input edges the
// differences and products are exact, and the crossing point keeps about 50
// bits. Crossings of tips a few float steps deep are therefore ordered and
// placed right, which rounding them to float first would not do (two
// crossings rounding onto one point, or past one another); they become
// floats only as output vertices.
void Sweep::checkCrossing(Edge* l, Edge* r) {
    if (!l || !r || aborted_) return;
    Vertex* lowL = l->lower;
    Vertex* lowR = r->lower;
    if (lowL == lowR) return;
    const bool lEndsFirst = !positionBefore(lowR->x, lowR->y, lowL->x, lowL->y);
    Vertex* low = lEndsFirst ? lowL : lowR;
    const Edge* other = lEndsFirst ? r : l;
    const double y0 = low->y;
    const double height = other->lower->y - other->upper->y;
    double separation, tolerance;
    if (height > 0) {
        // Distance along x from `low` to `other` at y0, times the height,
        // formed from differences of nearby coordinates so that short
        // segments far from the origin keep their detail.
        const bool fromLower = other->lower->y - y0 < y0 - other->upper->y;
        const Vertex* base = fromLower ? other->lower : other->upper;
        const double dx = other->lower->x - other->upper->x;
        const double along = (base->x - low->x) * height;
        const double across = dx * (y0 - base->y);
        const double otherTimesHeight = along + across;
        separation = lEndsFirst ? otherTimesHeight : -otherTimesHeight;
        if (separation > 0) return; // the usual case: no need for the tolerance
        tolerance = snap(l, r) * height + roundingOf(along, across);
    } else {
        separation = lowR->x - lowL->x;
        if (separation > 0) return;
        tolerance = snap(l, r);
    }
    if (separation > -tolerance) return;

    const double dlx = lowL->x - l->upper->x, dly = lowL->y - l->upper->y;
    const double drx = lowR->x - r->upper->x, dry = lowR->y - r->upper->y;
    const double denominator = dlx * dry - dly * drx;
    double x = low->x, y = low->y;
    if (denominator != 0) {
        const double ux = r->upper->x - l->upper->x, uy = r->upper->y - l->upper->y;
        double t = (ux * dry - uy * drx) / denominator;
        t = std::clamp(t, 0.0, 1.0);
        x = l->upper->x + t * dlx;
        y = l->upper->y + t * dly;
    }
    x = std::clamp(x, std::min(l->upper->x, lowL->x), std::max(l->upper->x, lowL->x));
    x = std::clamp(x, std::min(r->upper->x, lowR->x), std::max(r->upper->x, lowR->x));
    y = std::clamp(y, std::max(l->upper->y, r->upper->y), y0);
    if (!positionBefore(x, y, low->x, low->y)) x = low->x, y = low->y;
    if (positionBefore(x, y, current_->x, current_->y)) x = current_->x, y = current_->y;

    Vertex* p = newCrossing(x, y);
    if (!p) return;
    splitEdge(l, p);
    splitEdge(r, p);
    pushHeap(p);
}

Vertex* Sweep::newCrossing(double x, double y) {
    if (++crossings_ > crossingLimit_) {
        aborted_ = true;
        return nullptr;
    }
    if ((++budgetTick_ & 255) == 0 && !withinBudget()) return nullptr;
    const auto point = static_cast<int32_t>(points_.size());
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    points_.push_back(Point{fx, fy, static_cast<float>(x - fx), static_cast<float>(y - fy), -1});
    Vertex* p = vertexPool_.allocate();
    *p = Vertex{x, y, nullptr, nullptr, 0, -++crossingSerial_, point, 0};
    return p;
}

// Cuts active edge e at p: e now ends at p, and its rest starts there.
void Sweep::splitEdge(Edge* e, Vertex* p) {
    Vertex* lower = e->lower;
    Edge* rest = edgePool_.allocate();
    *rest = Edge{p, lower, nullptr, nullptr, p->starts, nullptr, nullptr, nullptr, e->delta, 0};
    p->starts = rest;
    if (lower->anyEnding == e) lower->anyEnding = rest;
    e->lower = p;
    p->anyEnding = e;
    ++p->endCount;
    p->edges += 2;
}

// An ended edge is given back; so is its upper vertex when it was a crossing
// that nothing else refers to. (The lower vertex is the one being processed.)
void Sweep::releaseEdge(Edge* e) {
    Vertex* upper = e->upper;
    --e->lower->edges;
    if (!isInput(upper) && --upper->edges == 0 && upper != current_) vertexPool_.release(upper);
    edgePool_.release(e);
}

// Heap order of crossings: sweep position, and on equal positions the newest
// crossing first, so that a crossing made on an edge comes before the
// crossing that ends that edge. std's heap keeps the largest on top.
// (A function object, so that the heap algorithms inline it.)
inline bool Sweep::HeapAfter::operator()(const HeapEntry& a, const HeapEntry& b) const {
    if (a.key != b.key) return a.key > b.key;
    const Vertex* u = a.vertex;
    const Vertex* w = b.vertex;
    return u->x != w->x ? u->x > w->x : u->order > w->order;
}

// Whether the top crossing comes before the input vertex next in line
// (crossings go first on equal positions).
bool Sweep::crossingFirst(const Vertex* input) const {
    const HeapEntry& top = heap_.front();
    const uint64_t key = orderedBits(input->y);
    return top.key != key ? top.key < key : top.vertex->x <= input->x;
}

void Sweep::pushHeap(Vertex* v) {
    heap_.push_back(HeapEntry{orderedBits(v->y), v});
    std::push_heap(heap_.begin(), heap_.end(), HeapAfter{});
}

Vertex* Sweep::popHeap() {
    std::pop_heap(heap_.begin(), heap_.end(), HeapAfter{});
    Vertex* v = heap_.back().vertex;
    heap_.pop_back();
    return v;
}

// Tie-break coin, reseeded for every call so that equal inputs give equal outputs.
bool Sweep::coin() {
    coinState_ = coinState_ * 0x807DBCB5u + 0xA70427DFu;
    return (coinState_ >> 16) & 1;
}

Chain* Sweep::newChain(int32_t topPoint) {
    Chain* chain = chainPool_.allocate();
    *chain = Chain{nullptr, nullptr, -1, 0};
    append(chain, topPoint, Side::left);
    return chain;
}

void Sweep::append(Chain* chain, int32_t point, Side side) {
    if (chain->last == point) return;
    const int32_t slot = chain->count % ChainBlock::entryCount;
    if (slot == 0) {
        if ((++budgetTick_ & 255) == 0) withinBudget();
        ChainBlock* block = blockPool_.allocate();
        block->next = nullptr;
        if (chain->tail)
            chain->tail->next = block;
        else
            chain->head = block;
        chain->tail = block;
    }
    chain->tail->entry[slot] = static_cast<uint32_t>(point) | (side == Side::right ? ChainBlock::rightSide : 0u);
    ++chain->count;
    chain->last = point;
}

// A closed chain is triangulated at once, while its entries are still in
// cache, and its records are given back.
void Sweep::close(Chain* chain, Vertex* v) {
    append(chain, v->point, Side::left);
    if (chain->count >= 3) triangulate(chain);
    for (ChainBlock* block = chain->head; block;) {
        ChainBlock* next = block->next;
        blockPool_.release(block);
        block = next;
    }
    chainPool_.release(chain);
}

void Sweep::reset() {
    vertexPool_.reset();
    edgePool_.reset();
    nodePool_.reset();
    chainPool_.reset();
    blockPool_.reset();
    tree_.clear();
    heap_.clear();
    points_.clear();
    outIndices_.clear();
    outVertices_.clear();
    head_ = nullptr;
    current_ = nullptr;
    aborted_ = false;
}

void Sweep::releaseMemory() {
    vertexPool_.releaseBlocks();
    edgePool_.releaseBlocks();
    nodePool_.releaseBlocks();
    chainPool_.releaseBlocks();
    blockPool_.releaseBlocks();
    auto drop = [](auto& v) { std::decay_t<decltype(v)>().swap(v); };
    drop(inputs_);
    drop(events_);
    drop(mergeBuffer_);
    drop(heap_);
    drop(queue_.x);
    drop(queue_.y);
    drop(queue_.point);
    drop(queue_.outIndex);
    points_.releaseChunks();
    outIndices_.releaseChunks();
    outVertices_.releaseChunks();
}

// Memory the run uses now, plus `extraOutput` bytes it is about to write.
// Storage kept from earlier calls counts only as far as this one reuses it.
int64_t Sweep::workBytes(size_t extraOutput) const {
    auto held = [](const auto& v) { return v.size() * sizeof(v[0]); };
    size_t bytes = vertexPool_.bytesInUse() + edgePool_.bytesInUse() + nodePool_.bytesInUse() +
                   chainPool_.bytesInUse() + blockPool_.bytesInUse() + held(inputs_) + held(events_) +
                   held(mergeBuffer_) + held(runEnds_) + held(mergedEnds_) + held(heap_) + held(ending_) +
                   held(starting_) + queue_.bytes() + points_.bytesInUse() + outIndices_.bytesInUse() +
                   outVertices_.bytesInUse() + extraOutput;
    return static_cast<int64_t>(bytes);
}

// Records the peak and stops the run when the budget is passed.
bool Sweep::withinBudget(size_t extraOutput) {
    const int64_t bytes = workBytes(extraOutput);
    peakBytes_ = std::max(peakBytes_, bytes);
    if (bytes <= budget_) return true;
    overBudget_ = aborted_ = true;
    return false;
}

// Debug check of the active list: links, tree order and windings agree.
bool Sweep::checkActive() const {
    if (tree_.check() < 0) return false;
    int32_t winding = 0;
    const Edge* previous = nullptr;
    for (const Edge* e = head_; e; previous = e, e = e->right) {
        if (e->left != previous || e->node->edge != e) return false;
        winding = wrapped(winding, e->delta);
        if (e->windRight != winding) return false;
        if ((e->chain != nullptr) != inside(e->windRight)) return false;
    }
    return winding == 0 || !head_;
}

} // namespace tyx::tess
