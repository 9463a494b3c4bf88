#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/Audio.h"
#include "audio/SynthFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"

namespace tyx::audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 44100;

std::vector<uint8_t> wavOf(const std::vector<float>& stereo) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(encodeAudio(stereo, 2, rate, FileFormat::Wav, file, error)) << error;
    return file;
}

class AudioTest : public testing::Test {
protected:
    void TearDown() override {
        audio.shutdown();
        core::Log::instance().close();
    }
    void openLog() { ASSERT_TRUE(core::Log::instance().open(dir.file("demo.log"))); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    bool initOffline() { return audio.init({OutputMode::Offline, rate, 256}); }
    // A device through one of SDL's drivers, chosen the way a user would:
    // through the environment of the process.
    bool initDevice(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        return audio.init({OutputMode::Device, rate, 256});
    }

    Audio audio;
    test::TempDir dir;
};

// Offline, a played stream renders exactly its decoded frames (16-bit WAV
// is exact to 1/32768) and the position counts them.
TEST_F(AudioTest, OfflineRenderingGivesTheStreamFrameForFrame) {
    ASSERT_TRUE(initOffline());
    std::vector<float> tone = test::sineTone(0.1, 1000.0, 2, rate);
    const Handle stream = audio.createStream(wavOf(tone));
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(audio.length(stream), tone.size() / 2 * Audio::bytesPerFrame);
    EXPECT_EQ(audio.isActive(stream), ChannelState::Stopped);
    ASSERT_TRUE(audio.play(stream, false));
    std::vector<float> out(1000 * 2);
    ASSERT_EQ(audio.render(out.data(), 1000), 1000u);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], tone[i], 1.0 / 32768) << i;
    EXPECT_EQ(audio.position(stream), 1000u * Audio::bytesPerFrame);
    EXPECT_DOUBLE_EQ(audio.bytesToSeconds(stream, audio.position(stream)), 1000.0 / rate);
    EXPECT_EQ(audio.isActive(stream), ChannelState::Playing);
}

TEST_F(AudioTest, AStreamThatEndsReportsStopped) {
    ASSERT_TRUE(initOffline());
    const Handle stream = audio.createStream(wavOf(test::sineTone(0.05, 440.0, 2, rate)));
    ASSERT_NE(stream, 0u);
    audio.play(stream, false);
    std::vector<float> out(4096 * 2);
    audio.render(out.data(), 4096);
    EXPECT_EQ(audio.isActive(stream), ChannelState::Stopped);
    EXPECT_EQ(audio.position(stream), audio.length(stream));
}

TEST_F(AudioTest, PositionsCanBeSetInBytes) {
    ASSERT_TRUE(initOffline());
    const Handle stream = audio.createStream(wavOf(test::sineTone(1.0, 440.0, 2, rate)));
    ASSERT_TRUE(audio.setPosition(stream, 4410 * Audio::bytesPerFrame + 3)); // rounded down to a frame
    EXPECT_EQ(audio.position(stream), 4410u * Audio::bytesPerFrame);
    EXPECT_DOUBLE_EQ(audio.bytesToSeconds(stream, audio.position(stream)), 0.1);
}

TEST_F(AudioTest, UndecodableDataGivesNoHandleAndALogLine) {
    openLog();
    ASSERT_TRUE(initOffline());
    const std::vector<uint8_t> junk(1000, 0x55);
    EXPECT_EQ(audio.createStream(junk), 0u);
    EXPECT_EQ(audio.loadSample(junk, 2), 0u);
    const std::string log = logText();
    EXPECT_NE(log.find("AUDIO: unable to decode stream: "), std::string::npos) << log;
    EXPECT_NE(log.find("AUDIO: unable to decode sample: "), std::string::npos) << log;
}

TEST_F(AudioTest, NothingWorksOutsideInitAndShutdown) {
    const std::vector<uint8_t> wav = wavOf(test::sineTone(0.05, 440.0, 2, rate));
    EXPECT_EQ(audio.createStream(wav), 0u);
    EXPECT_EQ(audio.loadSample(wav, 2), 0u);
    EXPECT_FALSE(audio.start());
    EXPECT_EQ(audio.frequency(), 0);
    const struct {
        const char* what;
        OutputSettings settings;
    } bad[] = {
        {"frequency 0", {OutputMode::Offline, 0, 256}},
        {"frequency above 192 kHz", {OutputMode::Offline, 400000, 256}},
        {"buffer of 0 frames", {OutputMode::Offline, rate, 0}},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(audio.init(c.settings)) << c.what;
    ASSERT_TRUE(initOffline());
    EXPECT_FALSE(initOffline()); // already initialised
    const Handle stream = audio.createStream(wav);
    ASSERT_NE(stream, 0u);
    audio.shutdown();
    EXPECT_EQ(audio.isActive(stream), ChannelState::Stopped);
    EXPECT_FALSE(audio.play(stream, false));
    ASSERT_TRUE(initOffline());              // may start again
    EXPECT_FALSE(audio.play(stream, false)); // old handles are gone
}

TEST_F(AudioTest, RenderIsOnlyForTheOfflineOutput) {
    ASSERT_TRUE(initDevice("dummy"));
    std::vector<float> out(64 * 2);
    EXPECT_EQ(audio.render(out.data(), 64), 0u);
}

// Samples hand out channels that play independently with their own
// attributes, offline so that the result is exact.
TEST_F(AudioTest, SampleChannelsPlayWithTheirAttributes) {
    ASSERT_TRUE(initOffline());
    std::vector<float> ones(2 * 100, 0.5f);
    const Handle sample = audio.loadSample(wavOf(ones), 2);
    ASSERT_NE(sample, 0u);
    const Handle channel = audio.sampleChannel(sample, false);
    ASSERT_NE(channel, 0u);
    audio.setAttribute(channel, Attribute::Volume, 0.5f);
    audio.setAttribute(channel, Attribute::Pan, -1.0f);
    audio.play(channel, true);
    std::vector<float> out(10 * 2);
    audio.render(out.data(), 10);
    EXPECT_NEAR(out[0], 0.25f, 1e-4);
    EXPECT_EQ(out[1], 0.0f);
    ASSERT_TRUE(audio.freeSample(sample));
    EXPECT_EQ(audio.isActive(channel), ChannelState::Stopped);
    EXPECT_FALSE(audio.freeSample(sample));
}

// Through a real (dummy) SDL device, playing runs on SDL's thread: the
// stream advances, its position never runs ahead of the time since it
// started, and a short stream ends by itself.
TEST_F(AudioTest, ADevicePlaysAStreamToItsEnd) {
    ASSERT_TRUE(initDevice("dummy"));
    ASSERT_TRUE(audio.hasDevice());
    ASSERT_TRUE(audio.start());
    const Handle stream = audio.createStream(wavOf(test::sineTone(0.3, 440.0, 2, rate)));
    ASSERT_NE(stream, 0u);
    const Clock::time_point begin = Clock::now();
    audio.play(stream, false);
    uint64_t last = 0;
    // Bounded wait: SDL's dummy driver paces its buffers in real time.
    while (audio.isActive(stream) == ChannelState::Playing && Clock::now() - begin < std::chrono::seconds(5)) {
        audio.update();
        const uint64_t position = audio.position(stream);
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        EXPECT_GE(position, last);
        // The dummy driver sleeps a whole number of milliseconds per 5.8 ms
        // buffer and so runs up to a fifth fast; allow that, not more.
        EXPECT_LE(audio.bytesToSeconds(stream, position), elapsed * 1.25 + 0.001);
        last = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(audio.isActive(stream), ChannelState::Stopped);
    EXPECT_EQ(audio.position(stream), audio.length(stream));
}

// A simulated device that asks for 256-frame buffers on time and plays
// each `latency` frames after asking: the estimate is the heard frame within
// 2 ms at any moment, including a late request that holds it back.
TEST(AudioClock, HeardFramesTakeTheOutputLatencyBack) {
    constexpr uint64_t buffer = 256;
    for (uint64_t latency : {uint64_t(0), buffer, buffer * 3 + 100}) {
        SCOPED_TRACE(latency);
        for (double t = 0.0; t < 0.5; t += 0.00137) {
            const auto asked = uint64_t(t * rate / buffer); // requests so far, on time
            const double elapsed = t - double(asked * buffer) / rate;
            const uint64_t estimate = Audio::heardAt(asked * buffer, buffer, latency, elapsed, rate);
            const double heard = std::max(0.0, t * rate - double(latency));
            EXPECT_NEAR(double(estimate), heard, rate * 0.002) << t;
        }
    }
    // A request late by a whole buffer: held at the end of the last one.
    EXPECT_EQ(Audio::heardAt(1024, buffer, 300, 2.0 * buffer / rate, rate), 1024 + buffer - 300);
}

// The device's latency is known and stated in the log when it opens.
TEST_F(AudioTest, TheDeviceStatesItsLatency) {
    openLog();
    ASSERT_TRUE(initDevice("dummy"));
    EXPECT_GT(audio.latencyFrames(), 0u);
    EXPECT_NE(logText().find("AUDIO: output latency "), std::string::npos);
}

// SDL's audio threads in this process, by thread id.
std::vector<pid_t> sdlAudioThreads() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) == 0) found.push_back(pid_t(std::stoi(entry.path().filename().string())));
    }
    return found;
}

// A caller pinned to one core (the render thread) opens the device: the
// audio thread SDL makes is not held to that core with it.
TEST_F(AudioTest, TheAudioThreadIsNotPinnedWithTheCaller) {
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "a single processor: nothing to tell apart";
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    const bool opened = initDevice("dummy");
    cpu_set_t after;
    pthread_getaffinity_np(pthread_self(), sizeof after, &after);
    pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    ASSERT_TRUE(opened && audio.hasDevice());
    EXPECT_TRUE(CPU_EQUAL(&after, &one)); // the caller keeps its pinning
    ASSERT_TRUE(audio.start());
    // The thread names itself once running: wait for it, bounded.
    std::vector<pid_t> threads = sdlAudioThreads();
    for (int i = 0; i < 200 && threads.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        threads = sdlAudioThreads();
    }
    ASSERT_FALSE(threads.empty());
    for (pid_t thread : threads) {
        cpu_set_t set;
        ASSERT_EQ(sched_getaffinity(thread, sizeof set, &set), 0);
        EXPECT_GE(CPU_COUNT(&set), 2) << "thread " << thread;
    }
}

// Without any usable device the output is silent, says so once in the log,
// and still keeps time: a stream plays through and ends.
TEST_F(AudioTest, WithoutADeviceTheOutputIsSilentButKeepsTime) {
    openLog();
    ASSERT_TRUE(initDevice("no-such-driver"));
    EXPECT_FALSE(audio.hasDevice());
    const std::string log = logText();
    EXPECT_EQ(log.find("AUDIO: no sound device ("), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    ASSERT_TRUE(audio.start());
    const Handle stream = audio.createStream(wavOf(test::sineTone(0.2, 440.0, 2, rate)));
    ASSERT_NE(stream, 0u);
    audio.play(stream, false);
    const Clock::time_point begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    audio.update();
    const double seconds = audio.bytesToSeconds(stream, audio.position(stream));
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_GT(seconds, 0.0);
    EXPECT_LE(seconds, elapsed + 0.001);
    while (audio.isActive(stream) == ChannelState::Playing && Clock::now() - begin < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(audio.isActive(stream), ChannelState::Stopped);
}

} // namespace
} // namespace tyx::audio
