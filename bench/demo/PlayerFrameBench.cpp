// The player's frame as the application runs it, without any read-back:
// device reset, render (scene into the multisample target and its resolve),
// post effects and composition into the window, buffer swap. The demo is the
// sample demo of the golden files; frames step through its lanes at a fixed
// stride so that every scene and effect takes its share. Needs an X display
// (scripts/with-display.sh).
//
// The counters give the median and the 90th percentile of the frame times
// (each frame ends with glFinish, so the driver's deferred work is inside
// the frame that caused it) at the multisample level of the argument, and
// the medians of its two parts: render (scene and resolve) and post (effects,
// composition, swap).
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/BlitEffect.h"
#include "demo/BlurEffect.h"
#include "demo/DemoPlayer.h"
#include "demo/RenderTargets.h"
#include "rend/Device.h"
#include "rend/Texture2DMultisample.h"

namespace {

using namespace tyx;
using Clock = std::chrono::steady_clock;

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool ready = false;
};

Window& window() {
    static Window w;
    static bool tried = false;
    if (tried) return w;
    tried = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return w;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    w.window = SDL_CreateWindow("tyx bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, demo::targets::width,
                                demo::targets::height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w.window) return w;
    w.context = SDL_GL_CreateContext(w.window);
    if (!w.context) return w;
    SDL_GL_MakeCurrent(w.window, w.context);
    SDL_GL_SetSwapInterval(0);
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    while (glGetError() != GL_NO_ERROR) {
    }
    w.ready = (glew == GLEW_OK || glew == GLEW_ERROR_NO_GLX_DISPLAY) && GLEW_VERSION_4_6;
    return w;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(i), values.end());
    return values[i];
}

// The span of music time the lanes cover.
void laneSpan(const demo::DemoPlayer& player, double& first, double& last) {
    first = 1e300;
    last = -1e300;
    for (const auto& lane : player.lanes)
        for (const demo::LaneEntry& entry : lane) {
            first = std::min(first, double(entry.start));
            last = std::max(last, double(entry.end));
        }
    if (first > last) first = last = 0;
}

// The player on a new device with the sample demo loaded, at the
// multisample level of the benchmark's first argument; false (the benchmark
// skipped with the reason) when that cannot be done.
bool startSampleDemo(benchmark::State& state, const Window& w, core::Ref<rend::Device>& device) {
    if (!w.ready) {
        state.SkipWithError("no GL 4.6 context (run under scripts/with-display.sh)");
        return false;
    }
    device = new rend::Device;
    if (!device->initiate()) {
        state.SkipWithError("the device did not initiate");
        return false;
    }
    device->setBackbufferSize(demo::targets::width, demo::targets::height);
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    player.dataRoot = TYX_DATA_ROOT;
    player.msaaSamples = int32_t(state.range(0));
    if (!player.initiate(device.get(), audio::OutputMode::Offline) || !player.load(TYX_SAMPLE_DEMO)) {
        player.terminate();
        state.SkipWithError("the sample demo did not load (data textures built by tyx_data?)");
        return false;
    }
    return true;
}

void playerFrame(benchmark::State& state) {
    Window& w = window();
    core::Ref<rend::Device> device;
    if (!startSampleDemo(state, w, device)) return;
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    double first = 0, last = 0;
    laneSpan(player, first, last);
    // 97 frames per pass over the lanes, a stride that is no divisor of the
    // scene lengths.
    const double stride = (last - first) / 97.0;
    // The frame's parts: the scene into its target and the resolve, then
    // the effects, the composition and the swap.
    std::vector<double> renders, posts;
    auto frame = [&](double time) {
        player.music().time = time;
        const auto start = Clock::now();
        device->resetDevice();
        player.render();
        glFinish();
        const auto rendered = Clock::now();
        player.postProcess();
        SDL_GL_SwapWindow(w.window);
        glFinish();
        renders.push_back(std::chrono::duration<double>(rendered - start).count());
        posts.push_back(std::chrono::duration<double>(Clock::now() - rendered).count());
    };
    // Warm: every scene's geometry and every program built once.
    for (int k = 0; k < 97; ++k)
        frame(first + stride * k);
    renders.clear();
    posts.clear();
    std::vector<double> times;
    int64_t k = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        frame(first + stride * double(k++ % 97));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["median_ms"] = 1000 * percentile(times, 0.5);
    state.counters["p90_ms"] = 1000 * percentile(times, 0.9);
    state.counters["render_ms"] = 1000 * percentile(renders, 0.5);
    state.counters["post_ms"] = 1000 * percentile(posts, 0.5);
    player.terminate();
    device->resetDevice();
    device->terminate();
}

// Milliseconds of CPU time the process has used, on all its threads (the
// software rasteriser's included).
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

// Milliseconds of fn's GPU work, finished before and after; `cpu` gets the
// CPU milliseconds the process spent on it, which other programs on a busy
// machine disturb far less than the wall time.
template <class F> double timed(F&& fn, std::vector<double>& cpu) {
    glFinish();
    const double cpuStart = processCpuMs();
    const auto start = Clock::now();
    fn();
    glFinish();
    cpu.push_back(processCpuMs() - cpuStart);
    return 1000 * std::chrono::duration<double>(Clock::now() - start).count();
}

// Each post pass alone on the frames of the sample demo, finished on the GPU
// before the next: the scene (render and resolve), the blur at the demo's
// settings (or 3 passes where the demo runs none) and at one pass, each
// custom effect, and the composition into the window, from the resolved
// scene and (blit_samples_*) from the scene's samples, which makes the
// resolve (resolve_*, part of scene_*) needless where no effect runs. Medians in
// milliseconds, of the wall time (*_ms) and of the process's CPU time on all
// its threads (*_cpu_ms: the software rasteriser's work, which a busy
// machine disturbs less). Arguments: the multisample level, and 1 for the default
// post effects (reduced glow, composition variants) or 0 for the
// full-resolution blur and the full composition program, for comparison in
// the same conditions.
void postPasses(benchmark::State& state) {
    Window& w = window();
    core::Ref<rend::Device> device;
    if (!startSampleDemo(state, w, device)) return;
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    double first = 0, last = 0;
    laneSpan(player, first, last);
    const double stride = (last - first) / 97.0;
    std::vector<double> scene, blur, blurOne, custom, blit, resolve, blitSamples;
    std::vector<double> sceneCpu, blurCpu, blurOneCpu, customCpu, blitCpu, resolveCpu, blitSamplesCpu;
    // The composition reading the scene's samples, as offline capture lets
    // it where no effect reads "vg_color".
    auto* samples =
        dynamic_cast<rend::Texture2DMultisample*>(rend::TextureManager::instance()->find("vg_color_multi"));
    player.resolveOnDemand = true;
    demo::BlurEffect& blurEffect = *player.blurEffect();
    demo::BlitEffect& blitEffect = *player.blitEffect();
    blurEffect.reduced = state.range(1) != 0;
    blitEffect.variants = state.range(1) != 0;
    int64_t k = 0;
    for (auto _ : state) {
        player.music().time = first + stride * double(k++ % 97);
        device->resetDevice();
        scene.push_back(timed([&] { player.render(); }, sceneCpu));
        resolve.push_back(timed([&] { player.resolveScene(); }, resolveCpu));
        scene.back() += resolve.back();
        sceneCpu.back() += resolveCpu.back();
        // Sets the effects' parameters from the channels.
        player.postProcess();
        if (player.selectedEffect() != demo::DemoPlayer::EffectSelection::Blur) blurEffect.setPasses(int32_t(3));
        blur.push_back(timed([&] { blurEffect.apply(*device); }, blurCpu));
        const int32_t passes = blurEffect.passes;
        blurEffect.setPasses(int32_t(1));
        blurOne.push_back(timed([&] { blurEffect.apply(*device); }, blurOneCpu));
        blurEffect.setPasses(passes);
        for (auto& effect : player.effects)
            custom.push_back(timed([&] { effect->apply(*device); }, customCpu));
        blitEffect.takeSceneSamples(nullptr);
        blit.push_back(timed([&] { blitEffect.apply(*device); }, blitCpu));
        blitEffect.takeSceneSamples(samples);
        blitSamples.push_back(timed([&] { blitEffect.apply(*device); }, blitSamplesCpu));
        blitEffect.takeSceneSamples(nullptr);
        SDL_GL_SwapWindow(w.window);
        state.SetIterationTime(1e-3 * (scene.back() + blur.back() + blit.back()));
    }
    state.counters["scene_ms"] = percentile(scene, 0.5);
    state.counters["blur_ms"] = percentile(blur, 0.5);
    state.counters["blur1_ms"] = percentile(blurOne, 0.5);
    state.counters["custom_ms"] = percentile(custom, 0.5);
    state.counters["blit_ms"] = percentile(blit, 0.5);
    state.counters["scene_cpu_ms"] = percentile(sceneCpu, 0.5);
    state.counters["blur_cpu_ms"] = percentile(blurCpu, 0.5);
    state.counters["custom_cpu_ms"] = percentile(customCpu, 0.5);
    state.counters["blit_cpu_ms"] = percentile(blitCpu, 0.5);
    // The resolve alone (in scene_*), and the composition reading the
    // samples instead of the resolved scene.
    state.counters["resolve_ms"] = percentile(resolve, 0.5);
    state.counters["resolve_cpu_ms"] = percentile(resolveCpu, 0.5);
    state.counters["blit_samples_ms"] = percentile(blitSamples, 0.5);
    state.counters["blit_samples_cpu_ms"] = percentile(blitSamplesCpu, 0.5);
    player.resolveOnDemand = false;
    player.terminate();
    device->resetDevice();
    device->terminate();
}

// The frames of the sample demo that run the blur, their post passes as
// offline capture runs them, finished on the GPU: second argument 0: the resolve,
// the blur with its enlargement into "fx_dest" and the composition from the
// resolved scene; 1 the blur and the composition reading the scene's samples
// (no resolve) and the composition reading the glow at half size (no
// enlargement); the first argument is the multisample level. Medians of the process's CPU time (*_cpu_ms) and the wall
// time (*_ms) of each part and of the whole (post_*).
void glowPasses(benchmark::State& state) {
    Window& w = window();
    core::Ref<rend::Device> device;
    if (!startSampleDemo(state, w, device)) return;
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    double first = 0, last = 0;
    laneSpan(player, first, last);
    // The times that run the blur, from 97 spread over the lanes.
    std::vector<double> times;
    for (int k = 0; k < 97; ++k) {
        player.music().time = first + (last - first) * k / 97.0;
        if (player.selectedEffect() == demo::DemoPlayer::EffectSelection::Blur) times.push_back(player.music().time);
    }
    if (times.empty()) {
        state.SkipWithError("the sample demo runs no blur");
        player.terminate();
        return;
    }
    const bool onDemand = state.range(1) != 0;
    player.resolveOnDemand = true;
    player.glowOnDemand = onDemand;
    demo::BlurEffect& blurEffect = *player.blurEffect();
    demo::BlitEffect& blitEffect = *player.blitEffect();
    auto* samples = dynamic_cast<rend::Texture2DMultisample*>(rend::TextureManager::instance()->find("vg_color_multi"));
    std::vector<double> resolve, blur, blit, post, resolveCpu, blurCpu, blitCpu, postCpu;
    int64_t k = 0;
    for (auto _ : state) {
        player.music().time = times[size_t(k++) % times.size()];
        device->resetDevice();
        player.render();
        // Sets the effects' parameters from the channels (and runs them once).
        player.postProcess();
        player.render();
        glFinish();
        double ms = timed(
            [&] {
                if (!onDemand) player.resolveScene();
            },
            resolveCpu);
        resolve.push_back(ms);
        blurEffect.enlargeOnDemand = onDemand;
        blurEffect.takeSceneSamples(onDemand ? samples : nullptr);
        ms += blur.emplace_back(timed([&] { blurEffect.apply(*device); }, blurCpu));
        blitEffect.takeSceneSamples(onDemand ? samples : nullptr);
        blitEffect.takeEffectImage(blurEffect.enlargePending() ? blurEffect.effectImage() : nullptr);
        ms += blit.emplace_back(timed([&] { blitEffect.apply(*device); }, blitCpu));
        post.push_back(ms);
        postCpu.push_back(resolveCpu.back() + blurCpu.back() + blitCpu.back());
        SDL_GL_SwapWindow(w.window);
        state.SetIterationTime(1e-3 * ms);
    }
    state.counters["resolve_cpu_ms"] = percentile(resolveCpu, 0.5);
    state.counters["blur_cpu_ms"] = percentile(blurCpu, 0.5);
    state.counters["blit_cpu_ms"] = percentile(blitCpu, 0.5);
    state.counters["post_cpu_ms"] = percentile(postCpu, 0.5);
    state.counters["post_ms"] = percentile(post, 0.5);
    player.resolveOnDemand = false;
    player.glowOnDemand = false;
    player.terminate();
    device->resetDevice();
    device->terminate();
}

// The parts of the glow at one blur frame of the sample demo, each run ten
// times over and finished on the GPU, as milliseconds of the process's CPU
// time per run (medians): the first pass and its vertical half from the
// scene's samples (box, first pass; samples_first_ms) and from the resolved
// scene (resolved_first_ms), each further half-size pass run one by one
// (half_pass_ms), two further passes joined to the first (joined_two_ms: the
// sample demo's three passes less one), the
// enlargement into "fx_dest" (enlarge_ms) and the composition (blit_ms). The
// argument is the multisample level.
void glowPassParts(benchmark::State& state) {
    Window& w = window();
    core::Ref<rend::Device> device;
    if (!startSampleDemo(state, w, device)) return;
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    double first = 0, last = 0;
    laneSpan(player, first, last);
    player.music().time = last;
    for (int k = 0; k < 97 && player.selectedEffect() != demo::DemoPlayer::EffectSelection::Blur; ++k)
        player.music().time = first + (last - first) * k / 97.0;
    auto* samples = dynamic_cast<rend::Texture2DMultisample*>(rend::TextureManager::instance()->find("vg_color_multi"));
    if (player.selectedEffect() != demo::DemoPlayer::EffectSelection::Blur || !samples) {
        state.SkipWithError("the sample demo runs no blur on a multisampled scene");
        player.terminate();
        return;
    }
    demo::BlurEffect& blur = *player.blurEffect();
    demo::BlitEffect& blit = *player.blitEffect();
    player.resolveOnDemand = true;
    player.glowOnDemand = true;
    // The effects' parameters from the channels; then the scene and its
    // resolve, which the runs below read.
    player.render();
    player.postProcess();
    player.render();
    player.resolveScene();
    constexpr int runs = 10;
    auto perRun = [&](auto&& fn, std::vector<double>& into) {
        std::vector<double> cpu;
        timed(
            [&] {
                for (int i = 0; i < runs; ++i)
                    fn();
            },
            cpu);
        into.push_back(cpu.back() / runs);
        return into.back();
    };
    std::vector<double> fromSamples, fromResolved, halfPass, joinedTwo, enlarge, composition;
    for (auto _ : state) {
        device->resetDevice();
        blur.enlargeOnDemand = true;
        blur.passes = 1;
        blur.takeSceneSamples(samples);
        const double one = perRun([&] { blur.apply(*device); }, fromSamples);
        // Three further passes one by one: six half-size passes.
        blur.passes = 4;
        blur.joinPasses = false;
        blur.takeSceneSamples(samples);
        std::vector<double> four;
        halfPass.push_back((perRun([&] { blur.apply(*device); }, four) - one) / 6);
        blur.joinPasses = true;
        // Two further passes joined to the first (the sample demo's three).
        blur.passes = 3;
        blur.takeSceneSamples(samples);
        std::vector<double> three;
        joinedTwo.push_back(perRun([&] { blur.apply(*device); }, three) - one);
        blur.passes = 1;
        blur.takeSceneSamples(nullptr);
        const double resolved = perRun([&] { blur.apply(*device); }, fromResolved);
        blur.enlargeOnDemand = false;
        std::vector<double> enlarged;
        enlarge.push_back(perRun([&] { blur.apply(*device); }, enlarged) - resolved);
        blit.takeSceneSamples(samples);
        blit.takeEffectImage(blur.effectImage());
        perRun([&] { blit.apply(*device); }, composition);
        SDL_GL_SwapWindow(w.window);
        state.SetIterationTime(1e-3 * (one + composition.back()));
    }
    state.counters["samples_first_ms"] = percentile(fromSamples, 0.5);
    state.counters["resolved_first_ms"] = percentile(fromResolved, 0.5);
    state.counters["half_pass_ms"] = percentile(halfPass, 0.5);
    state.counters["joined_two_ms"] = percentile(joinedTwo, 0.5);
    state.counters["enlarge_ms"] = percentile(enlarge, 0.5);
    state.counters["blit_ms"] = percentile(composition, 0.5);
    blit.takeSceneSamples(nullptr);
    blit.takeEffectImage(nullptr);
    player.resolveOnDemand = false;
    player.glowOnDemand = false;
    player.terminate();
    device->resetDevice();
    device->terminate();
}

} // namespace

BENCHMARK(glowPassParts)->Arg(4)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(glowPasses)->Args({4, 0})->Args({4, 1})->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(postPasses)
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(97)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: the multisample level (--msaa); 4 is the player's default.
BENCHMARK(playerFrame)->Arg(4)->Arg(1)->Arg(8)->Iterations(194)->UseManualTime()->Unit(benchmark::kMillisecond);
