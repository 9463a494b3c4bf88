// Path geometry on the processor: flattening a long curve and building its
// stroke outline, solid and dashed, as a cache miss does before tessellating.
// Items are flattened points; bytes are outline points (8 bytes each).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Ref.h"
#include "math/Random.h"
#include "vg/Path.h"

namespace {

using namespace tyx;

// A chain of `curves` random cubics over the 1280 x 720 surface, with a
// fixed seed so that every run measures the same shape.
core::Ref<vg::Path> longCurve(int curves) {
    uint32_t seed = 11;
    auto coordinate = [&](float half) { return float(half + math::nextRandom(seed) * half); };
    std::vector<uint8_t> commands{vg::Path::MoveTo};
    std::vector<float> values{coordinate(640), coordinate(360)};
    for (int i = 0; i < curves; ++i) {
        commands.push_back(vg::Path::CubicTo);
        for (int k = 0; k < 3; ++k) {
            values.push_back(coordinate(640));
            values.push_back(coordinate(360));
        }
    }
    core::Ref<vg::Path> path(new vg::Path());
    path->setData(commands, values);
    path->setStrokeWidth(6);
    path->setJoinStyle(vg::JoinStyle::Round);
    path->setCapStyle(vg::CapStyle::Round);
    return path;
}

void setDashes(vg::Path& path) {
    core::Ref<vg::DashPattern> dashes(new vg::DashPattern());
    const float lengths[] = {12, 6, 2, 6};
    dashes->setDashLengths(lengths);
    path.setDashPattern(dashes.get());
}

void flatten(benchmark::State& state) {
    auto path = longCurve(int(state.range(0)));
    size_t points = 0;
    for (auto _ : state) {
        path->markDirty();
        path->flattenAtScale(1, 0.1f);
        points += path->points().size();
    }
    state.SetItemsProcessed(int64_t(points));
}
BENCHMARK(flatten)->Arg(64)->Arg(1024);

void flattenAndStroke(benchmark::State& state, bool dashed) {
    auto path = longCurve(int(state.range(0)));
    if (dashed) setDashes(*path);
    std::vector<math::Vec2> outline;
    std::vector<int32_t> sizes;
    size_t points = 0, outlinePoints = 0;
    for (auto _ : state) {
        path->markDirty();
        path->flattenAtScale(1, 0.1f);
        outline.clear();
        sizes.clear();
        path->setStrokeOutput({&outline, &sizes});
        path->buildStroke();
        path->setStrokeOutput({});
        points += path->points().size();
        outlinePoints += outline.size();
    }
    state.SetItemsProcessed(int64_t(points));
    state.SetBytesProcessed(int64_t(outlinePoints * sizeof(math::Vec2)));
}
BENCHMARK_CAPTURE(flattenAndStroke, solid, false)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(flattenAndStroke, dashed, true)->Arg(64)->Arg(1024);

// The stroke alone, on points flattened once: the builders' own cost.
void strokeOnly(benchmark::State& state, bool dashed) {
    auto path = longCurve(int(state.range(0)));
    if (dashed) setDashes(*path);
    path->flattenAtScale(1, 0.1f);
    std::vector<math::Vec2> outline;
    std::vector<int32_t> sizes;
    for (auto _ : state) {
        outline.clear();
        sizes.clear();
        path->setStrokeOutput({&outline, &sizes});
        path->buildStroke();
        path->setStrokeOutput({});
        benchmark::DoNotOptimize(outline.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(path->points().size()));
}
BENCHMARK_CAPTURE(strokeOnly, solid, false)->Arg(1024);
BENCHMARK_CAPTURE(strokeOnly, dashed, true)->Arg(1024);

} // namespace
