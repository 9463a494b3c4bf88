// Loading a large demo file (tens of thousands of objects) against reading
// the same bytes from disk: the cost of the object stream over plain I/O.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Controller.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace {

using namespace tyx;

// `models` models of a few objects each (node, path, paint, controllers with
// envelopes) in groups of 50.
std::string writeLargeDemo(int models) {
    demo::DemoConfig config;
    demo::DemoPlayer player(&config);
    demo::DemoBuilder builder(player);
    auto root = demo::make::group("root");
    core::Ref<svg::Group> group;
    for (int i = 0; i < models; ++i) {
        if (i % 50 == 0) {
            group = demo::make::group("group");
            root->appendChild(group);
        }
        const float x = float(i % 100) * 12, y = float(i / 100) * 8;
        auto model = demo::make::model("m", demo::make::rectangle(x, y, 10, 6), demo::make::solid({1, 0.5f, 0, 1}));
        model->addController(demo::make::translate(
            demo::make::envelope({demo::make::key(0, 0), demo::make::key(32, 10)}), demo::make::constant(0)));
        group->appendChild(model);
    }
    builder.addScene("large", root);
    builder.addLaneEntry(0, "large", 0, 1000);
    const std::string path = (std::filesystem::temp_directory_path() / "tyx-bench-large.tyx").string();
    player.save(path);
    return path;
}

const std::string& largeDemo() {
    static const std::string path = writeLargeDemo(3000);
    return path;
}

void readBytes(benchmark::State& state) {
    const std::string& path = largeDemo();
    const auto size = std::filesystem::file_size(path);
    std::string buffer(size, '\0');
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        in.read(buffer.data(), std::streamsize(size));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}

void loadDemo(benchmark::State& state) {
    const std::string& path = largeDemo();
    demo::DemoConfig config;
    demo::DemoPlayer player(&config);
    bool ok = true;
    for (auto _ : state) ok = player.load(path) && ok;
    if (!ok) state.SkipWithError("the demo did not load");
    state.SetBytesProcessed(int64_t(state.iterations() * std::filesystem::file_size(path)));
    state.counters["objects"] = 3000 * 8;
}

} // namespace

BENCHMARK(readBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(loadDemo)->Unit(benchmark::kMillisecond);
