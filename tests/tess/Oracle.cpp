/*
 * Recomputes, in double precision, the facts a triangulation of weighted contours must match, and
 * builds test shapes. segments() turns the contours into closed, weighted edges, and every query
 * works from that list. rowCrossings() cuts the edges with one horizontal line. windingAt() sums
 * the crossings left of a point. insideArea() integrates the inside length over horizontal slabs.
 * checkCoverage() compares a jittered sample grid against triangle spans, row by row, skipping
 * samples close to an edge.
 */
#include "Oracle.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tyx::tess::test {

namespace {

struct Segment {
    double ax, ay, bx, by;
    int weight;
};

// Contours with fewer than three points add no edges, but offset still moves past their points so
// later contours stay aligned. The modulo closes each contour back to its first point. weights is
// read per contour, so it needs an entry for every size.
std::vector<Segment> segments(const Contours& c) {
    std::vector<Segment> out;
    size_t offset = 0;
    for (size_t k = 0; k < c.sizes.size(); ++k) {
        const size_t n = c.sizes[k];
        if (n >= 3)
            for (size_t i = 0; i < n; ++i) {
                math::Vec2 a = c.points[offset + i], b = c.points[offset + (i + 1) % n];
                out.push_back({a.x, a.y, b.x, b.y, c.weights[k]});
            }
        offset += n;
    }
    return out;
}

struct Crossing {
    double x;
    int weight;
};

// Crossings of the horizontal line at y, sorted by x; half-open in y so
// that a vertex on the line counts once.
void rowCrossings(const std::vector<Segment>& segs, double y, std::vector<Crossing>& out) {
    out.clear();
    for (const Segment& s : segs) {
        // Upward edges add their weight and downward edges subtract it. Horizontal edges satisfy
        // neither test and are dropped. Example: edge (0,0)-(0,10) crosses y=0 but not y=10.
        if (s.ay <= y && y < s.by)
            out.push_back({s.ax + (y - s.ay) * (s.bx - s.ax) / (s.by - s.ay), s.weight});
        else if (s.by <= y && y < s.ay)
            out.push_back({s.ax + (y - s.ay) * (s.bx - s.ax) / (s.by - s.ay), -s.weight});
    }
    std::sort(out.begin(), out.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
}

// The bit test handles negative windings too, e.g. -3 & 1 is 1.
bool ruleInside(int winding, bool nonZero) { return nonZero ? winding != 0 : (winding & 1) != 0; }

double insideLength(const std::vector<Crossing>& row, bool nonZero) {
    double length = 0;
    int winding = 0;
    // The winding after crossing i decides the gap up to crossing i+1. Example: crossings x=0 (+1)
    // and x=10 (-1) give winding 1 over the gap, so length 10.
    for (size_t i = 0; i + 1 < row.size(); ++i) {
        winding += row[i].weight;
        if (ruleInside(winding, nonZero)) length += row[i + 1].x - row[i].x;
    }
    return length;
}

void box(const Contours& c, double& x0, double& y0, double& x1, double& y1) {
    // With no points, the box stays inverted (x0 > x1).
    x0 = y0 = 1e300;
    x1 = y1 = -1e300;
    for (math::Vec2 p : c.points) {
        x0 = std::min(x0, double(p.x));
        y0 = std::min(y0, double(p.y));
        x1 = std::max(x1, double(p.x));
        y1 = std::max(y1, double(p.y));
    }
}

// Closed x-interval of a triangle on the line y; false when it misses.
bool triangleSpan(const math::Vec2* t, double y, double& lo, double& hi) {
    lo = 1e300;
    hi = -1e300;
    for (int i = 0; i < 3; ++i) {
        double ax = t[i].x, ay = t[i].y, bx = t[(i + 1) % 3].x, by = t[(i + 1) % 3].y;
        // Edges that do not reach y are skipped. A horizontal edge on y adds both endpoints, and
        // the result is false when nothing touched y.
        if (std::min(ay, by) > y || std::max(ay, by) < y) continue;
        if (ay == by) {
            lo = std::min({lo, ax, bx});
            hi = std::max({hi, ax, bx});
        } else {
            double x = ax + (y - ay) * (bx - ax) / (by - ay);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    return lo <= hi;
}

// x-interval of the part of segment s inside the band [y0, y1].
bool bandSpan(const Segment& s, double y0, double y1, double& lo, double& hi) {
    // Clips the parameter range [0,1] to the band. A horizontal edge is kept whole or dropped.
    // Example: edge (0,0)-(10,10) with band [4,6] gives t from 0.4 to 0.6, so x from 4 to 6.
    double ta = 0, tb = 1;
    const double dy = s.by - s.ay;
    if (dy == 0) {
        if (s.ay < y0 || s.ay > y1) return false;
    } else {
        double t0 = (y0 - s.ay) / dy, t1 = (y1 - s.ay) / dy;
        if (t0 > t1) std::swap(t0, t1);
        ta = std::max(ta, t0);
        tb = std::min(tb, t1);
        if (ta > tb) return false;
    }
    double xa = s.ax + ta * (s.bx - s.ax), xb = s.ax + tb * (s.bx - s.ax);
    lo = std::min(xa, xb);
    hi = std::max(xa, xb);
    return true;
}

} // namespace

// points are concatenated, and sizes and weights grow in step, one entry per contour.
Contours& Contours::add(const std::vector<math::Vec2>& contour, int32_t weight) {
    points.insert(points.end(), contour.begin(), contour.end());
    sizes.push_back(static_cast<int32_t>(contour.size()));
    weights.push_back(weight);
    return *this;
}

int windingAt(const Contours& contours, double x, double y) {
    std::vector<Crossing> row;
    rowCrossings(segments(contours), y, row);
    int winding = 0;
    for (const Crossing& c : row)
        if (c.x < x) winding += c.weight;
    return winding;
}

bool insideAt(const Contours& contours, double x, double y, bool nonZero) {
    return ruleInside(windingAt(contours, x, y), nonZero);
}

double insideArea(const Contours& contours, bool nonZero) {
    const std::vector<Segment> segs = segments(contours);
    std::vector<double> cuts;
    for (const Segment& s : segs)
        cuts.push_back(s.ay);
    for (size_t i = 0; i < segs.size(); ++i)
        for (size_t j = i + 1; j < segs.size(); ++j) {
            const Segment &a = segs[i], &b = segs[j];
            double dax = a.bx - a.ax, day = a.by - a.ay, dbx = b.bx - b.ax, dby = b.by - b.ay;
            double den = dax * dby - day * dbx;
            // Parallel pairs are skipped, since they cross at no single point.
            if (den == 0) continue;
            double t = ((b.ax - a.ax) * dby - (b.ay - a.ay) * dbx) / den;
            double u = ((b.ax - a.ax) * day - (b.ay - a.ay) * dax) / den;
            // Only strictly interior crossings are added, because endpoints are already cuts.
            if (t > 0 && t < 1 && u > 0 && u < 1) cuts.push_back(a.ay + t * day);
        }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    double area = 0;
    std::vector<Crossing> row;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        // Inside a slab no edge starts, ends or crosses another, so the inside length is linear in
        // y. Its value at the midpoint times the height is therefore the slab's exact area.
        rowCrossings(segs, 0.5 * (cuts[i] + cuts[i + 1]), row);
        area += insideLength(row, nonZero) * (cuts[i + 1] - cuts[i]);
    }
    return area;
}

double meshArea(const Mesh& mesh) {
    double area = 0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        math::Vec2 a = mesh.vertices[mesh.indices[i]], b = mesh.vertices[mesh.indices[i + 1]],
                   c = mesh.vertices[mesh.indices[i + 2]];
        // The cross product's magnitude is twice the triangle's area, halved at the end.
        area += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
    }
    return area / 2;
}

Coverage checkCoverage(const Contours& contours, const Mesh& mesh, bool nonZero, int n, double epsilon, uint32_t seed) {
    Coverage result;
    double x0, y0, x1, y1;
    box(contours, x0, y0, x1, y1);
    // A margin of 5% plus epsilon places samples outside the shape, so spills can show.
    const double mx = (x1 - x0) * 0.05 + epsilon, my = (y1 - y0) * 0.05 + epsilon;
    x0 -= mx, x1 += mx, y0 -= my, y1 += my;
    const std::vector<Segment> segs = segments(contours);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.05, 0.95);
    std::vector<Crossing> row;
    std::vector<double> starts, ends, nearLo, nearHi;
    for (int i = 0; i < n; ++i) {
        // Row i gets one y placed between 5% and 95% of its strip, new for each row.
        const double y = y0 + (i + jitter(random)) * (y1 - y0) / n;
        rowCrossings(segs, y, row);
        starts.clear();
        ends.clear();
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const math::Vec2 tri[3] = {mesh.vertices[mesh.indices[t]], mesh.vertices[mesh.indices[t + 1]],
                                       mesh.vertices[mesh.indices[t + 2]]};
            double lo, hi;
            // Starts and ends are sorted independently. Only their counts are needed, not which
            // triangle each came from.
            if (triangleSpan(tri, y, lo, hi)) starts.push_back(lo), ends.push_back(hi);
        }
        std::sort(starts.begin(), starts.end());
        std::sort(ends.begin(), ends.end());
        nearLo.clear();
        nearHi.clear();
        for (const Segment& s : segs) {
            double lo, hi;
            // Edges that pass within epsilon of the row give x-intervals, widened by epsilon.
            // Samples falling inside any of them are not judged.
            if (bandSpan(s, y - epsilon, y + epsilon, lo, hi))
                nearLo.push_back(lo - epsilon), nearHi.push_back(hi + epsilon);
        }
        for (int j = 0; j < n; ++j) {
            const double x = x0 + (j + jitter(random)) * (x1 - x0) / n;
            bool near = false;
            for (size_t k = 0; k < nearLo.size() && !near; ++k)
                near = nearLo[k] <= x && x <= nearHi[k];
            if (near) continue;
            int winding = 0;
            for (const Crossing& c : row)
                if (c.x < x) winding += c.weight;
            const bool expected = ruleInside(winding, nonZero);
            // Spans containing x are the starts at or before x minus the ends before x. Example:
            // spans [0,2] and [1,3] at x=1.5 give 2-0, so 2.
            const long covered = (std::upper_bound(starts.begin(), starts.end(), x) - starts.begin()) -
                                 (std::lower_bound(ends.begin(), ends.end(), x) - ends.begin());
            ++result.checked;
            const char* fault = nullptr;
            // Overlap is tested first, so a doubly covered outside sample counts as an overlap,
            // not a spill.
            if (covered > 1)
                ++result.overlaps, fault = "overlap";
            else if (expected && covered == 0)
                ++result.holes, fault = "hole";
            else if (!expected && covered == 1)
                ++result.spills, fault = "spill";
            // Only the first fault's kind and position are kept, for the failure message.
            if (fault && result.firstFault.empty())
                result.firstFault = std::string(fault) + " at " + std::to_string(x) + ", " + std::to_string(y);
        }
    }
    return result;
}

std::vector<math::Vec2> rectangle(float x0, float y0, float x1, float y1, bool clockwise) {
    std::vector<math::Vec2> r{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Reversing the four corners flips the winding direction of the rectangle.
    if (!clockwise) std::reverse(r.begin(), r.end());
    return r;
}

std::vector<math::Vec2> ellipse(float cx, float cy, float rx, float ry, int segments, bool clockwise) {
    std::vector<math::Vec2> r;
    for (int i = 0; i < segments; ++i) {
        // Negating the angle reverses the direction of travel. Both directions start at angle 0.
        double a = 2 * M_PI * i / segments * (clockwise ? 1 : -1);
        r.emplace_back(float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a)));
    }
    return r;
}

std::vector<math::Vec2> starPolygon(float cx, float cy, float r, int points, int step) {
    std::vector<math::Vec2> out;
    for (int i = 0; i < points; ++i) {
        // Vertex i takes circle slot (i*step)%points, turned by 0.1 rad. Example: 5 points with
        // step 2 visit slots 0,2,4,1,3, a pentagram.
        double a = 2 * M_PI * ((i * step) % points) / points + 0.1;
        out.emplace_back(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)));
    }
    return out;
}

std::vector<math::Vec2> randomPolygon(int points, uint32_t seed, float size) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(0, size);
    std::vector<math::Vec2> out;
    for (int i = 0; i < points; ++i)
        out.emplace_back(d(random), d(random));
    return out;
}

std::vector<math::Vec2> randomWalk(int points, uint32_t seed, float size, float step) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-step, step);
    std::vector<math::Vec2> out;
    math::Vec2 p(size / 2, size / 2);
    for (int i = 0; i < points; ++i) {
        // The walk starts at the centre and each coordinate is clamped to [0,size].
        p = math::Vec2(std::clamp(p.x + d(random), 0.0f, size), std::clamp(p.y + d(random), 0.0f, size));
        out.push_back(p);
    }
    return out;
}

std::vector<math::Vec2> randomStarShaped(int points, uint32_t seed, float radius) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(0.3f, 1.0f);
    std::vector<math::Vec2> out;
    for (int i = 0; i < points; ++i) {
        double a = 2 * M_PI * i / points;
        // Angles increase with i while radii vary from 0.3 to 1 times radius, around the centre
        // (radius, radius).
        float r = radius * d(random);
        out.emplace_back(float(radius + r * std::cos(a)), float(radius + r * std::sin(a)));
    }
    return out;
}

void cubicTo(std::vector<math::Vec2>& out, math::Vec2 c1, math::Vec2 c2, math::Vec2 end, int segments) {
    // out must already hold the start point. Points for t = 1/segments up to 1 are appended, so
    // the start is not repeated and end comes last.
    const math::Vec2 start = out.back();
    for (int i = 1; i <= segments; ++i) {
        float t = float(i) / segments, s = 1 - t;
        out.push_back(start * (s * s * s) + c1 * (3 * s * s * t) + c2 * (3 * s * t * t) + end * (t * t * t));
    }
}

} // namespace tyx::tess::test
