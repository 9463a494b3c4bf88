// Per-draw cost of the state cache: the drawing context sets blend, depth-
// stencil and rasterizer state before every path it fills, mostly unchanged.
// Measures the comparison rules alone (no GL), for a stream of requests in
// which a given share actually changes something.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/Random.h"
#include "rend/RenderState.h"

namespace {

using namespace tyx::rend;

struct Request {
    BlendState blend;
    DepthStencilState depthStencil;
    RasterizerState rasterizer;
};

// Requests drawn from a small pool of realistic states (opaque fill, alpha
// blend, stencil-then-cover passes); `changePercent` of them differ from the
// one before.
std::vector<Request> makeRequests(int changePercent) {
    BlendState alpha;
    alpha.enabled = true;
    alpha.srcColor = BlendFactor::One;
    alpha.dstColor = BlendFactor::OneMinusSrcAlpha;
    DepthStencilState stencilWrite;
    stencilWrite.stencilTest = true;
    stencilWrite.depthPass = StencilOp::Invert;
    stencilWrite.stencilMask = 0x01;
    DepthStencilState stencilCover = stencilWrite;
    stencilCover.stencilFunc = CompareFunc::NotEqual;
    stencilCover.depthPass = StencilOp::Zero;
    BlendState noColour;
    noColour.writeRed = noColour.writeGreen = noColour.writeBlue = noColour.writeAlpha = false;
    const Request pool[] = {{BlendState{}, DepthStencilState{}, RasterizerState{}},
                            {alpha, DepthStencilState{}, RasterizerState{}},
                            {noColour, stencilWrite, RasterizerState{}},
                            {alpha, stencilCover, RasterizerState{}}};
    std::vector<Request> requests;
    uint32_t seed = 1234;
    size_t current = 0;
    for (int i = 0; i < 4096; ++i) {
        double r = (tyx::math::nextRandom(seed) + 1.0) * 50.0; // 0..100
        if (r < changePercent) current = (current + 1) % std::size(pool);
        requests.push_back(pool[current]);
    }
    return requests;
}

void setStates(benchmark::State& state) {
    std::vector<Request> requests = makeRequests(int(state.range(0)));
    RenderStateCache cache;
    StateCommandList out;
    size_t i = 0;
    size_t calls = 0;
    for (auto _ : state) {
        const Request& r = requests[i++ & (requests.size() - 1)];
        out.clear();
        cache.setBlendState(r.blend, out);
        cache.setDepthStencilState(r.depthStencil, out);
        cache.setRasterizerState(r.rasterizer, out);
        calls += out.size();
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["calls/draw"] = benchmark::Counter(double(calls) / double(state.iterations()));
}
BENCHMARK(setStates)->Arg(0)->Arg(10)->Arg(50)->Arg(100);

} // namespace
