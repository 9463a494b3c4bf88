// Envelope evaluation: every animated value of a frame is one evaluate call.
// At 1 024 keys it should cost little more than at 2 (the key is found by
// bisection, not by walking the list).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "core/Ref.h"
#include "math/Envelope.h"
#include "math/Random.h"

namespace {

using namespace tyx::math;

tyx::core::Ref<Envelope> makeEnvelope(int keys, KeyShape shape) {
    tyx::core::Ref<Envelope> e(Envelope::create());
    uint32_t seed = 7;
    for (int i = 0; i < keys; ++i) {
        EnvelopeKey k;
        k.time = i * 4.0;
        k.value = nextRandom(seed) * 100;
        k.shape = shape;
        k.param[0] = 0.5;
        k.param[1] = 0.25;
        k.param[2] = 1.0;
        k.param[3] = 0.5;
        e->addKey(k);
    }
    e->setPostBehavior(EnvelopeBehavior::Repeat);
    return e;
}

void evaluateEnvelope(benchmark::State& state, KeyShape shape) {
    const int keys = int(state.range(0));
    auto e = makeEnvelope(keys, shape);
    double time = 0;
    const double step = keys * 4.0 / 997.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e->evaluate(time));
        time += step;
    }
    state.SetItemsProcessed(state.iterations());
}

// Loading an envelope of n keys from its stream: linear in n for keys in
// time order (the 10^6 case well under a second).
void loadEnvelope(benchmark::State& state) {
    const int keys = int(state.range(0));
    std::ostringstream out;
    makeEnvelope(keys, KeyShape::Linear)->writeToStream(out);
    const std::string bytes = out.str();
    for (auto _ : state) {
        std::istringstream in(bytes);
        tyx::core::Ref<Envelope> e(new Envelope);
        benchmark::DoNotOptimize(e->readFromStream(in));
    }
    state.SetComplexityN(keys);
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(loadEnvelope)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity();

// The same with the key records of the stream in a seeded random order: one
// sort, O(n log n).
void loadShuffledEnvelope(benchmark::State& state) {
    const int keys = int(state.range(0));
    std::ostringstream out;
    makeEnvelope(keys, KeyShape::Linear)->writeToStream(out);
    std::string bytes = out.str();
    constexpr size_t head = 30, record = 88;
    std::vector<size_t> order(static_cast<size_t>(keys));
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    std::string shuffled = bytes.substr(0, head);
    for (size_t i : order)
        shuffled += bytes.substr(head + i * record, record);
    for (auto _ : state) {
        std::istringstream in(shuffled);
        tyx::core::Ref<Envelope> e(new Envelope);
        benchmark::DoNotOptimize(e->readFromStream(in));
    }
    state.SetComplexityN(keys);
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(loadShuffledEnvelope)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace

BENCHMARK_CAPTURE(evaluateEnvelope, linear, KeyShape::Linear)->Arg(2)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(evaluateEnvelope, tcb, KeyShape::Tcb)->Arg(2)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(evaluateEnvelope, hermite, KeyShape::Hermite)->Arg(2)->Arg(8)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(evaluateEnvelope, bezier, KeyShape::Bezier)->Arg(2)->Arg(8)->Arg(64)->Arg(1024);
