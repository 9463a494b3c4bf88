// Tessellation throughput beside GLU's tessellator on the same contour sets,
// both fill rules. Each benchmark runs the whole workload (every glyph, or
// the one shape) per iteration. Counters:
//   allocs_per_call  heap allocations per tessellate call once warm (ours)
//   area_ratio       our covered area / GLU's covered area
//   triangles        triangles per workload
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "ContourSets.h"
#include "tess/Tessellator.h"

namespace {

// Incremented by every global new below; deletes are not counted.
size_t allocationCount = 0;

} // namespace

// Counting allocator for the whole benchmark program.
void* operator new(size_t size) {
    ++allocationCount;
    // A zero-size request asks malloc for 1 byte instead of 0.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++allocationCount;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace tyx::tess;
using namespace tyx::tess::bench;

// Buffers reused across calls, so once they reach their largest size the tessellator can run
// without allocating.
struct Output {
    std::vector<int32_t> indices, indexCount, vertexCount;
    std::vector<tyx::math::Vec2> vertices;
};

// Area and triangle count are gathered only when `triangles` is given, so the timed calls skip the
// copy into Triangles and the area sums. Shapes that fail to tessellate are skipped.
double runOurs(Tessellator& t, const Workload& w, bool nonZero, Output& out, size_t* triangles = nullptr) {
    double area = 0;
    size_t count = 0;
    for (const ContourSet& s : w.shapes) {
        if (!t.tessellate(s.points, s.sizes, s.weights, nonZero, out.indices, out.indexCount, out.vertices,
                          out.vertexCount))
            continue;
        if (triangles) {
            Triangles tri{true, out.indices, out.vertices};
            area += tri.area();
            count += out.indices.size() / 3;
        }
    }
    if (triangles) *triangles = count;
    return area;
}

// Same as runOurs for GLU, reusing `out` for every shape.
double runGlu(GluTessellator& glu, const Workload& w, bool nonZero, Triangles& out, size_t* triangles = nullptr) {
    double area = 0;
    size_t count = 0;
    for (const ContourSet& s : w.shapes) {
        if (!glu.tessellate(s, nonZero, out)) continue;
        if (triangles) {
            area += out.area();
            count += out.indices.size() / 3;
        }
    }
    if (triangles) *triangles = count;
    return area;
}

// Measures our area, then GLU's area, then warms up, all before `before` is read, so only the
// timed calls are counted. allocs_per_call divides by iterations times shapes (e.g. 95 for the
// glyphs). area_ratio is 0 when GLU covered nothing.
void benchOurs(benchmark::State& state, const Workload* w, bool nonZero) {
    Tessellator t;
    Output out;
    GluTessellator glu;
    Triangles gluOut;
    size_t triangles = 0, gluTriangles = 0;
    const double area = runOurs(t, *w, nonZero, out, &triangles);
    const double gluArea = runGlu(glu, *w, nonZero, gluOut, &gluTriangles);
    runOurs(t, *w, nonZero, out); // warm: pools and output vectors at their largest
    const size_t before = allocationCount;
    for (auto _ : state)
        runOurs(t, *w, nonZero, out);
    const double calls = double(state.iterations()) * w->shapes.size();
    state.counters["allocs_per_call"] = double(allocationCount - before) / calls;
    state.counters["area_ratio"] = gluArea > 0 ? area / gluArea : 0;
    state.counters["triangles"] = double(triangles);
}

// One untimed pass gives the triangle count; the timed loop then only tessellates.
void benchGlu(benchmark::State& state, const Workload* w, bool nonZero) {
    GluTessellator glu;
    Triangles out;
    size_t triangles = 0;
    runGlu(glu, *w, nonZero, out, &triangles);
    for (auto _ : state)
        runGlu(glu, *w, nonZero, out);
    state.counters["triangles"] = double(triangles);
}

const std::vector<Workload>& workloads() {
    // Built once on the first call; the glyph set reads the font at that point.
    static const std::vector<Workload> all = {
        glyphs(),
        concentricCircles(200, 64),
        squareGrid(100),
        starPolygon(10000, 3),
        randomPolygon(100, 1),
        randomPolygon(1000, 2),
    };
    return all;
}

// Runs during static initialisation and registers 6 workloads × 2 rules × 2 tessellators = 24
// benchmarks, named like "tyx/glyphs/evenodd". `&w` stays valid because the static vector is never
// changed.
const bool registered = [] {
    for (const Workload& w : workloads()) {
        for (bool nonZero : {false, true}) {
            const std::string rule = nonZero ? "nonzero" : "evenodd";
            benchmark::RegisterBenchmark(("tyx/" + w.name + "/" + rule).c_str(), benchOurs, &w, nonZero)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("glu/" + w.name + "/" + rule).c_str(), benchGlu, &w, nonZero)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
