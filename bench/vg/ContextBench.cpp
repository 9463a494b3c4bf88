// The drawing context on the GPU: a scene of models redrawn frame after frame
// (processor time and heap allocations per frame once warm) and the cost of a
// path cache miss (flatten, stroke, tessellate, upload) for typical shapes.
// Needs a display; run through scripts/with-display.sh. Without an OpenGL
// 4.6 context every benchmark is skipped with a message.

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "math/Random.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/RenderBuffer.h"
#include "svg/Model.h"
#include "svg/repeaters/RadialClone.h"
#include "vg/Context.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace {

// Every heap allocation of the program is counted.
uint64_t allocationCount = 0;

} // namespace

// GCC cannot see that these pairs match once operator new is replaced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace tyx;

// The GL context, device, 4-sample 1280 x 720 target and drawing context
// shared by the benchmarks; made on first use.
struct Gpu {
    bool ready = false;
    std::string problem;
    core::Ref<rend::Device> device;
    core::Ref<rend::Framebuffer> target;
    core::Ref<vg::Context> context;

    static Gpu& instance() {
        static Gpu gpu;
        return gpu;
    }

private:
    Gpu() { ready = make(); }

    bool make() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("no display: ") + SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_Window* window = SDL_CreateWindow("tyx vg bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return fail(std::string("no window: ") + SDL_GetError());
        SDL_GLContext gl = SDL_GL_CreateContext(window);
        if (!gl) return fail(std::string("no OpenGL 4.6 core context: ") + SDL_GetError());
        glewExperimental = GL_TRUE;
        const GLenum glew = glewInit();
        while (glGetError() != GL_NO_ERROR) {
        }
        if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || !GLEW_VERSION_4_6)
            return fail("the context is not OpenGL 4.6");
        device = new rend::Device;
        if (!device->initiate()) return fail("the device did not initiate");
        core::Ref<rend::Texture> color(rend::MultiSampleRenderBuffer::create(4, rend::pixel_format::RGBA8));
        core::Ref<rend::Texture> depth(rend::MultiSampleRenderBuffer::create(4, rend::pixel_format::Depth24Stencil8));
        if (!color || !depth) return fail("no multisampled render buffers");
        target = new rend::Framebuffer("vg_bench_target");
        target->setAttachment(rend::AttachmentPoint::Color0, color.get());
        target->setAttachment(rend::AttachmentPoint::DepthStencil, depth.get());
        if (!target->initiate()) return fail("the target is incomplete");
        device->setFramebuffer(target.get());
        context = new vg::Context;
        if (!context->initiate(device.get())) return fail("the drawing context did not initiate");
        return true;
    }
    bool fail(std::string why) {
        problem = "skipped: " + why + " (run under scripts/with-display.sh)";
        return false;
    }
};

bool haveGpu(benchmark::State& state) {
    Gpu& gpu = Gpu::instance();
    if (!gpu.ready) state.SkipWithError(gpu.problem.c_str());
    return gpu.ready;
}

core::Ref<vg::Path> pathOf(const std::vector<uint8_t>& commands, const std::vector<float>& values) {
    core::Ref<vg::Path> path(new vg::Path);
    path->setData(commands, values);
    return path;
}

// Shapes of a typical demo, about 100 units across, centred on the origin.
core::Ref<vg::Path> rectangle() {
    using P = vg::Path;
    return pathOf({P::MoveTo, P::LineTo, P::LineTo, P::LineTo, P::ClosePath}, {-50, -30, 50, -30, 50, 30, -50, 30});
}

core::Ref<vg::Path> circle() {
    using P = vg::Path;
    const float r = 50, k = 0.5522847f * r;
    return pathOf({P::MoveTo, P::CubicTo, P::CubicTo, P::CubicTo, P::CubicTo, P::ClosePath},
                  {r, 0, r, k, k, r, 0, r, -k, r, -r, k, -r, 0, -r, -k, -k, -r, 0, -r, k, -r, r, -k, r, 0});
}

core::Ref<vg::Path> star() {
    std::vector<uint8_t> commands;
    std::vector<float> values;
    for (int i = 0; i < 10; ++i) {
        const float a = float(i) * 3.14159265f / 5.0f, r = (i % 2) ? 20.0f : 50.0f;
        commands.push_back(i == 0 ? vg::Path::MoveTo : vg::Path::LineTo);
        values.insert(values.end(), {r * std::cos(a), r * std::sin(a)});
    }
    commands.push_back(vg::Path::ClosePath);
    return pathOf(commands, values);
}

core::Ref<vg::Path> wave() {
    using P = vg::Path;
    return pathOf({P::MoveTo, P::CubicTo, P::CubicTo}, {-50, 0, -30, -60, -10, 60, 0, 0, 10, -60, 30, 60, 50, 0});
}

core::Ref<vg::Paint> solidPaint(float r, float g, float b, float a) {
    core::Ref<vg::Paint> p(new vg::Paint);
    p->setColor({r, g, b, a});
    return p;
}

// `count` models of the four shapes on a grid, every third one stroked, some
// with a gradient fill, all sharing a few paints (as a demo's models do).
std::vector<core::Ref<svg::Model>> makeScene(int count) {
    core::Ref<vg::ColorRamp> ramp(new vg::ColorRamp);
    ramp->setStops({{{1, 0.2f, 0.1f, 1}, 0}, {{0.1f, 0.3f, 1, 1}, 1}});
    core::Ref<vg::Paint> gradient(new vg::Paint);
    gradient->setPaintType(1);
    gradient->setColorRamp(ramp);
    gradient->setStart({-50, 0});
    gradient->setEnd({50, 0});
    const core::Ref<vg::Paint> fills[] = {solidPaint(0.9f, 0.3f, 0.2f, 1), solidPaint(0.2f, 0.8f, 0.4f, 0.7f),
                                          gradient};
    const core::Ref<vg::Paint> stroke = solidPaint(1, 1, 1, 1);
    std::vector<core::Ref<svg::Model>> models;
    uint32_t seed = 7;
    for (int i = 0; i < count; ++i) {
        core::Ref<svg::Model> m(new svg::Model);
        switch (i % 4) {
        case 0: m->setPath(rectangle()); break;
        case 1: m->setPath(circle()); break;
        case 2: m->setPath(star()); break;
        default: m->setPath(wave()); break;
        }
        if (i % 4 != 3) m->fillPaint = fills[i % 3];
        if (i % 3 == 0 || i % 4 == 3) m->strokePaint = stroke;
        m->strokeWidth = 4;
        m->joinStyle = vg::JoinStyle(i % 3);
        m->capStyle = vg::CapStyle(i % 3);
        const float scale = 0.3f + 0.2f * float(math::nextRandom(seed) + 1.0);
        m->transform().worldMatrix = math::Mat3::translation(float(i % 64) * 20 + 10, float(i / 64 % 36) * 20 + 10) *
                                     math::Mat3::rotation(float(i) * 0.1f) * math::Mat3::scaling(scale, scale);
        m->transform().fillPaintWorldMatrix = m->transform().worldMatrix;
        m->transform().strokePaintWorldMatrix = m->transform().worldMatrix;
        models.push_back(m);
    }
    return models;
}

void drawFrame(vg::Context& ctx, const std::vector<core::Ref<svg::Model>>& models) {
    ctx.beginFrame();
    for (const auto& m : models)
        m->draw(ctx, math::Mat3::identity(), m->transform());
    ctx.endFrame();
}

// A warm scene redrawn: geometry is built in the first frames, after which a
// frame only binds and draws. The GPU is waited for outside the timing.
// Every third model has a gradient fill, so the program changes about twice
// per such model: allocations counted per frame come from there (the
// device's lookup of the automatic matrix uniforms by name on each switch).
void BM_SceneFrame(benchmark::State& state) {
    if (!haveGpu(state)) return;
    vg::Context& ctx = *Gpu::instance().context;
    ctx.resetCaches();
    const auto models = makeScene(int(state.range(0)));
    for (int warm = 0; warm < 3; ++warm)
        drawFrame(ctx, models);
    glFinish();
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = allocationCount;
        drawFrame(ctx, models);
        allocations += allocationCount - before;
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["models"] = double(models.size());
    ctx.resetCaches();
}
BENCHMARK(BM_SceneFrame)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A radial clone of 1000 copies of one model, drawn frame after frame: the
// placements are built once, each frame only composes matrices and draws.
void BM_RadialCloneFrame(benchmark::State& state) {
    if (!haveGpu(state)) return;
    vg::Context& ctx = *Gpu::instance().context;
    ctx.resetCaches();
    core::Ref<svg::Model> star(makeScene(3)[2]);
    star->transform().localMatrix = math::Mat3::scaling(0.2f, 0.2f);
    core::Ref<svg::RadialClone> radial(new svg::RadialClone);
    radial->count = uint64_t(state.range(0));
    radial->radius = 300;
    radial->sources = {star};
    radial->computeBounds();
    radial->transform().worldMatrix = math::Mat3::translation(640, 360);
    auto frame = [&] {
        ctx.beginFrame();
        radial->draw(ctx, math::Mat3::identity(), radial->transform());
        ctx.endFrame();
    };
    for (int warm = 0; warm < 3; ++warm)
        frame();
    glFinish();
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = allocationCount;
        frame();
        allocations += allocationCount - before;
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["copies"] = double(radial->instances.size());
    ctx.resetCaches();
}
BENCHMARK(BM_RadialCloneFrame)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One cache miss: the path changed and its entry is gone, so the geometry is
// flattened (and stroked), tessellated and uploaded into new buffers.
void cacheMiss(benchmark::State& state, core::Ref<vg::Path> path, vg::cache::GeometryKind kind, float scale) {
    if (!haveGpu(state)) return;
    vg::Context& ctx = *Gpu::instance().context;
    path->setStrokeWidth(6);
    path->setJoinStyle(vg::JoinStyle::Round);
    path->setCapStyle(vg::CapStyle::Round);
    path->setCacheMode(vg::CacheMode::MultiScale);
    uint64_t indices = 0;
    for (auto _ : state) {
        ctx.evictPath(path.get());
        path->markDirty();
        vg::cache::PathGeometry* g = ctx.pathCache().getGeometryAtScale(*path, kind, scale);
        indices += g ? g->indexCount : 0;
    }
    glFinish();
    state.counters["triangles"] = double(indices) / 3.0 / double(state.iterations());
    ctx.evictPath(path.get());
}

void BM_CacheMiss_RectangleFill(benchmark::State& s) { cacheMiss(s, rectangle(), vg::cache::GeometryKind::Fill, 2); }
void BM_CacheMiss_CircleFill(benchmark::State& s) { cacheMiss(s, circle(), vg::cache::GeometryKind::Fill, 4); }
void BM_CacheMiss_StarStroke(benchmark::State& s) { cacheMiss(s, star(), vg::cache::GeometryKind::Stroke, 2); }
void BM_CacheMiss_WaveStroke(benchmark::State& s) { cacheMiss(s, wave(), vg::cache::GeometryKind::Stroke, 4); }
void BM_CacheMiss_DashedCircleStroke(benchmark::State& s) {
    core::Ref<vg::Path> path = circle();
    core::Ref<vg::DashPattern> dash(new vg::DashPattern);
    const float lengths[] = {12, 6};
    dash->setDashLengths(lengths);
    path->setDashPattern(dash.get());
    cacheMiss(s, path, vg::cache::GeometryKind::Stroke, 4);
}
BENCHMARK(BM_CacheMiss_RectangleFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheMiss_CircleFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheMiss_StarStroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheMiss_WaveStroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheMiss_DashedCircleStroke)->Unit(benchmark::kMicrosecond);

} // namespace
