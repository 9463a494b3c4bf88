/*
 * Builds the contour sets that the tessellator benchmarks run on, and wraps GLU's tessellator so
 * that its output can be compared with theirs. Glyph outlines are read with FreeType and flattened
 * by four decompose callbacks that share a Flattener through the user pointer. Circles, square
 * grids, stars and random polygons are generated directly. Every set stores its points in one flat
 * list, with a size and a weight of 1 per contour. GluTessellator keeps a private State (the GLU
 * object, the double coordinates GLU reads, the points it creates and the Triangles being filled)
 * that every GLU callback receives as polygon data.
 */
#include "ContourSets.h"

#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <cmath>
#include <deque>
#include <random>

namespace tyx::tess::bench {

namespace {

// Fixed system path; when it cannot be opened, glyphs() returns a workload with no shapes.
constexpr const char* fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Each conic or cubic segment adds this many points, and the last of them is the curve's end
// point.
constexpr int curveSegments = 16;

// Decompose state: `at` is the pen position, which the next curve needs as its start, and `scale`
// converts font units to the output size.
struct Flattener {
    ContourSet* set;
    std::vector<math::Vec2> contour;
    math::Vec2 at;
    float scale;

    // The y coordinate is negated, flipping the font's y-up outline to y-down.
    math::Vec2 point(const FT_Vector* v) const { return {v->x * scale, -v->y * scale}; }
    void finish() {
        // Drops a closing point that repeats the first one, and discards contours with fewer than
        // 3 points. It runs at each moveTo to close the previous contour, and once more after
        // decomposing to close the last.
        if (contour.size() > 1 && contour.front() == contour.back()) contour.pop_back();
        if (contour.size() >= 3) set->add(contour);
        contour.clear();
    }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->finish();
    f->at = f->point(to);
    f->contour.push_back(f->at);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    f->at = f->point(to);
    f->contour.push_back(f->at);
    return 0;
}

// Evaluates the quadratic Bezier at t = i / 16 for i = 1..16. The start point is skipped because
// it is already in the contour, and at i = 16 (s = 0) the point is exactly b.
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    math::Vec2 a = f->at, c = f->point(control), b = f->point(to);
    for (int i = 1; i <= curveSegments; ++i) {
        float t = float(i) / curveSegments, s = 1 - t;
        f->contour.push_back(a * (s * s) + c * (2 * s * t) + b * (t * t));
    }
    f->at = b;
    return 0;
}

// Same sampling for a cubic Bezier: 16 points, the last one equal to b.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* f = static_cast<Flattener*>(user);
    math::Vec2 a = f->at, p = f->point(c1), q = f->point(c2), b = f->point(to);
    for (int i = 1; i <= curveSegments; ++i) {
        float t = float(i) / curveSegments, s = 1 - t;
        f->contour.push_back(a * (s * s * s) + p * (3 * s * s * t) + q * (3 * s * t * t) + b * (t * t * t));
    }
    f->at = b;
    return 0;
}

// Returns `segments` points on the circle, starting at angle 0, without repeating the first point
// at the end.
std::vector<math::Vec2> circle(float cx, float cy, float r, int segments) {
    std::vector<math::Vec2> out;
    for (int i = 0; i < segments; ++i) {
        double a = 2 * M_PI * i / segments;
        out.emplace_back(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)));
    }
    return out;
}

} // namespace

void ContourSet::add(const std::vector<math::Vec2>& contour) {
    points.insert(points.end(), contour.begin(), contour.end());
    sizes.push_back(static_cast<int32_t>(contour.size()));
    // Every contour gets weight 1.
    weights.push_back(1);
}

// Loads codes 32..126 unscaled and unhinted, then scales them to 1000 units per em; e.g. with 2048
// units per em the scale is about 0.488. A glyph without an outline, such as the space, still
// pushes an empty set, while a glyph that fails to load is skipped.
Workload glyphs() {
    Workload w{"glyphs", {}};
    FT_Library library;
    if (FT_Init_FreeType(&library)) return w;
    FT_Face face;
    if (FT_New_Face(library, fontPath, 0, &face) == 0) {
        // The trailing zeros are FreeType's shift and delta, so the points reach the callbacks
        // unchanged.
        FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
        for (FT_ULong code = 32; code < 127; ++code) {
            if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) continue;
            ContourSet set;
            Flattener f{&set, {}, {}, 1000.0f / face->units_per_EM};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &f);
            f.finish();
            w.shapes.push_back(std::move(set));
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return w;
}

// Radii 10, 15, 20, ... all go into one set, so the fill rule decides which rings are covered.
Workload concentricCircles(int circles, int segments) {
    ContourSet set;
    for (int i = 0; i < circles; ++i)
        set.add(circle(0, 0, 10.0f + 5.0f * i, segments));
    return {"circles", {set}};
}

// Produces side * side squares, 8 units wide on a 10-unit pitch, so the squares never touch.
Workload squareGrid(int side) {
    ContourSet set;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            float x = i * 10.0f, y = j * 10.0f;
            set.add({{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}});
        }
    return {"grid", {set}};
}

Workload starPolygon(int points, int step) {
    std::vector<math::Vec2> star;
    for (int i = 0; i < points; ++i) {
        // Vertex i sits at angle (i * step mod points); the 64-bit cast keeps i * step from
        // overflowing before the modulo. With 10000 points and step 3, every vertex is used once
        // and the edges cross heavily.
        double a = 2 * M_PI * (static_cast<int64_t>(i) * step % points) / points;
        star.emplace_back(float(500 + 480 * std::cos(a)), float(500 + 480 * std::sin(a)));
    }
    ContourSet set;
    set.add(star);
    return {"star", {set}};
}

Workload randomPolygon(int points, uint32_t seed) {
    // A fixed seed into mt19937 yields the same self-intersecting polygon on every run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(0, 1000);
    std::vector<math::Vec2> polygon;
    for (int i = 0; i < points; ++i)
        polygon.emplace_back(d(random), d(random));
    ContourSet set;
    set.add(polygon);
    return {"random" + std::to_string(points), {set}};
}

// Sums the absolute cross product / 2 of each triangle, so overlapping triangles count twice and
// trailing indices that don't make a full triangle are ignored. Example: (0,0), (1,0), (0,1) gives
// 1 / 2 = 0.5.
double Triangles::area() const {
    double area = 0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        math::Vec2 a = vertices[indices[i]], b = vertices[indices[i + 1]], c = vertices[indices[i + 2]];
        area += std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
    }
    return area / 2;
}

// ---------------------------------------------------------------------------

struct GluTessellator::State {
    GLUtesselator* tess = nullptr;
    std::vector<GLdouble> coords;                 // input points, 3 per point
    std::deque<std::array<GLdouble, 3>> combined; // points made by the combine callback (stable addresses)
    Triangles* out = nullptr;
    // Set by onError and checked after the polygon ends.
    bool failed = false;
};

namespace {

// Begin, end and edge flags carry nothing needed for a flat triangle list.
void GLAPIENTRY onBegin(GLenum, void*) {}
void GLAPIENTRY onEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY onEnd(void*) {}
void GLAPIENTRY onError(GLenum, void* user) { static_cast<GluTessellator::State*>(user)->failed = true; }

// Appends a fresh vertex for every corner, with the next index, so shared corners are duplicated
// and the indices run 0, 1, 2, ...
void GLAPIENTRY onVertex(void* vertex, void* user) {
    auto* s = static_cast<GluTessellator::State*>(user);
    const auto* p = static_cast<const GLdouble*>(vertex);
    s->out->indices.push_back(static_cast<int32_t>(s->out->vertices.size()));
    s->out->vertices.emplace_back(float(p[0]), float(p[1]));
}

// GLU asks for a new vertex where edges cross; the neighbour weights are ignored. Its pointer
// stays valid until the next tessellate clears `combined`.
void GLAPIENTRY onCombine(GLdouble coords[3], void* [4], GLfloat[4], void** result, void* user) {
    auto* s = static_cast<GluTessellator::State*>(user);
    s->combined.push_back({coords[0], coords[1], 0});
    *result = s->combined.back().data();
}

} // namespace

// The _DATA callbacks receive the State pointer passed to gluTessBeginPolygon. A fixed +z normal
// keeps GLU from having to work out the plane.
GluTessellator::GluTessellator() : state_(new State) {
    state_->tess = gluNewTess();
    using Callback = void(GLAPIENTRY*)();
    gluTessCallback(state_->tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(onBegin));
    gluTessCallback(state_->tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(onVertex));
    gluTessCallback(state_->tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(onEnd));
    gluTessCallback(state_->tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(onCombine));
    gluTessCallback(state_->tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(onEdgeFlag));
    gluTessCallback(state_->tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(onError));
    gluTessNormal(state_->tess, 0, 0, 1);
}

GluTessellator::~GluTessellator() {
    gluDeleteTess(state_->tess);
    delete state_;
}

// Vertices are written per triangle corner (GLU hands out pointers, not
// indices); the area and the triangle count are what get compared.
bool GluTessellator::tessellate(const ContourSet& set, bool nonZero, Triangles& out) {
    State& s = *state_;
    out.indices.clear();
    out.vertices.clear();
    s.out = &out;
    s.failed = false;
    s.combined.clear();
    // Coordinates are resized and filled before any gluTessVertex call, because GLU keeps pointers
    // into this vector until the polygon ends.
    s.coords.resize(set.points.size() * 3);
    for (size_t i = 0; i < set.points.size(); ++i) {
        s.coords[3 * i] = set.points[i].x;
        s.coords[3 * i + 1] = set.points[i].y;
        s.coords[3 * i + 2] = 0;
    }
    gluTessProperty(s.tess, GLU_TESS_WINDING_RULE, nonZero ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    gluTessBeginPolygon(s.tess, &s);
    size_t offset = 0;
    for (int32_t size : set.sizes) {
        // Contours with fewer than 3 points are skipped, but `offset` still moves past their
        // points.
        if (size >= 3) {
            gluTessBeginContour(s.tess);
            for (int32_t i = 0; i < size; ++i)
                gluTessVertex(s.tess, &s.coords[3 * (offset + i)], &s.coords[3 * (offset + i)]);
            gluTessEndContour(s.tess);
        }
        offset += size;
    }
    gluTessEndPolygon(s.tess);
    // Fails on a GLU error, and also when no triangle was produced (e.g. an empty set).
    out.ok = !s.failed && !out.indices.empty();
    return out.ok;
}

} // namespace tyx::tess::bench
