#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <time.h>

#include "audio/Codec.h"
#include "audio/Mixer.h"

namespace tyx::audio {
namespace {

constexpr double songSeconds = 180.0;

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Three minutes of something music-like for the coders: a bass line, a chord
// pulsing at 120 bpm, and noise hats, from a fixed seed.
std::vector<float> synthesiseSong(int frequency) {
    const auto frames = size_t(songSeconds * frequency);
    std::vector<float> samples(frames * 2);
    std::mt19937 random(20240501u);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const double twoPi = 2.0 * std::numbers::pi;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / frequency;
        const double beat = std::fmod(t * 2.0, 1.0); // 120 bpm
        const double bassHz = 55.0 * (int(t / 2.0) % 2 ? 1.5 : 1.0);
        const double bass = 0.3 * std::sin(twoPi * bassHz * t);
        const double chord = 0.15 * std::exp(-4.0 * beat) *
                             (std::sin(twoPi * 440.0 * t) + std::sin(twoPi * 554.4 * t) + std::sin(twoPi * 659.3 * t));
        const double hat = std::fmod(t * 8.0, 1.0) < 0.05 ? 0.1 * noise(random) : 0.0;
        samples[i * 2] = float(bass + chord + hat);
        samples[i * 2 + 1] = float(bass + 0.8 * chord + hat);
    }
    return samples;
}

// Encoded once per format, on first use.
const std::vector<uint8_t>& encodedSong(FileFormat format) {
    static std::map<FileFormat, std::vector<uint8_t>> files;
    auto it = files.find(format);
    if (it != files.end()) return it->second;
    const int frequency = format == FileFormat::OggOpus ? 48000 : 44100;
    std::vector<uint8_t> file;
    std::string error;
    encodeAudio(synthesiseSong(frequency), 2, frequency, format, file, error);
    return files[format] = std::move(file);
}

// Decoding a whole 3-minute song to 44.1 kHz stereo floats, as a stream is
// made. "ratio" is the decoding time over the song's duration: 0.01 means
// a second of music decodes in 10 ms.
void BM_DecodeSong(benchmark::State& state) {
    const auto format = FileFormat(state.range(0));
    const std::vector<uint8_t>& file = encodedSong(format);
    if (file.empty()) {
        state.SkipWithError("this libsndfile cannot write the format");
        return;
    }
    double seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const double cpuBegin = threadCpuSeconds();
        Pcm pcm;
        std::string error;
        if (!decodeAudio(file, 44100, pcm, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(pcm.samples.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        cpuSeconds += threadCpuSeconds() - cpuBegin;
    }
    state.SetLabel(fileFormatName(format));
    state.counters["ratio"] = seconds / double(state.iterations()) / songSeconds;
    // The same on processor time, steadier on a shared machine.
    state.counters["cpu_ratio"] = cpuSeconds / double(state.iterations()) / songSeconds;
    state.counters["file_MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_DecodeSong)
    ->DenseRange(int(FileFormat::Wav), int(FileFormat::Mp3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One 256-frame device buffer with a playing song and `voices` sample
// playbacks: the work done on the audio thread every 5.8 ms.
void BM_MixBuffer(benchmark::State& state) {
    auto song = std::make_shared<Pcm>();
    song->frequency = 44100;
    song->samples.assign(size_t(44100 * 10) * 2, 0.1f);
    Mixer mixer(44100);
    std::vector<Handle> voices{mixer.addStream(song)};
    const Handle sample = mixer.addSample(song, uint32_t(state.range(0)));
    for (int64_t i = 0; i < state.range(0); ++i)
        voices.push_back(mixer.sampleChannel(sample, true));
    for (Handle voice : voices)
        mixer.play(voice, true);
    std::vector<float> out(256 * 2);
    for (auto _ : state) {
        mixer.mix(out.data(), 256);
        if (mixer.state(voices[0], mixer.mixedFrames()) != ChannelState::Playing) {
            state.PauseTiming();
            for (Handle voice : voices)
                mixer.play(voice, true);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = double(voices.size());
}
BENCHMARK(BM_MixBuffer)->Arg(0)->Arg(8)->Arg(32);

} // namespace
} // namespace tyx::audio
