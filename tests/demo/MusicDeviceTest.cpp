#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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

// The stereo floats SDL's disk driver wrote to `path`.
std::vector<float> diskSamples(const std::string& path) {
    const std::string bytes = test::readFile(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The first frame of the left channel at or above `level` in magnitude, from
// `from` on; the frame count when there is none.
size_t firstFrameFrom(const std::vector<float>& samples, size_t from, float level) {
    size_t frame = from;
    while (frame * 2 < samples.size() && std::fabs(samples[frame * 2]) < level)
        ++frame;
    return frame;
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

    const std::vector<float> samples = diskSamples(output);
    ASSERT_GT(samples.size(), size_t(rate) * 2);
    const size_t songStart = firstFrameFrom(samples, 0, 0.01f);
    const size_t onset = firstFrameFrom(samples, songStart, 0.5f);
    ASSERT_LT(onset * 2, samples.size()) << "the sample was never heard";
    onsetError = double(onset - songStart) / rate - 1.0;
    EXPECT_GE(onsetError, -0.0005) << "the sample sounded before its row";
    EXPECT_LE(onsetError, 0.010) << "the sample sounded " << onsetError * 1000 << " ms after its row";
    std::printf("sample onset %.2f ms after its row\n", onsetError * 1000);
}

// Sixteen hits through SDL's disk driver at 10, 24 and 60 program frames a
// second: every trigger fires once and each sounds, in the file, within
// 1 ms of its row's time after the song's first frame. The rows lie 78 ms
// apart at 480 beats a minute, so several pass within one program frame.
TEST(MusicDeviceTest, EveryHitSoundsOnItsRowAtAnyFrameRate) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::vector<float> song(size_t(rate * 1.4) * 2, 0.05f);
    const std::vector<float> hit(size_t(rate * 0.005) * 2, 0.8f);
    for (double fps : {10.0, 24.0, 60.0}) {
        SCOPED_TRACE(fps);
        test::TempDir dir;
        const std::string output = dir.file("out.raw");
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        std::vector<SampleTrigger> triggers(16);
        double rowsPerSecond = 0;
        {
            Music music;
            ASSERT_TRUE(music.startAudio());
            ASSERT_TRUE(music.output().hasDevice()) << "SDL's disk driver is missing";
            SongSettings settings;
            settings.beatsPerMinute = 480;
            music.songData = wavOf(song);
            ASSERT_TRUE(music.openSong(settings));
            rowsPerSecond = music.rowsPerSecond;
            core::Ref<DemoSample> sample(new DemoSample);
            sample->data = wavOf(hit);
            const core::Ref<DemoSample> samples[] = {sample};
            ASSERT_TRUE(music.loadSamples(samples));
            for (int i = 0; i < 16; ++i) {
                triggers[size_t(i)].sample = sample;
                triggers[size_t(i)].row = 3 + 5 * i;
            }
            music.startMusic();
            const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
            const Clock::time_point begin = Clock::now();
            Clock::time_point next = begin;
            while (!music.musicEnded() && Clock::now() - begin < std::chrono::seconds(10)) {
                music.fireTriggers(triggers);
                music.update();
                music.updateTime();
                next += frame;
                std::this_thread::sleep_until(next);
            }
            ASSERT_TRUE(music.musicEnded());
            music.fireTriggers(triggers);
            std::vector<audio::Cue> cues(16);
            ASSERT_EQ(music.output().copyCues(music.musicStream, cues), 16u);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(cues[size_t(i)].firings, 1u) << "hit " << i;
            music.stopAudio();
        }
        const std::vector<float> samples = diskSamples(output);
        const size_t songStart = firstFrameFrom(samples, 0, 0.01f);
        ASSERT_LT(songStart * 2, samples.size()) << "the song was never heard";
        std::vector<size_t> onsets;
        for (size_t i = songStart; i * 2 < samples.size(); ++i)
            if (samples[i * 2] >= 0.5f && (i == 0 || samples[i * 2 - 2] < 0.5f)) onsets.push_back(i - songStart);
        ASSERT_EQ(onsets.size(), 16u);
        double worst = 0;
        for (int i = 0; i < 16; ++i) {
            const double error = double(onsets[size_t(i)]) / rate - triggers[size_t(i)].row / rowsPerSecond;
            EXPECT_NEAR(error, 0.0, 0.001) << "hit " << i;
            worst = std::max(worst, std::fabs(error));
        }
        std::printf("%g frames a second: onsets within %.3f ms of their rows\n", fps, worst * 1000);
    }
}

} // namespace
} // namespace tyx::demo
