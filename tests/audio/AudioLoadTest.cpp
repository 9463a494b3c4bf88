// The music clock on a machine whose every processor is busy. Each case takes
// ten seconds of real time and runs alone (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/Audio.h"
#include "audio/CpuLoad.h"

namespace tyx::audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = 44100;
constexpr double seconds = 10.0;

// Plays a long silent stream with every processor kept busy and reads its
// position the way the player does, once per 60 Hz frame, for `seconds`:
// returns the stream seconds played per real second.
double clockRateUnderLoad(Audio& audio) {
    std::vector<float> silence(size_t((seconds + 2) * rate) * 2, 0.0f);
    std::vector<uint8_t> wav;
    std::string error;
    EXPECT_TRUE(encodeAudio(silence, 2, rate, FileFormat::Wav, wav, error)) << error;
    const Handle stream = audio.createStream(wav);
    EXPECT_NE(stream, 0u);
    if (!stream) return 0.0;
    test::CpuLoad load;
    audio.play(stream, false);
    // Past the start, where a device is still filling its first buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    audio.update();
    const Clock::time_point begin = Clock::now();
    const uint64_t first = audio.position(stream);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        audio.update();
        const uint64_t now = audio.position(stream);
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        if (elapsed >= seconds) return audio.bytesToSeconds(stream, now - first) / elapsed;
    }
}

Audio& openThrough(Audio& audio, const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    EXPECT_TRUE(audio.init({OutputMode::Device, rate, 256}));
    EXPECT_TRUE(audio.start());
    return audio;
}

// Whether SDL's audio thread runs above the normal priority (a real-time
// policy or a raised niceness).
bool audioThreadRaised() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("SDLAudio", 0) != 0) continue;
        const auto thread = pid_t(std::stoi(entry.path().filename().string()));
        const int policy = sched_getscheduler(thread);
        if (policy == SCHED_FIFO || policy == SCHED_RR) return true;
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(thread));
        return errno == 0 && nice < 0;
    }
    return false;
}

// Without a sound device the output keeps time from the system's clock:
// busy processors do not slow it.
TEST(AudioUnderLoad, TheSilentOutputKeepsRealTime) {
    Audio audio;
    const double speed = clockRateUnderLoad(openThrough(audio, "no-such-driver"));
    ASSERT_FALSE(audio.hasDevice());
    EXPECT_NEAR(speed, 1.0, 0.02);
    std::printf("silent output: %.4f of real time\n", speed);
}

// SDL's dummy driver runs on SDL's audio thread, which busy threads of
// normal priority must not starve, and asks for buffers on its own loose
// schedule, which must not make the clock run fast.
TEST(AudioUnderLoad, TheDummyDeviceKeepsRealTime) {
    Audio audio;
    const double speed = clockRateUnderLoad(openThrough(audio, "dummy"));
    ASSERT_TRUE(audio.hasDevice());
    std::printf("dummy device: %.4f of real time\n", speed);
    if (!audioThreadRaised())
        GTEST_SKIP() << "this system grants the audio thread no higher priority, so busy threads can starve it";
    EXPECT_NEAR(speed, 1.0, 0.02);
}

} // namespace
} // namespace tyx::audio
