/*
 * Finds where, and facing which way, markers go on SVG path data. segmentsOf reads the commands
 * into absolute segments, each a lone point or a cubic: lines and quadratics become cubics, and an
 * arc becomes one cubic from arcSegment that keeps its end tangents. markerVertices then walks the
 * segments, taking directions from directions() through incomingBefore and outgoingFrom and
 * bisecting where two segments meet. It emits a vertex at each segment's start plus end vertices,
 * up to a limit. parseMarkerOrient reads the orient attribute, and markerRotation combines it with
 * a vertex's angle.
 */
#include "compose/SvgMarkers.h"

#include <cmath>
#include <optional>

#include "compose/SvgValues.h"
#include "vg/Path.h"

namespace tyx::compose {

namespace {

using vg::Path;

constexpr double pi = 3.14159265358979323846;

// Coordinates closer than cairo's smallest fraction count as one point.
bool near(double a, double b) { return std::abs(a - b) < 1.0 / 256.0; }

struct Point {
    double x = 0, y = 0;
};

bool same(Point a, Point b) { return near(a.x, b.x) && near(a.y, b.y); }

// A lone point, or a line or cubic curve from p1 through the controls p2,
// p3 to p4 (a line is p1, p4, p1, p4).
struct Segment {
    // True for a move-to that no drawing command follows; all four points are then that position.
    bool lone = false;
    Point p1, p2, p3, p4;
};

struct Direction {
    double inX = 0, inY = 0, outX = 0, outY = 0;
};

// The direction a segment leaves its start in and arrives at its end in;
// none for a point or a segment whose four points coincide.
std::optional<Direction> directions(const Segment& s) {
    if (s.lone) return std::nullopt;
    const Point a = s.p1, b = s.p2, c = s.p3, d = s.p4;
    // Each case picks the nearest distinct control point for each tangent. Example: the cubic
    // (0,0) (0,0) (10,5) (10,0) has a and b together, so it leaves towards c, (10,5), and arrives
    // along d - c, (0,-5). Lines stored as p1, p1, p4, p4 (the ab && cd case) and close-path
    // segments stored as p1, p4, p1, p4 (the last case) both give p4 - p1 in and out.
    const bool ab = same(a, b), ac = same(a, c), ad = same(a, d), bc = same(b, c), bd = same(b, d), cd = same(c, d);
    if (ab && ac && ad) return std::nullopt;
    if (ab && ac) return Direction{d.x - a.x, d.y - a.y, d.x - c.x, d.y - c.y};
    if (ab && cd) return Direction{d.x - a.x, d.y - a.y, d.x - a.x, d.y - a.y};
    if (bc && bd) return Direction{b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y};
    if (ab) return Direction{c.x - a.x, c.y - a.y, d.x - c.x, d.y - c.y};
    if (cd) return Direction{b.x - a.x, b.y - a.y, d.x - b.x, d.y - b.y};
    return Direction{b.x - a.x, b.y - a.y, d.x - c.x, d.y - c.y};
}

double normalized(double angle) {
    angle = std::fmod(angle, 2 * pi);
    return angle < 0 ? angle + 2 * pi : angle;
}

double angleOf(double x, double y) { return normalized(std::atan2(y, x)); }

double bisect(double incoming, double outgoing) {
    // Halves the turn from incoming to outgoing; when the two differ by more than pi the plain
    // mean points backwards, so the opposite bisector is taken. Example in degrees: incoming 350
    // and outgoing 10 give half -170, so 350 - 170 - 180 = 0, not 180.
    const double half = (outgoing - incoming) * 0.5;
    return normalized(std::abs(half) > pi / 2 ? incoming + half - pi : incoming + half);
}

// The first direction found going back from segment `i` to the start of
// its subpath (the arriving one), or forwards (the leaving one).
std::optional<double> incomingBefore(const std::vector<Segment>& segments, size_t i) {
    // Counts j down from i to 0 inclusive; a lone point ends the search with none, while segments
    // of no length are passed over.
    for (size_t j = i + 1; j-- > 0;) {
        if (segments[j].lone) return std::nullopt;
        if (const auto d = directions(segments[j])) return angleOf(d->outX, d->outY);
    }
    return std::nullopt;
}

std::optional<double> outgoingFrom(const std::vector<Segment>& segments, size_t i) {
    for (size_t j = i; j < segments.size(); ++j) {
        if (segments[j].lone) return std::nullopt;
        if (const auto d = directions(segments[j])) return angleOf(d->inX, d->inY);
    }
    return std::nullopt;
}

// An elliptical arc as the one cubic segment librsvg makes for markers: its
// first control point from the first quarter (or less) of the arc, its
// second from the last. None when the ends coincide; a line when a radius
// is zero.
std::optional<Segment> arcSegment(Point from, Point to, double rx, double ry, double degrees, bool large,
                                  bool sweep) {
    if (same(from, to)) return std::nullopt;
    rx = std::abs(rx), ry = std::abs(ry);
    // A zero or non-finite radius makes the arc a straight line, stored in the close-path form
    // whose directions are to - from.
    if (near(rx, 0) || near(ry, 0) || !std::isfinite(rx) || !std::isfinite(ry))
        return Segment{false, from, to, from, to};
    const double phi = degrees * pi / 180, cs = std::cos(phi), sn = std::sin(phi);
    const double hx = (from.x - to.x) / 2, hy = (from.y - to.y) / 2;
    const double x1 = cs * hx + sn * hy, y1 = -sn * hx + cs * hy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // lambda above 1 means the radii are too small to reach both ends; both grow by sqrt(lambda)
    // so the ellipse just fits, which makes num zero and puts the center at the chord's midpoint.
    if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Of the two possible centers, the sign picks the one matching the large-arc and sweep flags;
    // max keeps a slightly negative num from rounding out of the square root.
    const double coef = (den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0) * (large == sweep ? -1 : 1);
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const Point center{cs * cxp - sn * cyp + (from.x + to.x) / 2, sn * cxp + cs * cyp + (from.y + to.y) / 2};
    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry, vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0) delta -= 2 * pi;
    if (sweep && delta < 0) delta += 2 * pi;
    // The arc is cut into pieces of at most a quarter turn, the 0.001 letting an exact quarter
    // stay one piece. Example: delta = pi gives pi / (pi/2 + 0.001) = 1.998, so two pieces with
    // step pi/2.
    const double pieces = std::ceil(std::abs(delta / (pi * 0.5 + 0.001)));
    const double step = pieces > 0 ? delta / pieces : delta;
    auto place = [&](double x, double y) {
        return Point{center.x + cs * x - sn * y, center.y + sn * x + cs * y};
    };
    // The controls of the cubic for the arc from a to b.
    auto controls = [&](double a, double b, Point& c1, Point& c2) {
        const double half = 0.5 * (b - a);
        // t equals 4/3 times tan(half/2), the handle length of a cubic following a unit circular
        // arc; the controls lie along the tangents at a and b, stretched by the radii and placed
        // by the rotation and center.
        const double t = 8.0 / 3.0 * std::sin(half * 0.5) * std::sin(half * 0.5) / std::sin(half);
        c1 = place(rx * (std::cos(a) - t * std::sin(a)), ry * (std::sin(a) + t * std::cos(a)));
        c2 = place(rx * (std::cos(b) + t * std::sin(b)), ry * (std::sin(b) - t * std::cos(b)));
    };
    Point c1, c2, unused;
    // Only the first piece's first control and the last piece's second control are kept, so the
    // single segment starts and ends in the arc's true tangent directions, which is all
    // directions() reads from it.
    controls(theta1, theta1 + step, c1, unused);
    controls(theta1 + delta - step, theta1 + delta, unused, c2);
    return Segment{false, from, c1, c2, to};
}

// The segments of path data in absolute coordinates, and whether the
// command after the last segment's is a close-path (librsvg's test for
// a closed end).
enum class State { Initial, NewSubpath, InSubpath, Closed };

std::vector<Segment> segmentsOf(const PathData& data, bool& closedEnd) {
    std::vector<Segment> segments;
    Point current, start, lastCubic, lastQuad;
    uint8_t previous = Path::MoveTo;
    State state = State::Initial;
    size_t at = 0;
    std::vector<uint8_t> kinds;
    for (uint8_t command : data.commands) {
        const int count = Path::coordinateCount(command);
        // An unknown command, or one whose coordinates run out, ends the reading; the rest of the
        // data is ignored.
        if (count < 0 || at + size_t(count) > data.coordinates.size()) break;
        const float* v = data.coordinates.data() + at;
        at += size_t(count);
        const uint8_t kind = command & Path::segmentMask;
        const bool relative = command & Path::Relative;
        kinds.push_back(kind);
        auto point = [&](int i) {
            return relative ? Point{current.x + v[i], current.y + v[i + 1]} : Point{v[i], v[i + 1]};
        };
        const Point last = current;
        auto curve = [&](Point c1, Point c2, Point to) {
            segments.push_back(Segment{false, last, c1, c2, to});
            current = to;
            state = State::InSubpath;
        };
        switch (kind) {
        case Path::MoveTo:
            current = start = point(0);
            // A move-to straight after another move-to turns the earlier one into a lone point;
            // otherwise a move-to adds no segment.
            if (state == State::NewSubpath) segments.push_back(Segment{true, last, last, last, last});
            state = State::NewSubpath;
            break;
        case Path::LineTo: curve(last, point(0), point(0)); break;
        case Path::HLineTo: {
            const Point to{relative ? current.x + v[0] : v[0], current.y};
            curve(last, to, to);
            break;
        }
        case Path::VLineTo: {
            const Point to{current.x, relative ? current.y + v[0] : v[0]};
            curve(last, to, to);
            break;
        }
        case Path::CubicTo: {
            const Point c1 = point(0), c2 = point(2), to = point(4);
            curve(c1, c2, to);
            lastCubic = c2;
            break;
        }
        case Path::SCubicTo: {
            const bool follows = (previous == Path::CubicTo || previous == Path::SCubicTo);
            // Following a C or S, the first control mirrors the previous second control through
            // the current point: control (8,2) at (10,0) gives (12,-2). Otherwise it is the
            // current point.
            const Point c1 = follows ? Point{2 * last.x - lastCubic.x, 2 * last.y - lastCubic.y} : last;
            const Point c2 = point(0), to = point(2);
            curve(c1, c2, to);
            lastCubic = c2;
            break;
        }
        case Path::QuadTo:
        case Path::SQuadTo: {
            Point q;
            Point to;
            if (kind == Path::QuadTo) {
                q = point(0), to = point(2);
            } else {
                const bool follows = (previous == Path::QuadTo || previous == Path::SQuadTo);
                q = follows ? Point{2 * last.x - lastQuad.x, 2 * last.y - lastQuad.y} : last;
                to = point(0);
            }
            // The quadratic becomes the equal cubic, whose controls lie two thirds of the way from
            // each end towards q.
            curve({last.x + 2.0 / 3 * (q.x - last.x), last.y + 2.0 / 3 * (q.y - last.y)},
                  {to.x + 2.0 / 3 * (q.x - to.x), to.y + 2.0 / 3 * (q.y - to.y)}, to);
            lastQuad = q;
            break;
        }
        case Path::ClosePath:
            current = start;
            // The closing segment runs from the current point back to the subpath's start; when
            // these coincide, all four points do and it has no direction.
            segments.push_back(Segment{false, last, current, last, current});
            state = State::Closed;
            break;
        default: { // the four arcs
            // The large-arc and sweep flags come from which of the four arc kinds this is, so the
            // coordinates are the two radii, the rotation in degrees, then the end point.
            const Point to = point(3);
            const bool large = kind == Path::LCCWArcTo || kind == Path::LCWArcTo;
            const bool sweep = kind == Path::SCCWArcTo || kind == Path::LCCWArcTo;
            if (auto s = arcSegment(last, to, v[0], v[1], v[2], large, sweep)) segments.push_back(*s);
            current = to;
            state = State::InSubpath;
            break;
        }
        }
        previous = kind;
    }
    if (state == State::NewSubpath) segments.push_back(Segment{true, current, current, current, current});
    // Example: M0 0 L10 0 Z reads kinds M, L, Z and makes two segments, so kinds[2] is Z and the
    // end is closed; M0 0 L10 0 gives kinds[1] = L and an open end.
    closedEnd = segments.size() < kinds.size() && kinds[segments.size()] == Path::ClosePath;
    return segments;
}

} // namespace

bool markerVertices(const PathData& data, size_t limit, std::vector<MarkerVertex>& out) {
    out.clear();
    bool closedEnd = false;
    const std::vector<Segment> segments = segmentsOf(data, closedEnd);
    auto emit = [&](Point p, double angle, MarkerVertex::Kind kind) {
        // Past the limit nothing is added, and false tells each caller on the way out to stop.
        if (out.size() >= limit) return false;
        out.push_back(MarkerVertex{math::Vec2(float(p.x), float(p.y)), angle, kind});
        return true;
    };
    using Kind = MarkerVertex::Kind;
    bool inSubpath = false;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // Only the first segment's start is a start vertex; every later one, lone points and later
        // subpaths included, is mid.
        const Kind kind = i == 0 ? Kind::Start : Kind::Mid;
        if (s.lone) {
            // A lone point ends the subpath before it, which gets its end
            // vertex first.
            if (inSubpath && !emit(segments[i - 1].p4, incomingBefore(segments, i - 1).value_or(0), Kind::Mid))
                return false;
            if (!emit(s.p1, 0, kind)) return false;
            inSubpath = false;
            continue;
        }
        const auto outgoing = outgoingFrom(segments, i);
        double angle = outgoing.value_or(0);
        if (inSubpath) {
            const auto incoming = incomingBefore(segments, i - 1);
            if (incoming && outgoing)
                angle = bisect(*incoming, *outgoing);
            else if (incoming)
                angle = *incoming;
        }
        if (!emit(s.p1, angle, kind)) return false;
        inSubpath = true;
    }
    if (!segments.empty() && !segments.back().lone) {
        const double incoming = incomingBefore(segments, segments.size() - 1).value_or(0);
        // Example: the square M0 0 L10 0 L10 10 L0 10 Z ends at (0,0), arriving at 270 degrees and
        // leaving at 0, which bisect to 315 degrees.
        const double angle = closedEnd ? bisect(incoming, outgoingFrom(segments, 0).value_or(0)) : incoming;
        if (!emit(segments.back().p4, angle, Kind::End)) return false;
    }
    return true;
}

bool parseMarkerOrient(std::string_view text, MarkerOrient& orient) {
    text = trim(text);
    orient = MarkerOrient();
    if (text == "auto") {
        orient.automatic = true;
        return true;
    }
    if (text == "auto-start-reverse") {
        orient.automatic = orient.reverseAtStart = true;
        return true;
    }
    float value = 0;
    size_t at = 0;
    if (!readNumber(text, at, value) || !std::isfinite(value)) return false;
    // Whatever follows the number is its unit, compared case-sensitively; none means degrees.
    // Example: 100grad gives 100 pi / 200 = pi/2.
    const std::string_view unit = trim(text.substr(at));
    double scale = pi / 180;
    if (unit == "rad")
        scale = 1;
    else if (unit == "grad")
        scale = pi / 200;
    else if (!unit.empty() && unit != "deg")
        return false;
    orient.angle = value * scale;
    return true;
}

double markerRotation(const MarkerOrient& orient, const MarkerVertex& vertex) {
    // A fixed angle ignores the vertex; auto-start-reverse turns only the start vertex by half a
    // turn, kept in [0, 2 pi).
    if (!orient.automatic) return orient.angle;
    if (orient.reverseAtStart && vertex.kind == MarkerVertex::Kind::Start) return normalized(vertex.angle + pi);
    return vertex.angle;
}

} // namespace tyx::compose
