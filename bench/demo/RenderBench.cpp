// Frames per second of the offline capture at 1280 x 720 (read back in turn
// and pipelined) and where a frame's CPU time goes: scene update, geometry,
// drawing calls, post effects. Needs an X display (scripts/with-display.sh).
// The demo is the generator's, with a fixed eight-second song; frames are
// taken at fixed times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "OfflineRenderer.h"
#include "demo/DemoPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double songSeconds = 8;
constexpr double fps = 30;

tyx::render::OfflineRenderer* renderer() {
    static std::unique_ptr<tyx::render::OfflineRenderer> made;
    static bool tried = false;
    if (tried) return made.get();
    tried = true;
    const std::string path = (std::filesystem::temp_directory_path() / "tyx_bench_demo.tyx").string();
    tyx::gen::DemoOptions options;
    options.songSeconds = songSeconds;
    if (!tyx::gen::buildDemo(tyx::demo::DemoPlayer::instance(), options) ||
        !tyx::demo::DemoPlayer::instance().save(path))
        return nullptr;
    tyx::render::OfflineRenderer::Settings settings;
    settings.dataRoot = TYX_DATA_ROOT;
    made = std::make_unique<tyx::render::OfflineRenderer>(settings);
    std::string error;
    if (!made->open(error) || !made->load(path, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        made.reset();
    }
    std::filesystem::remove(path);
    // Released before the GL driver's own exit handlers (registered when the
    // context was made) run; later handlers run first.
    std::atexit([] { made.reset(); });
    return made.get();
}

// Frame k of the run, cycling through the song.
double frameTime(int64_t k) { return double(k % int64_t(songSeconds * fps)) / fps; }

void BM_CaptureFrame1280x720(benchmark::State& state) {
    tyx::render::OfflineRenderer* r = renderer();
    if (!r) return state.SkipWithError("no GL context or demo (run under scripts/with-display.sh)");
    std::vector<uint8_t> rgba;
    int64_t k = 0;
    for (auto _ : state) {
        r->renderFrame(frameTime(k++), rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames in the capture's pipeline: frame k - 2 is read back while
// frame k - 1 is drawn, then frame k is sent.
void BM_CapturePipelined1280x720(benchmark::State& state) {
    tyx::render::OfflineRenderer* r = renderer();
    if (!r) return state.SkipWithError("no GL context or demo (run under scripts/with-display.sh)");
    std::vector<uint8_t> rgba(size_t(r->width()) * size_t(r->height()) * 4);
    int64_t k = 0;
    for (auto _ : state) {
        if (r->framesInFlight() == tyx::render::PixelReader::depth) r->takeFrame(rgba.data());
        r->drawFrame(frameTime(k++));
        r->queueReadBack();
        benchmark::DoNotOptimize(rgba.data());
    }
    while (r->framesInFlight() > 0)
        r->takeFrame(rgba.data());
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CapturePipelined1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame split into its parts, each finished on the GPU before the next:
// the scene update alone, the drawing with a warm path cache (update, draw
// calls, resolve), the same with every geometry rebuilt, the post effects
// and the read-back. Shares are of the warm frame; "geometry" is what a
// frame with every path rebuilt costs on top of it.
void BM_FrameShares(benchmark::State& state) {
    tyx::render::OfflineRenderer* r = renderer();
    if (!r) return state.SkipWithError("no GL context or demo (run under scripts/with-display.sh)");
    std::vector<uint8_t> rgba;
    double update = 0, draw = 0, cold = 0, post = 0, readBack = 0;
    int64_t k = 0;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    for (auto _ : state) {
        const double t = frameTime(k++);
        r->setTime(t);
        const auto t0 = Clock::now();
        r->updateScenes();
        const auto t1 = Clock::now();
        r->render();
        const auto t2 = Clock::now();
        r->postProcess();
        const auto t3 = Clock::now();
        r->readBack(rgba);
        const auto t4 = Clock::now();
        r->dropGeometry();
        r->setTime(t);
        const auto t5 = Clock::now();
        r->render();
        const auto t6 = Clock::now();
        update += seconds(t0, t1);
        draw += seconds(t1, t2);
        post += seconds(t2, t3);
        readBack += seconds(t3, t4);
        cold += seconds(t5, t6);
    }
    // The warm draw includes its own update.
    const double drawCalls = draw - update;
    const double geometry = cold - draw;
    const double frame = draw + post + readBack;
    state.counters["update_share"] = update / frame;
    state.counters["draw_share"] = drawCalls / frame;
    state.counters["post_share"] = post / frame;
    state.counters["readback_share"] = readBack / frame;
    state.counters["geometry_rebuild_vs_frame"] = geometry / frame;
    state.counters["frame_ms"] = 1000 * frame / double(state.iterations());
}
BENCHMARK(BM_FrameShares)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

} // namespace
