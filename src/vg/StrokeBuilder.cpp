#include "vg/StrokeBuilder.h"

#include "core/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vg/PathMath.h"

namespace tyx::vg {

using math::Vec2;

namespace {

constexpr float roundJoinStep = 0.04363323f; // 2.5 degrees, in radians
constexpr float roundCapStep = 2.4999998f;   // outline length per round-cap segment, in pixels

} // namespace

StrokeBuilder::StrokeBuilder(const Path& path, StrokeOutput output)
    : path_(path), output_(output), scale_(path.flattenScale()) {}

StrokeBuilder::Record StrokeBuilder::record(const FlattenedPoint& point) const {
    Record r;
    r.p = point.position;
    r.t = normalise(point.tangent);
    r.w = point.halfWidth;
    const Vec2 side = perpCCW(r.t) * r.w;
    r.left = r.p + side;
    r.right = r.p - side;
    return r;
}

StrokeBuilder::Record StrokeBuilder::reversed(const Record& r) { return {r.p, -r.t, r.right, r.left, r.w}; }

// The point at fraction f of the piece from -> to, with the outline width
// of `to`.
StrokeBuilder::Record StrokeBuilder::boundary(const Record& from, const Record& to, float f, float w) const {
    Record r;
    r.p = from.p + (to.p - from.p) * f;
    r.t = from.t == to.t ? from.t : unitAtFraction(from.t, to.t, f, cross(from.t, to.t) >= 0, 8);
    r.w = w;
    const Vec2 side = perpCCW(r.t) * w;
    r.left = r.p + side;
    r.right = r.p - side;
    return r;
}

void StrokeBuilder::polygon(std::initializer_list<Vec2> points) {
    output_.points->insert(output_.points->end(), points.begin(), points.end());
    output_.sizes->push_back(int32_t(points.size()));
}

// The quad a.left, b.left, b.right, a.right. Its ends are the straight
// lines left to right, with no vertex at the centre point between them:
// the neighbouring quads, caps and dash pieces end on the same two points,
// so the triangles on both sides of an end share its vertices exactly. A
// vertex in the middle of an end (the centre point, which in floats lies
// only near the line) is one the tessellation may keep on one side of the
// end and pass by on the other: a T-junction, where the rasteriser opens a
// crack that swallows a sample now and then, inside the stroke. Where the quad folds on the inner side of a tight bend it
// is a bow-tie, which covers what the two halves split through the centre
// line would: the normals at a and b cross on the centre line's inner side.
void StrokeBuilder::quad(const Record& a, const Record& b) { polygon({a.left, b.left, b.right, a.right}); }

//      left ____
//          |     `.   Round: n - 1 points on the half circle.
//     P  ->|   t   )  Square: the box reaching w ahead.
//          |____.-'
//      right          Both close on the straight line from right to left,
//                     as a quad's end does.
void StrokeBuilder::cap(const Record& r, float w) {
    switch (path_.capStyle()) {
    case CapStyle::Square: {
        const Vec2 ahead = r.t * w;
        polygon({r.left, r.left + ahead, r.right + ahead, r.right});
        break;
    }
    case CapStyle::Round: {
        const int n = clampedCount(std::ceil(2 * w * scale_ / roundCapStep), 4, 32) & ~1;
        std::vector<Vec2>& out = *output_.points;
        out.push_back(r.left);
        for (const Vec2 u : capDirections(n))
            out.push_back(r.p + (r.t * u.x + perpCCW(r.t) * u.y) * w);
        out.push_back(r.right);
        output_.sizes->push_back(n + 1);
        break;
    }
    default: break; // Butt, and unknown styles read from a file
    }
}

// The n - 1 directions of a round cap of n segments, relative to a cap
// pointing along +x: the clockwise half turn from (0, 1) to (0, -1). They
// depend on n only, so each list is bisected once and turned into the
// frame of every cap that uses it.
const std::vector<Vec2>& StrokeBuilder::capDirections(int n) {
    std::vector<Vec2>& directions = capDirections_[size_t(n)];
    if (directions.empty())
        for (int k = 1; k < n; ++k)
            directions.push_back(unitAtFraction({0, 1}, {0, -1}, float(k) / float(n), false, 18));
    return directions;
}

// A join fills the wedge between the end of segment a and the start of
// segment b on the outer side of the turn; the inner side is covered by the
// two segments' own outlines.
void StrokeBuilder::join(const Record& a, const Record& b, float w) {
    // A turn that moves neither side of the outline by 1/256 of a pixel
    // (between the quarter arcs of an ellipse, at the close of a smooth
    // curve) has no wedge to fill. Its polygon would only put the centre
    // point on the ends of the two quads: a T-junction in the triangles.
    const float unit = scale_ > 0 ? 1 / (256 * scale_) : 1.0f / 256;
    if (lengthSquared(b.left - a.left) < unit * unit && lengthSquared(b.right - a.right) < unit * unit) return;
    const bool outerLeft = dot(b.left - a.left, a.t) > 0;
    const Vec2 corner = outerLeft ? a.left : a.right;
    const Vec2 base0 = outerLeft ? b.left : a.right, base1 = outerLeft ? b.p : a.p;
    const Vec2 base2 = outerLeft ? a.p : b.p, base3 = outerLeft ? a.left : b.right;
    switch (path_.joinStyle()) {
    case JoinStyle::Miter: {
        const float phi = std::acos(std::clamp(dot(a.t, -b.t), -1.0f, 1.0f)) * 0.5f;
        const float sinPhi = std::sin(phi);
        Vec2 tip = base0;
        if (path_.miterLimit() > 1 / sinPhi) tip = corner + a.t * std::min(w * std::cos(phi) / sinPhi, FLT_MAX);
        polygon({base0, base1, base2, base3, tip});
        break;
    }
    case JoinStyle::Round: {
        const float theta = std::acos(std::clamp(dot(a.t, b.t), -1.0f, 1.0f));
        int n = clampedCount(std::ceil(theta / roundJoinStep) * scale_, 0, maxArcSegments);
        std::vector<Vec2>& out = *output_.points;
        // Past the path's budget joins are bevels (n = 0).
        if (out.size() + size_t(n) > maxPathPoints) {
            if (!overBudget_)
                core::Log::instance().print("PATH: stroking needs more than %zu points; joins drawn flat",
                                            maxPathPoints);
            overBudget_ = true;
            n = 0;
        }
        out.insert(out.end(), {base0, base1, base2, base3});
        if (n > 1) {
            // The arc points are a's outer normal turned by k/n of the turn
            // towards b's (computed directly: bisecting each one costs far
            // more for the same directions). Outer left, a right turn: the
            // polygon goes on from a.left, so they are written from a's
            // end. Outer right, a left turn: it goes on from b.right, so
            // they are written from b's end and the polygon stays simple.
            const Vec2 from = outerLeft ? perpCCW(a.t) : perpCW(a.t);
            const Vec2 to = outerLeft ? perpCCW(b.t) : perpCW(b.t);
            const float turn = std::atan2(cross(from, to), dot(from, to));
            for (int k = 1; k < n; ++k) {
                const int step = outerLeft ? k : n - k;
                const float angle = turn * float(step) / float(n), c = std::cos(angle), s = std::sin(angle);
                out.push_back(a.p + Vec2(from.x * c - from.y * s, from.x * s + from.y * c) * w);
            }
        }
        output_.sizes->push_back(n > 1 ? n + 3 : 4);
        break;
    }
    default: polygon({base0, base1, base2, base3}); break; // Bevel, and unknown styles
    }
}

void StrokeBuilder::buildSolid() {
    Record previous, first;
    for (const FlattenedPoint& point : path_.points()) {
        const Record r = record(point);
        if (point.flags & SegmentStart) {
            if (point.flags & SubpathStart) {
                first = r;
            } else if (point.flags & Implicit) {
                cap(previous, point.halfWidth);
                cap(reversed(first), point.halfWidth);
            } else {
                join(previous, r, point.halfWidth);
            }
        } else if (!(point.flags & Implicit)) {
            quad(previous, r);
        }
        if ((point.flags & SegmentEnd) && (point.flags & Closing)) join(r, first, point.halfWidth);
        previous = r;
    }
}

// Moves to the next dash or gap. False once the stroke has used up its
// boundary budget.
bool StrokeBuilder::advanceDash() {
    dashIndex_ = (dashIndex_ + 1) % dashCount_;
    dashOn_ = !dashOn_;
    dashEnd_ += dashes_[dashIndex_];
    return ++boundaries_ <= maxDashBoundaries;
}

// Restarts the pattern, shifted by the phase, at a subpath starting at
// `distance`.
bool StrokeBuilder::startDash(float distance) {
    double phase = path_.dashPhase();
    if (!std::isfinite(phase)) phase = 0;
    // fmod of a negative phase is negative: one period brings it into range
    // without a loop that a huge phase could keep going forever.
    phase = std::fmod(phase, dashTotal_);
    if (phase < 0) phase = std::fmod(phase + dashTotal_, dashTotal_);
    dashEnd_ = double(distance) - phase + dashes_[0];
    dashIndex_ = 0;
    dashOn_ = true;
    return skipDashTo(distance);
}

// Carries the pattern on, without drawing, over the part of the path since
// the last drawn piece (the implicit close of the previous subpath), so that
// the dashes that fell there do not pile up as empty dashes at the start of
// the next subpath. A dash or gap that ends right at `distance` is behind
// it too: a subpath that starts where a dash ends starts in the gap, and
// one that starts where a gap ends starts in the dash (which matters at a
// close, where the start decides between a join and caps). An empty dash
// there stays: it is a dot. An empty gap is passed, the dash goes on.
bool StrokeBuilder::skipDashTo(float distance) {
    while (double(distance) > dashEnd_ ||
           (double(distance) == dashEnd_ && (dashes_[dashIndex_] >= zeroLength || !dashOn_)))
        if (!advanceDash()) return false;
    return true;
}

// One flattened piece from `from` (distance g) to `to` (distance j), cut at
// every dash boundary inside it.
bool StrokeBuilder::dashPiece(const Record& from, float g, const Record& to, float j, float w) {
    if (dashEnd_ + dashTotal_ * 10000 < j) return false;
    Record start = from;
    bool begunHere = false;
    const double span = double(j) - g;
    while (dashEnd_ < j || (dashEnd_ == j && dashes_[(dashIndex_ + 1) % dashCount_] >= zeroLength)) {
        const float f = span > 0 ? float((dashEnd_ - g) / span) : 0;
        const Record b = boundary(from, to, std::clamp(f, 0.0f, 1.0f), w);
        if (dashOn_) {
            if (begunHere) cap(reversed(start), w);
            quad(start, b);
            if (dashEnd_ == j) endedAtPoint_ = {b, j, output_.points->size(), output_.sizes->size()};
            cap(b, w);
        }
        start = b;
        if (!advanceDash()) return false;
        if (dashOn_) begunHere = true;
    }
    if (dashOn_) {
        if (begunHere) cap(reversed(start), w);
        quad(start, to);
    }
    return true;
}

// Whether the last dash ended exactly at the closing point at `distance`,
// with nothing drawn after its end cap. Then it runs on into the first dash
// over the start corner, as it would if the pattern had been a hair longer:
// its end cap is taken back, and the caller joins it to the first dash.
bool StrokeBuilder::dashEndsAtClose(float distance) {
    const DashEnd& e = endedAtPoint_;
    if (dashOn_ || e.distance != distance || e.sizes > output_.sizes->size()) return false;
    // The cap is the last polygon (or nothing, for butt caps).
    const size_t capPolygons = output_.sizes->size() - e.sizes;
    if (capPolygons > 1 || output_.points->size() - e.points != (capPolygons ? size_t(output_.sizes->back()) : 0))
        return false;
    output_.points->resize(e.points);
    output_.sizes->resize(e.sizes);
    return true;
}

bool StrokeBuilder::buildDashed(const DashPattern& pattern) {
    dashes_ = pattern.dashLengths().data();
    dashCount_ = uint32_t(pattern.dashLengths().size());
    dashTotal_ = pattern.totalLength();
    boundaries_ = 0;
    endedAtPoint_ = {};
    Record previous, first;
    float previousDistance = 0;
    bool started = false, subpathBeganOn = false, ok = true;
    for (const FlattenedPoint& point : path_.points()) {
        const Record r = record(point);
        const float w = point.halfWidth;
        if (point.flags & SegmentStart) {
            if (point.flags & SubpathStart) {
                first = r;
                endedAtPoint_ = {};
                if (!started || path_.dashPhaseReset())
                    ok = startDash(point.distance);
                else
                    ok = skipDashTo(point.distance);
                started = true;
                subpathBeganOn = dashOn_;
            } else if (point.flags & Implicit) {
                // The open ends of the subpath: the last dash if it reaches
                // the end, the first if the subpath began inside one.
                if (dashOn_) cap(previous, w);
                if (subpathBeganOn) cap(reversed(first), w);
            } else if (dashOn_) {
                join(previous, r, w);
            }
        } else if (!(point.flags & Implicit)) {
            ok = dashPiece(previous, previousDistance, r, point.distance, w);
        }
        if (ok && (point.flags & SegmentEnd) && (point.flags & Closing)) {
            if (dashOn_ && subpathBeganOn)
                join(r, first, w);
            else if (subpathBeganOn && dashEndsAtClose(point.distance))
                join(endedAtPoint_.end, first, w);
            else if (dashOn_)
                cap(r, w);
            else if (subpathBeganOn)
                cap(reversed(first), w);
        }
        if (!ok) {
            output_.points->clear();
            output_.sizes->clear();
            return false;
        }
        previous = r;
        previousDistance = point.distance;
    }
    return true;
}

bool Path::buildStroke() {
    strokeDirty_ = false;
    if (!strokeOutput_.points || !strokeOutput_.sizes) return false;
    StrokeBuilder builder(*this, strokeOutput_);
    bool ok = true;
    if (dashPattern_ && dashPattern_->usable())
        ok = builder.buildDashed(*dashPattern_);
    else
        builder.buildSolid();
    // Lowered for an unusable pattern too, or its stroke would count as
    // stale on every draw.
    if (dashPattern_) dashPattern_->update(false);
    return ok;
}

} // namespace tyx::vg
