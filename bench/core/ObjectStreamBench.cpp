// Reading a stream of many small object records through the factory: the
// shape of a demo file's load.
#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Envelope.h"

namespace {

using tyx::core::Factory;
using tyx::core::Ref;
using tyx::math::Envelope;
using tyx::math::EnvelopeKey;

// Builds `objects` envelopes of three keys each, at times 0, 1 and 2 with values i, i+1 and i+2
// (so envelope 2 holds 2, 3, 4), and writes them one after another through the factory into a
// single string.
std::string makeStream(int objects) {
    std::vector<Ref<Envelope>> envelopes;
    for (int i = 0; i < objects; ++i) {
        Ref<Envelope> e(Envelope::create());
        for (int k = 0; k < 3; ++k) {
            EnvelopeKey key;
            key.time = k;
            key.value = i + k;
            e->addKey(key);
        }
        envelopes.push_back(e);
    }
    std::ostringstream out;
    // beginWrite runs once, before the first record, not once per envelope.
    Factory::instance().beginWrite();
    for (const auto& e : envelopes) Factory::instance().writeToStream(out, e.get());
    return out.str();
}

void readObjectRecords(benchmark::State& state) {
    const int objects = int(state.range(0));
    const std::string bytes = makeStream(objects);
    std::vector<Ref<tyx::core::Object>> read;
    read.reserve(objects);
    for (auto _ : state) {
        std::istringstream in(bytes);
        // The linker is emptied before each pass so that one pass's records do not carry into the
        // next pass's link.
        Factory::instance().clearLinker();
        read.clear();
        for (int i = 0; i < objects; ++i) read.emplace_back(Factory::instance().readFromStream(in));
        // Linking runs after all records are read, inside the timed loop, so its cost is counted.
        Factory::instance().link();
    }
    state.SetItemsProcessed(state.iterations() * objects);
    // Bytes per iteration are the whole stream's size.
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(readObjectRecords)->Arg(100)->Arg(10000);
