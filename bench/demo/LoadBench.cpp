// Loading a large demo file (tens of thousands of objects) against reading
// the same bytes from disk: the cost of the object stream over plain I/O,
// and the memory a load takes at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
void buildAndSave(int models, const std::string& path) {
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
    player.save(path);
}

// The demo is built and written by a child process: the objects it makes
// would otherwise stay in this process's object pool and hide the memory
// that the first load takes.
std::string writeLargeDemo(int models) {
    const std::string path = (std::filesystem::temp_directory_path() / "tyx-bench-large.tyx").string();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        buildAndSave(models, path);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        buildAndSave(models, path);
    return path;
}

const std::string& largeDemo() {
    static const std::string path = writeLargeDemo(3000);
    return path;
}

constexpr int bigModels = 10000;

const std::string& bigDemo() {
    static const std::string path = [] {
        const std::string written = writeLargeDemo(bigModels);
        const std::string moved = (std::filesystem::temp_directory_path() / "tyx-bench-10k.tyx").string();
        std::filesystem::rename(written, moved);
        return moved;
    }();
    return path;
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM"), 0 when unknown.
int64_t statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
    return 0;
}

// Starts a new peak of the resident set (Linux: "5" into clear_refs).
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

double secondsOf(const std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of this thread: on a shared machine it shows the load's own cost
// beside a wall time that waits for other processes.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The wall and CPU time (medians) of reading the file's bytes in one go, as
// fast as the stream library reads.
struct RawRead {
    double seconds = 0;
    double cpuSeconds = 0;
};

RawRead rawRead(const std::string& path, size_t size) {
    std::vector<double> runs, cpuRuns;
    std::string buffer(size, '\0');
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadSeconds();
        std::ifstream in(path, std::ios::binary);
        in.read(buffer.data(), std::streamsize(size));
        benchmark::DoNotOptimize(buffer.data());
        cpuRuns.push_back(threadSeconds() - startCpu);
        runs.push_back(secondsOf(start));
    }
    return {median(runs), median(cpuRuns)};
}

// The 10 000-model demo: load time (manual), throughput as a fraction of the
// raw read of the same bytes in wall time ("vs_raw_read") and in the thread's
// CPU time ("cpu_vs_raw_read", steadier on a busy machine), and the resident memory the
// first load of the process takes at its peak and keeps, over the file size
// ("peak_vs_file", "kept_vs_file"). Each load starts from a fresh player.
void loadBigDemo(benchmark::State& state) {
    const std::string& path = bigDemo();
    const size_t size = size_t(std::filesystem::file_size(path));
    const RawRead raw = rawRead(path, size);
    double peakRatio = 0, keptRatio = 0;
    bool measuredMemory = false, ok = true;
    std::vector<double> loads, loadsCpu;
    demo::DemoConfig config;
    for (auto _ : state) {
        malloc_trim(0);
        const int64_t before = statusBytes("VmRSS");
        const bool peakReset = resetPeak();
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadSeconds();
        {
            demo::DemoPlayer player(&config);
            ok = player.load(path) && ok;
            const double seconds = secondsOf(start);
            loadsCpu.push_back(threadSeconds() - startCpu);
            state.SetIterationTime(seconds);
            loads.push_back(seconds);
            if (!measuredMemory && peakReset) {
                measuredMemory = true;
                peakRatio = double(statusBytes("VmHWM") - before) / double(size);
                keptRatio = double(statusBytes("VmRSS") - before) / double(size);
            }
        }
    }
    if (!ok) state.SkipWithError("the demo did not load");
    const double load = median(loads), loadCpu = median(loadsCpu);
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    state.counters["file_MB"] = double(size) / 1e6;
    state.counters["raw_read_ms"] = raw.seconds * 1000;
    state.counters["raw_read_cpu_ms"] = raw.cpuSeconds * 1000;
    state.counters["load_ms"] = load * 1000;
    state.counters["load_cpu_ms"] = loadCpu * 1000;
    state.counters["vs_raw_read"] = load > 0 ? raw.seconds / load : 0;
    state.counters["cpu_vs_raw_read"] = loadCpu > 0 ? raw.cpuSeconds / loadCpu : 0;
    state.counters["peak_vs_file"] = peakRatio;
    state.counters["kept_vs_file"] = keptRatio;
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
BENCHMARK(loadBigDemo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
