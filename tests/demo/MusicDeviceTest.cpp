#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/SynthFixtures.h"
#include "demo/Music.h"
#include "support/TempDir.h"

namespace tyx::demo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rate = Music::outputFrequency;

std::vector<uint8_t> wavOf(const std::vector<float>& stereo) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(audio::encodeAudio(stereo, 2, rate, audio::FileFormat::Wav, file, error)) << error;
    return file;
}

// The whole chain through SDL's disk driver, which writes what the mixer
// gives to a raw file of stereo floats while pacing itself in real time: a
// frame loop like the player's fires a sample at row 16 of a quiet song, and
// in the file the sample starts within 10 ms of that row's time after the
// song's first frame.
TEST(MusicDeviceTest, ATriggeredSampleSoundsAtItsRow) {
    test::TempDir dir;
    const std::string output = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    const int32_t row = 16; // 1 s at 120 bpm and 8 rows per beat
    // A song of constant low level, so that its first frame shows in the
    // file, and a loud sample.
    std::vector<float> song(size_t(rate * 1.6) * 2, 0.05f);
    std::vector<float> hit(size_t(rate * 0.05) * 2, 0.8f);

    double onsetError = 0;
    {
        Music music;
        ASSERT_TRUE(music.startAudio());
        ASSERT_TRUE(music.output().hasDevice()) << "SDL's disk driver is missing";
        SongSettings settings;
        music.songData = wavOf(song);
        ASSERT_TRUE(music.openSong(settings));
        core::Ref<DemoSample> sample(new DemoSample);
        sample->data = wavOf(hit);
        const core::Ref<DemoSample> samples[] = {sample};
        ASSERT_TRUE(music.loadSamples(samples));
        SampleTrigger triggers[1];
        triggers[0].sample = sample;
        triggers[0].row = row;

        music.startMusic();
        // The player's frame: triggers, update, time; ~1 ms frames. Bounded
        // by time in case the driver stalls.
        const Clock::time_point begin = Clock::now();
        while (!music.musicEnded() && Clock::now() - begin < std::chrono::seconds(10)) {
            music.fireTriggers(triggers);
            music.update();
            music.updateTime();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(music.musicEnded());
        music.stopAudio(); // closes the device, so the file is complete
    }

    const std::string bytes = test::readFile(output);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    ASSERT_GT(samples.size(), size_t(rate) * 2);
    size_t songStart = 0, onset = 0;
    while (songStart * 2 < samples.size() && std::fabs(samples[songStart * 2]) < 0.01f)
        ++songStart;
    onset = songStart;
    while (onset * 2 < samples.size() && samples[onset * 2] < 0.5f)
        ++onset;
    ASSERT_LT(onset * 2, samples.size()) << "the sample was never heard";
    onsetError = double(onset - songStart) / rate - 1.0;
    EXPECT_GE(onsetError, -0.0005) << "the sample sounded before its row";
    EXPECT_LE(onsetError, 0.010) << "the sample sounded " << onsetError * 1000 << " ms after its row";
    std::printf("sample onset %.2f ms after its row\n", onsetError * 1000);
}

} // namespace
} // namespace tyx::demo
