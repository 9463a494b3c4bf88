// The committed sample demo's whole sound track, mixed offline the way the
// capture tool mixes it: a frame's triggers, then the frame's sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/Log.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "support/TempDir.h"

namespace tyx::demo {
namespace {

// Output frames per second; the loop below renders rate/60 frames per video frame.
constexpr int rate = Music::outputFrequency;

// Every sample of the mix stays below full scale: the song with all its
// hits never clips.
TEST(SampleDemoMix, PeaksBelowFullScale) {
    const std::filesystem::path file = std::filesystem::path(TYX_GOLDEN_DIR) / "sample.tyx";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    test::TempDir dir;
    core::Log::instance().open(dir.file("demo.log"));
    DemoConfig config;
    DemoPlayer player{&config};
    ASSERT_TRUE(player.startAudio(audio::OutputMode::Offline));
    const bool loaded = player.tryLoad(file.string());
    core::Log::instance().close();
    ASSERT_TRUE(loaded) << test::readFile(dir.file("demo.log"));
    Music& music = player.music();
    ASSERT_NE(music.musicStream, 0u) << "the sample demo has a song";
    ASSERT_FALSE(player.triggers.empty()) << "the sample demo has sample hits";
    audio::Audio& out = music.output();
    const uint64_t songFrames = out.length(music.musicStream) / audio::Audio::bytesPerFrame;
    music.startMusic();

    constexpr int fps = 60;
    std::vector<float> frame;
    float peak = 0;
    uint64_t clipped = 0, mixed = 0;
    // Block k ends at frame (k+1)*rate/fps counted from the start, so rounding never builds up
    // across blocks. The last block is cut to whatever is left of the song.
    for (long k = 0; mixed < songFrames; ++k) {
        const auto frames = size_t(std::min<uint64_t>(songFrames - mixed, uint64_t((k + 1) * rate / fps) - mixed));
        // Music time is in rows: frame k is k/60 seconds times rowsPerSecond. The triggers fire
        // for that time before the block sounds.
        music.time = double(k) / fps * music.rowsPerSecond;
        music.fireTriggers(player.triggers);
        // Two floats per frame, zeroed before each render.
        frame.assign(frames * 2, 0.0f);
        ASSERT_EQ(out.render(frame.data(), frames), frames);
        for (float v : frame) {
            peak = std::max(peak, std::fabs(v));
            // Any sample at or above full scale counts as clipped.
            clipped += std::fabs(v) >= 1.0f;
        }
        mixed += frames;
    }
    std::vector<audio::Cue> cues(player.triggers.size());
    const size_t count = out.copyCues(music.musicStream, cues);
    uint32_t fired = 0;
    for (size_t i = 0; i < std::min(count, cues.size()); ++i)
        fired += cues[i].firings;
    uint32_t inSong = 0;
    // A hit counts only if its row is not negative and its frame, row / rowsPerSecond * rate,
    // falls before the song's end.
    for (const SampleTrigger& trigger : player.triggers)
        inSong += trigger.row >= 0 && trigger.row / music.rowsPerSecond * rate < double(songFrames);
    EXPECT_GT(fired, 0u) << "no hit sounded";
    EXPECT_EQ(fired, inSong) << "every hit within the song sounds once";
    EXPECT_EQ(clipped, 0u);
    EXPECT_LT(peak, 1.0f);
    // 20·log10(peak) in dB, with the floor 1e-9 so that a silent mix prints −180 instead of the
    // log of zero.
    std::printf("sample demo: %.1f s, %u hits, peak %.2f dBFS\n", double(songFrames) / rate, fired,
                20 * std::log10(std::max(peak, 1e-9f)));
}

} // namespace
} // namespace tyx::demo
