// Flattening: segment commands into FlattenedPoint polylines.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Log.h"
#include "vg/Path.h"
#include "vg/PathMath.h"

namespace tyx::vg {

using math::Vec2;

namespace {

// Curves never take more than this many segments, whatever the scale.
constexpr int maxCurveSegments = 256;

Vec2 pair(const float* v) { return {v[0], v[1]}; }

// The ellipse of an arc as a map from the unit circle: rotation by the
// arc's angle after a scale by its radii, then a translation to its centre.
struct UnitCircleMap {
    float c = 1, s = 0, rh = 1, rv = 1;
    Vec2 centre;

    Vec2 linear(Vec2 v) const { return {c * rh * v.x - s * rv * v.y, s * rh * v.x + c * rv * v.y}; }
    Vec2 apply(Vec2 v) const { return linear(v) + centre; }
    Vec2 inverseLinear(Vec2 v) const { return {(c * v.x + s * v.y) / rh, (-s * v.x + c * v.y) / rv}; }
};

} // namespace

// Walks the commands once, appending points to the path's list. One
// flattener per flatten() call.
class PathFlattener {
public:
    explicit PathFlattener(Path& path)
        : path_(path), points_(path.points_), scale_(path.flattenScale_), envelope_(path.widthEnvelope_.get()),
          halfWidth_(path.strokeWidth_ * 0.5f) {}

    void run();

private:
    int32_t startFlags() const { return SegmentStart | (drawn_ ? 0 : SubpathStart); }
    void addPoint(Vec2 position, Vec2 tangent, int32_t flags);
    int budgeted(int segments);
    void emitCommand(uint8_t type, float* v);
    bool line(Vec2 o, Vec2 p);
    bool quad(Vec2 o, Vec2 q, Vec2 p);
    bool cubic(Vec2 o, Vec2 q1, Vec2 q2, Vec2 p);
    bool arc(uint8_t type, const float* v, Vec2 o, Vec2 p);
    void close(int32_t closingFlag);

    Path& path_;
    std::vector<FlattenedPoint>& points_;
    const float scale_;
    const math::Envelope* envelope_;
    const float halfWidth_;
    Vec2 current_, subpathStart_, control_;
    bool drawn_ = false; // the current subpath has a drawn segment
    bool overBudget_ = false;
};

// Curves share the path's point budget: once it is spent, each further curve
// is a single segment, so memory and time per path stay bounded whatever the
// scale and the number of curves.
int PathFlattener::budgeted(int segments) {
    const size_t used = points_.size();
    const size_t room = used < maxPathPoints ? maxPathPoints - used : 0;
    if (size_t(segments) + 1 <= room) return segments;
    overBudget_ = true;
    return std::max(1, int(room) - 1);
}

void PathFlattener::addPoint(Vec2 position, Vec2 tangent, int32_t flags) {
    float distance = 0;
    if (!points_.empty()) {
        const FlattenedPoint& previous = points_.back();
        distance = previous.distance;
        if (!(flags & SegmentStart)) {
            const double dx = double(position.x) - previous.position.x, dy = double(position.y) - previous.position.y;
            const double grown = double(distance) + std::sqrt(dx * dx + dy * dy);
            // Points that overflowed to infinity give an infinite or NaN step.
            distance = grown <= double(FLT_MAX) ? float(grown) : FLT_MAX;
        }
    }
    const float halfWidth = envelope_ ? float(envelope_->evaluate(distance) * 0.5) : halfWidth_;
    points_.push_back({position, tangent, distance, halfWidth, flags});
    path_.bounds_.add(position);
}

bool PathFlattener::line(Vec2 o, Vec2 p) {
    if (isZero(p - o)) return false;
    const Vec2 t = normalise(p - o);
    addPoint(o, t, startFlags());
    addPoint(p, t, SegmentEnd);
    return true;
}

bool PathFlattener::quad(Vec2 o, Vec2 q, Vec2 p) {
    if (isZero(q - o) && isZero(p - q) && isZero(p - o)) return false;
    const Vec2 t0 = normalise(isZero(q - o) ? p - o : q - o);
    const Vec2 t1 = normalise(isZero(p - q) ? p - o : p - q);
    const float legs = std::sqrt(lengthSquared(q - o) + lengthSquared(p - q));
    const int n = budgeted(clampedCount(legs * scale_ * 0.5f, 2, maxCurveSegments));
    addPoint(o, t0, startFlags());
    Vec2 t = t0;
    for (int k = 1; k < n; ++k) {
        const float u = float(k) / float(n), v = 1 - u;
        const Vec2 d = (u - 1) * o + (1 - 2 * u) * q + u * p;
        if (!isZero(d)) t = normalise(d);
        addPoint(v * v * o + 2 * u * v * q + u * u * p, t, 0);
    }
    addPoint(p, t1, SegmentEnd);
    return true;
}

bool PathFlattener::cubic(Vec2 o, Vec2 q1, Vec2 q2, Vec2 p) {
    if (isZero(q1 - o) && isZero(q2 - o) && isZero(p - o)) return false;
    Vec2 t0 = q1 - o;
    if (isZero(t0)) t0 = q2 - o;
    if (isZero(t0)) t0 = p - o;
    Vec2 t1 = p - q2;
    if (isZero(t1)) t1 = p - q1;
    if (isZero(t1)) t1 = p - o;
    t0 = normalise(t0);
    t1 = normalise(t1);
    const float legs = std::sqrt(lengthSquared(o - q1) + lengthSquared(q1 - q2) + lengthSquared(q2 - p));
    const int n = budgeted(clampedCount(legs * scale_ * 0.5f, 2, maxCurveSegments));
    addPoint(o, t0, startFlags());
    Vec2 t = t0;
    for (int k = 1; k < n; ++k) {
        const float u = float(k) / float(n), v = 1 - u;
        const Vec2 d = (2 * u - 1 - u * u) * o + (1 - 4 * u + 3 * u * u) * q1 + (2 * u - 3 * u * u) * q2 + u * u * p;
        if (!isZero(d)) t = normalise(d);
        addPoint(v * v * v * o + 3 * u * v * v * q1 + 3 * u * u * v * q2 + u * u * u * p, t, 0);
    }
    addPoint(p, t1, SegmentEnd);
    return true;
}

// Elliptical arc from o to p. The ellipse is mapped to the unit circle,
// where the two circles through o' and p' have their centres on either side
// of the chord d = p' - o':
//
//        centre m - w  (left of d: the short way round when travelling counter-clockwise)
//   o' -----m-----> p'
//        centre m + w  (right of d: the short way round clockwise)
//
// Radii too small to reach are scaled up until the chord is a diameter.
bool PathFlattener::arc(uint8_t type, const float* v, Vec2 o, Vec2 p) {
    if (isZero(p - o)) return false;
    UnitCircleMap map;
    map.rh = std::fabs(v[0]);
    map.rv = std::fabs(v[1]);
    if (map.rh < 1e-20f || map.rv < 1e-20f) return line(o, p);
    const float angle = v[2] * 0.017453292f;
    map.c = std::cos(angle);
    map.s = std::sin(angle);
    Vec2 o1 = map.inverseLinear(o), p1 = map.inverseLinear(p), d = p1 - o1;
    float d2 = lengthSquared(d);
    if (!(d2 >= 1e-20f)) return line(o, p);
    float k = 1 / d2 - 0.25f;
    if (k < 0) {
        const float grow = std::sqrt(d2) * 0.5f;
        map.rh *= grow;
        map.rv *= grow;
        o1 = map.inverseLinear(o);
        p1 = map.inverseLinear(p);
        d = p1 - o1;
        d2 = lengthSquared(d);
        if (!(d2 >= 1e-20f)) return line(o, p);
        k = std::max(0.0f, 1 / d2 - 0.25f);
    }
    const Vec2 m = (o1 + p1) * 0.5f, w = Vec2(d.y, -d.x) * std::sqrt(k);
    const bool ccw = type == Path::SCCWArcTo || type == Path::LCCWArcTo;
    const bool large = type == Path::LCCWArcTo || type == Path::LCWArcTo;
    const Vec2 centre = ccw != large ? m - w : m + w;
    const Vec2 a = o1 - centre, b = p1 - centre;
    if (isZero(a) || isZero(b) || isZero(a - b)) return line(o, p);
    map.centre = map.linear(centre);
    const Vec2 ua = normalise(a), ub = normalise(b);
    auto tangentAt = [&](Vec2 u) { return normalise(map.linear(ccw ? perpCCW(u) : perpCW(u))); };

    const int n = budgeted(arcSegmentCount(scale_));
    addPoint(o, tangentAt(ua), startFlags());
    for (int step = 1; step < n; ++step) {
        const Vec2 u = unitAtFraction(ua, ub, float(step) / float(n), ccw, 18);
        addPoint(map.apply(u), tangentAt(u), 0);
    }
    addPoint(p, tangentAt(ub), SegmentEnd);
    return true;
}

void PathFlattener::close(int32_t closingFlag) {
    const Vec2 o = current_, s = subpathStart_;
    if (drawn_) {
        points_.back().flags |= SubpathEnd;
        const Vec2 t = isZero(s - o) ? points_.back().tangent : normalise(s - o);
        addPoint(o, t, SegmentStart | closingFlag);
        addPoint(s, t, SegmentEnd | closingFlag);
    } else {
        // A subpath without a drawn segment is a dot: a segment out and one
        // back, which the stroke turns into two caps.
        addPoint(o, {1, 0}, SubpathStart | SegmentStart);
        addPoint(s, {1, 0}, SubpathEnd | SegmentEnd);
        addPoint(o, {-1, 0}, Implicit | SegmentStart);
        addPoint(s, {-1, 0}, Implicit | SegmentEnd);
    }
    drawn_ = false;
}

void PathFlattener::emitCommand(uint8_t type, float* v) {
    const Vec2 o = current_;
    Vec2 end = o;
    bool emitted = false;
    switch (type) {
    case Path::ClosePath:
        close(Closing);
        end = control_ = subpathStart_;
        break;
    case Path::MoveTo: end = subpathStart_ = control_ = pair(v); break;
    case Path::LineTo:
        end = control_ = pair(v);
        emitted = line(o, end);
        break;
    case Path::HLineTo:
        end = control_ = {v[0], o.y};
        emitted = line(o, end);
        break;
    case Path::VLineTo:
        end = control_ = {o.x, v[0]};
        emitted = line(o, end);
        break;
    case Path::QuadTo:
        control_ = pair(v);
        end = pair(v + 2);
        emitted = quad(o, control_, end);
        break;
    case Path::CubicTo:
        control_ = pair(v + 2);
        end = pair(v + 4);
        emitted = cubic(o, pair(v), control_, end);
        break;
    case Path::SQuadTo:
        control_ = 2 * o - control_;
        end = pair(v);
        emitted = quad(o, control_, end);
        break;
    case Path::SCubicTo: {
        const Vec2 q1 = 2 * o - control_;
        control_ = pair(v);
        end = pair(v + 2);
        emitted = cubic(o, q1, control_, end);
        break;
    }
    default:
        end = control_ = pair(v + 3);
        emitted = arc(type, v, o, end);
        break;
    }
    if (emitted) drawn_ = true;
    current_ = end;
}

void PathFlattener::run() {
    const std::vector<uint8_t>& commands = path_.commands_;
    const std::vector<float>& coordinates = path_.coordinates_;
    path_.bounds_ = math::Box2();
    std::vector<CommandRange>& ranges = path_.commandRanges_;
    ranges.assign(commands.size(), CommandRange{0, -1});
    // Nothing sound can be drawn from infinite or NaN coordinates, nor from a
    // command list that lost its coordinates.
    if (Path::coordinateCount(commands) != int64_t(coordinates.size())) return;
    if (!std::all_of(coordinates.begin(), coordinates.end(), [](float c) { return std::isfinite(c); })) return;
    points_.reserve(coordinates.size());

    uint8_t previousType = Path::MoveTo;
    size_t at = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        const int64_t firstIndex = int64_t(points_.size());
        const uint8_t command = commands[i], type = command & Path::segmentMask;
        const int count = Path::coordinateCount(command);
        float v[6] = {};
        std::copy_n(coordinates.begin() + ptrdiff_t(at), count, v);
        at += size_t(count);
        if (command & Path::Relative) {
            if (type == Path::HLineTo)
                v[0] += current_.x;
            else if (type == Path::VLineTo)
                v[0] += current_.y;
            else if (type >= Path::SCCWArcTo)
                v[3] += current_.x, v[4] += current_.y;
            else
                for (int k = 0; k + 1 < count; k += 2)
                    v[k] += current_.x, v[k + 1] += current_.y;
        }
        if (type == Path::MoveTo && previousType != Path::ClosePath && previousType != Path::MoveTo) close(Implicit);
        emitCommand(type, v);
        const int64_t size = int64_t(points_.size());
        ranges[i] = {std::min(firstIndex, size), size - 1};
        previousType = type;
    }
    if (!commands.empty() && previousType != Path::ClosePath && previousType != Path::MoveTo) close(Implicit);
    if (overBudget_)
        core::Log::instance().print("PATH: flattening needs more than %zu points; curves drawn coarser", maxPathPoints);
}

void Path::flatten() {
    if (!points_.empty()) return;
    PathFlattener(*this).run();
    flattened_ = true;
    flattenDirty_ = false;
}

} // namespace tyx::vg
