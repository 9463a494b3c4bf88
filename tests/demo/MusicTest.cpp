#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>

#include "audio/SynthFixtures.h"
#include "core/Log.h"
#include "demo/Music.h"
#include "support/TempDir.h"

namespace tyx::demo {
namespace {

using audio::ChannelState;
using audio::FileFormat;
constexpr int rate = Music::outputFrequency;

std::vector<uint8_t> toneFile(double seconds, FileFormat format = FileFormat::Wav, float amplitude = 0.5f) {
    return test::encodedTone(format, seconds, 2, 440.0, amplitude);
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    test::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A Music on the offline output: nothing plays unless the test renders it,
// so every position and state is exact.
class MusicTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(core::Log::instance().open(dir.file("demo.log")));
        ASSERT_TRUE(music.startAudio(audio::OutputMode::Offline));
    }
    void TearDown() override { core::Log::instance().close(); }

    std::string logText() { return test::readFile(dir.file("demo.log")); }
    void render(size_t frames) {
        std::vector<float> out(frames * 2);
        ASSERT_EQ(music.output().render(out.data(), frames), frames);
    }
    // Opens `bytes` as a song file named `name` in the temporary folder.
    bool openSongFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        settings.songPath = dir.file(name);
        writeBytes(settings.songPath, bytes);
        return music.openSong(settings);
    }
    core::Ref<DemoSample> loadedSample(double seconds) {
        core::Ref<DemoSample> sample(new DemoSample);
        sample->data = toneFile(seconds);
        const core::Ref<DemoSample> list[] = {sample};
        EXPECT_TRUE(music.loadSamples(list));
        return sample;
    }

    test::TempDir dir;
    Music music;
    SongSettings settings;
};

TEST_F(MusicTest, TempoGivesRowsPerSecondAndTheTriggerWindow) {
    const struct {
        const char* what;
        int32_t beatsPerMinute, rowsPerBeat;
        double rowsPerSecond, window;
    } cases[] = {
        {"the defaults: 16 rows a second, 2/15 row in 1/120 s", 120, 8, 16.0, 0.13333333333333333},
        {"140 bpm, 4 rows", 140, 4, 140.0 * 4.0 / 60.0, 140.0 * 4.0 / 60.0 / 120.0},
        {"no tempo stops the clock", 0, 8, 0.0, 0.0},
        {"a product past 32 bits does not wrap", 2000000000, 4, 8e9 / 60.0, 8e9 / 60.0 / 120.0},
    };
    for (const auto& c : cases) {
        music.notStarted = false;
        music.setTempo(c.beatsPerMinute, c.rowsPerBeat);
        EXPECT_DOUBLE_EQ(music.rowsPerSecond, c.rowsPerSecond) << c.what;
        EXPECT_NEAR(music.triggerWindow, c.window, 1e-12 * std::max(1.0, c.window)) << c.what;
        EXPECT_TRUE(music.notStarted) << c.what;
    }
}

// Without a playable song the tools take the tempo straight from the
// configuration, whose values come from the file.
TEST(SongSettings, RowsPerSecondOfFileValuesDoesNotOverflow) {
    constexpr int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
    const struct {
        const char* what;
        int32_t beatsPerMinute, rowsPerBeat;
        double rowsPerSecond;
    } cases[] = {
        {"the defaults", 120, 8, 16.0},
        {"both at their largest", most, most, double(most) * double(most) / 60.0},
        {"both at their smallest", least, least, double(least) * double(least) / 60.0},
        {"a negative tempo cannot play", least, most, double(least) * double(most) / 60.0},
    };
    for (const auto& c : cases) {
        const SongSettings song{"", "", c.beatsPerMinute, 4, c.rowsPerBeat};
        EXPECT_DOUBLE_EQ(song.rowsPerSecond(), c.rowsPerSecond) << c.what;
    }
}

// Song data from the demo file keeps the configuration's tempo and leaves
// the configuration alone, even when its path names another tempo.
TEST_F(MusicTest, SongDataFromTheDemoFileUsesTheConfiguredTempo) {
    music.songData = toneFile(0.5);
    settings = {"songs/bpm_140.ogg", "Title", 90, 3, 4};
    ASSERT_TRUE(music.openSong(settings));
    EXPECT_NE(music.musicStream, 0u);
    EXPECT_TRUE(music.notStarted);
    EXPECT_DOUBLE_EQ(music.rowsPerSecond, 6.0);
    EXPECT_EQ(settings.songPath, "songs/bpm_140.ogg");
    EXPECT_EQ(settings.beatsPerMinute, 90);
    EXPECT_EQ(music.output().isActive(music.musicStream), ChannelState::Stopped); // made, not started
}

// The song file's name carries the tempo: the cases of the tempo rules.
TEST_F(MusicTest, TempoTokensInTheSongPath) {
    const struct {
        const char* what;
        const char* name;
        int32_t beatsPerMinute, beats, rowsPerBeat;
        bool updated; // whether the settings take the path, numbers and title
    } cases[] = {
        {"all three tokens", "x_bpm_140_beats_3_rows_4.wav", 140, 3, 4, true},
        {"bpm alone keeps beats and rows", "song_bpm_90.wav", 90, 5, 6, true},
        {"rows without bpm is ignored", "song_rows_4.wav", 100, 5, 6, false},
        {"leading blanks and a sign are read", "bpm_ +75_rows_-2.wav", 75, 5, -2, true},
        {"digits end at the first other character", "bpm_128beats_7x.wav", 128, 7, 6, true},
    };
    for (const auto& c : cases) {
        Music fresh;
        ASSERT_TRUE(fresh.startAudio(audio::OutputMode::Offline));
        settings = {"", "", 100, 5, 6};
        settings.songPath = dir.file(c.name);
        writeBytes(settings.songPath, toneFile(0.2));
        ASSERT_TRUE(fresh.openSong(settings)) << c.what;
        EXPECT_EQ(settings.beatsPerMinute, c.beatsPerMinute) << c.what;
        EXPECT_EQ(settings.beats, c.beats) << c.what;
        EXPECT_EQ(settings.rowsPerBeat, c.rowsPerBeat) << c.what;
        EXPECT_DOUBLE_EQ(fresh.rowsPerSecond, double(c.beatsPerMinute) * c.rowsPerBeat / 60.0) << c.what;
        EXPECT_EQ(!settings.songTitle.empty(), c.updated) << c.what;
    }
}

TEST_F(MusicTest, TitleComesFromTheFileNameUnlessOneIsSet) {
    const struct {
        const char* what;
        const char* folder;
        const char* path; // relative to the temporary folder
        const char* title;
        const char* expected;
    } cases[] = {
        {"folder, backslash, track.ogg", "songs_bpm_125", "songs_bpm_125\\track.ogg", "", "track"},
        {"slash works as well", "songs_bpm_125", "songs_bpm_125/track.ogg", "", "track"},
        {"only the last dot is cut", "x", "x/bpm_130.mix.v2.ogg", "", "bpm_130.mix.v2"},
        {"a set title is kept", "songs_bpm_125", "songs_bpm_125/track.ogg", "Given", "Given"},
    };
    for (const auto& c : cases) {
        Music fresh;
        ASSERT_TRUE(fresh.startAudio(audio::OutputMode::Offline));
        std::filesystem::create_directories(dir.path() / c.folder);
        std::string onDisk = c.path;
        std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
        writeBytes(dir.file(onDisk), toneFile(0.2, FileFormat::OggVorbis));
        settings = {};
        settings.songPath = dir.file(c.path);
        settings.songTitle = c.title;
        ASSERT_TRUE(fresh.openSong(settings)) << c.what;
        EXPECT_EQ(settings.songTitle, c.expected) << c.what;
        EXPECT_EQ(settings.songPath, dir.file(c.path)) << c.what;
    }
}

// A token followed by no number, or by one out of range, fails the song
// with a log line instead of escaping as an exception; nothing is left
// playing and the settings stay as they were.
TEST_F(MusicTest, ABadTempoTokenFailsTheSong) {
    const char* names[] = {"bpm_fast.wav", "bpm_99999999999.wav", "bpm_120_rows_.wav", "bpm_-.wav"};
    for (const char* name : names) {
        settings = {"", "", 100, 5, 6};
        music.songData.clear();
        EXPECT_FALSE(openSongFile(name, toneFile(0.1))) << name;
        EXPECT_EQ(music.musicStream, 0u) << name;
        EXPECT_EQ(settings.beatsPerMinute, 100) << name;
        EXPECT_EQ(settings.rowsPerBeat, 6) << name;
        EXPECT_EQ(settings.songTitle, "") << name;
        EXPECT_NE(logText().find("ERROR! Invalid tempo in song path \"" + dir.file(name) + "\""), std::string::npos)
            << name;
    }
}

TEST_F(MusicTest, SongFileErrorsAreLoggedAndLeaveTheSettings) {
    settings = {dir.file("missing.ogg"), "T", 100, 5, 6};
    EXPECT_FALSE(music.openSong(settings));
    EXPECT_NE(logText().find("ERROR! Unable to open song \"" + dir.file("missing.ogg") + "\""), std::string::npos);
    EXPECT_EQ(settings.songPath, dir.file("missing.ogg"));
    EXPECT_EQ(settings.beatsPerMinute, 100);
    EXPECT_TRUE(music.songData.empty());

    // A folder opens but cannot be read.
    EXPECT_FALSE(music.loadSongFile(dir.path().string()));
    EXPECT_NE(logText().find("ERROR! Unable to read song data \"" + dir.path().string() + "\""), std::string::npos);
    EXPECT_TRUE(music.songData.empty());

    const std::vector<uint8_t> bytes = toneFile(0.1);
    writeBytes(dir.file("song.wav"), bytes);
    ASSERT_TRUE(music.loadSongFile(dir.file("song.wav")));
    EXPECT_EQ(music.songData, bytes);
    EXPECT_NE(logText().find("SUCCESS! Loaded song data from \"" + dir.file("song.wav") + "\""), std::string::npos);
}

// Data the decoder refuses, from the demo file or a song file, resets the
// settings to no song at the default tempo.
TEST_F(MusicTest, UndecodableSongDataFallsBackToTheDefaults) {
    std::vector<uint8_t> cut = toneFile(0.5);
    cut.resize(cut.size() / 2);
    const struct {
        const char* what;
        std::vector<uint8_t> data;
        bool fromFile;
    } cases[] = {
        {"junk in the demo file", std::vector<uint8_t>(500, 0x5a), false},
        {"a cut WAV in the demo file", cut, false},
        {"junk in a song file", std::vector<uint8_t>(500, 0x5a), true},
    };
    for (const auto& c : cases) {
        settings = {dir.file("bpm_150.wav"), "Title", 150, 3, 4};
        music.songData.clear();
        if (c.fromFile)
            writeBytes(settings.songPath, c.data);
        else
            music.songData = c.data;
        EXPECT_FALSE(music.openSong(settings)) << c.what;
        EXPECT_EQ(music.musicStream, 0u) << c.what;
        EXPECT_EQ(settings.songPath, "") << c.what;
        EXPECT_EQ(settings.songTitle, "") << c.what;
        EXPECT_EQ(settings.beatsPerMinute, 120) << c.what;
        EXPECT_EQ(settings.beats, 4) << c.what;
        EXPECT_EQ(settings.rowsPerBeat, 8) << c.what;
    }
}

// Start-up opens the song twice: the second stream replaces the first and,
// the data now being in memory, keeps the tempo the first took from the path.
TEST_F(MusicTest, OpeningTheSongAgainReplacesTheStream) {
    ASSERT_TRUE(openSongFile("bpm_140_rows_4.wav", toneFile(0.5)));
    const audio::Handle first = music.musicStream;
    ASSERT_TRUE(music.openSong(settings));
    EXPECT_NE(music.musicStream, first);
    EXPECT_EQ(music.output().isActive(first), ChannelState::Stopped);
    EXPECT_FALSE(music.output().play(first, false)); // freed
    EXPECT_DOUBLE_EQ(music.rowsPerSecond, 140.0 * 4.0 / 60.0);
}

TEST_F(MusicTest, TimeFollowsWhatIsPlayedInRows) {
    music.songData = toneFile(2.0);
    ASSERT_TRUE(music.openSong(settings));
    music.time = 5.0;
    music.startMusic();
    EXPECT_FALSE(music.notStarted);
    render(rate / 2);
    music.update();
    music.updateTime();
    EXPECT_DOUBLE_EQ(music.time, 8.0); // half a second at 16 rows a second
    music.stopMusic();
    EXPECT_EQ(music.time, 0.0);
    EXPECT_EQ(music.rowsPerSecond, 0.0);
    EXPECT_TRUE(music.notStarted);
    music.time = 3.0;
    music.updateTime(); // no stream: the time stays
    EXPECT_EQ(music.time, 3.0);
}

TEST_F(MusicTest, OnlyAStoppedStreamEndsTheMusic) {
    EXPECT_TRUE(music.musicEnded()); // no stream
    music.songData = toneFile(0.1);
    ASSERT_TRUE(music.openSong(settings));
    music.startMusic();
    EXPECT_FALSE(music.musicEnded());
    music.output().pause(music.musicStream);
    render(rate);
    EXPECT_FALSE(music.musicEnded()); // paused is not ended
    music.output().play(music.musicStream, false);
    render(rate);
    EXPECT_TRUE(music.musicEnded()); // played to its end
}

// Silence of `seconds` as a song at 120 / 8 (16 rows a second), playing.
void openSilentSong(Music& music, double seconds) {
    std::vector<float> silence(size_t(seconds * rate) * 2, 0.0f);
    std::string error;
    ASSERT_TRUE(audio::encodeAudio(silence, 2, rate, FileFormat::Wav, music.songData, error)) << error;
    SongSettings song;
    ASSERT_TRUE(music.openSong(song));
    music.startMusic();
}

// A short hit: a constant level, so its first frame in the mix is plain.
core::Ref<DemoSample> hitSample(Music& music, size_t frames, float level = 0.5f) {
    core::Ref<DemoSample> sample(new DemoSample);
    std::vector<float> pcm(frames * 2, level);
    std::string error;
    EXPECT_TRUE(audio::encodeAudio(pcm, 2, rate, FileFormat::Wav, sample->data, error)) << error;
    const core::Ref<DemoSample> samples[] = {sample};
    EXPECT_TRUE(music.loadSamples(samples));
    return sample;
}

// Runs a player-style frame loop at `fps` over the whole song: triggers,
// one frame of sound, the time. Returns the left channel of the mix.
std::vector<float> playFrames(Music& music, std::span<SampleTrigger> triggers, double fps, double seconds) {
    std::vector<float> left;
    std::vector<float> out;
    double due = 0.0;
    for (int frame = 0; due < seconds * rate; ++frame) {
        music.fireTriggers(triggers);
        // Frame lengths as a real frame loop has them: not whole samples.
        const double next = (frame + 1) * rate / fps;
        const auto frames = size_t(std::llround(next) - std::llround(due));
        due = next;
        out.assign(frames * 2, 0.0f);
        music.output().render(out.data(), frames);
        for (size_t i = 0; i < frames; ++i)
            left.push_back(out[i * 2]);
        music.update();
        music.updateTime();
    }
    return left;
}

// Frames at which the mix rises from silence.
std::vector<size_t> onsets(const std::vector<float>& left) {
    std::vector<size_t> found;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] > 0.1f && (i == 0 || left[i - 1] <= 0.1f)) found.push_back(i);
    return found;
}

// Sixteen hits on odd rows, none on a frame boundary at any of the rates:
// at every rate each fires once and sounds from its row's own frame.
TEST_F(MusicTest, EveryTriggerFiresOnceOnItsRowAtAnyFrameRate) {
    for (double fps : {10.0, 24.0, 60.0}) {
        SCOPED_TRACE(fps);
        Music local;
        ASSERT_TRUE(local.startAudio(audio::OutputMode::Offline));
        openSilentSong(local, 6.0);
        core::Ref<DemoSample> hit = hitSample(local, 441); // 10 ms
        std::vector<SampleTrigger> triggers(16);
        for (int i = 0; i < 16; ++i) {
            triggers[i].sample = hit;
            triggers[i].row = 3 + i * 5; // 5 rows = 312.5 ms apart
        }
        const std::vector<float> left = playFrames(local, triggers, fps, 6.0);
        const std::vector<size_t> found = onsets(left);
        ASSERT_EQ(found.size(), 16u);
        std::vector<audio::Cue> cues(16);
        ASSERT_EQ(local.output().copyCues(local.musicStream, cues), 16u);
        for (int i = 0; i < 16; ++i) {
            const double rowFrame = triggers[i].row / 16.0 * rate;
            EXPECT_NEAR(double(found[i]), rowFrame, rate / 1000.0) << "hit " << i;
            EXPECT_EQ(cues[i].firings, 1u) << "hit " << i;
            EXPECT_NE(triggers[i].channel, 0u);
        }
    }
}

// A trigger whose row passes within one frame fires even when no frame's
// time lies near it, and not before the music has started.
TEST_F(MusicTest, ATriggerWaitsForTheMusicToCrossItsRow) {
    openSilentSong(music, 1.0);
    music.output().pause(music.musicStream);
    core::Ref<DemoSample> hit = hitSample(music, 100);
    SampleTrigger trigger[1];
    trigger[0].sample = hit;
    trigger[0].row = 0;
    music.fireTriggers(trigger);
    render(1000);
    EXPECT_EQ(trigger[0].channel, 0u); // paused: the row is not crossed
    music.output().play(music.musicStream, false);
    render(1000);
    music.fireTriggers(trigger);
    EXPECT_NE(trigger[0].channel, 0u);
}

TEST_F(MusicTest, AFiringSetsVolumeAndPan) {
    openSilentSong(music, 1.0);
    core::Ref<DemoSample> sample = hitSample(music, 1000);
    SampleTrigger trigger[1];
    trigger[0] = {sample, 0.5f, 1.0f, 0, 4}; // row 4: frame 11025
    music.fireTriggers(trigger);
    std::vector<float> out(2 * 11030);
    music.output().render(out.data(), 11030);
    EXPECT_EQ(out[11024 * 2 + 1], 0.0f);          // the frame before the row
    EXPECT_NEAR(out[11025 * 2], 0.0f, 1e-6);      // panned fully right
    EXPECT_NEAR(out[11025 * 2 + 1], 0.25f, 1e-4); // at half volume
}

// Moving the music back re-arms the triggers after the new position and
// only those; moving it forward skips the rows jumped over.
TEST_F(MusicTest, ABackwardsSeekRearmsOnlyLaterTriggers) {
    openSilentSong(music, 4.0);
    core::Ref<DemoSample> hit = hitSample(music, 100);
    SampleTrigger triggers[3];
    for (int i = 0; i < 3; ++i) {
        triggers[i].sample = hit;
        triggers[i].row = 8 + 16 * i; // 0.5 s, 1.5 s, 2.5 s
    }
    music.fireTriggers(triggers);
    render(size_t(rate) * 2); // past the first two
    const size_t oneSecond = size_t(rate) * audio::Audio::bytesPerFrame;
    music.output().setPosition(music.musicStream, oneSecond); // back to 1 s
    render(size_t(rate) * 2);                                 // to 3 s
    std::vector<audio::Cue> cues(3);
    ASSERT_EQ(music.output().copyCues(music.musicStream, cues), 3u);
    EXPECT_EQ(cues[0].firings, 1u); // before the new position: not again
    EXPECT_EQ(cues[1].firings, 2u);
    EXPECT_EQ(cues[2].firings, 1u); // reached only once
    music.output().setPosition(music.musicStream, 0);
    music.output().setPosition(music.musicStream, oneSecond * 3); // forward over all three
    render(size_t(rate) / 2);
    ASSERT_EQ(music.output().copyCues(music.musicStream, cues), 3u);
    EXPECT_EQ(cues[0].firings + cues[1].firings + cues[2].firings, 4u);
}

// Three hits of a two-playback sample at once: all three sound, the third
// taking the channel furthest through.
TEST_F(MusicTest, NoHitIsLostWhenTheSampleIsBusy) {
    openSilentSong(music, 1.0);
    core::Ref<DemoSample> sample = hitSample(music, size_t(rate), 0.25f);
    SampleTrigger triggers[3];
    const int rows[] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) {
        triggers[i].sample = sample;
        triggers[i].row = rows[i];
    }
    music.fireTriggers(triggers);
    std::vector<float> out(size_t(rate) / 4 * 2);
    music.output().render(out.data(), out.size() / 2);
    music.fireTriggers(triggers);
    EXPECT_NE(triggers[0].channel, triggers[1].channel);
    EXPECT_EQ(triggers[2].channel, triggers[0].channel);
    const size_t row2 = size_t(rate) / 8;
    EXPECT_NEAR(out[(row2 - 1) * 2], 0.5f, 1e-4); // two playing
    EXPECT_NEAR(out[(row2 + 1) * 2], 0.5f, 1e-4); // the first restarted, still two
}

// Full-volume hits on loud music: the mix bends below full scale instead
// of clipping.
TEST_F(MusicTest, LoudHitsOnLoudMusicStayBelowFullScale) {
    std::vector<float> song(size_t(rate) * 2, 0.9f);
    std::string error;
    ASSERT_TRUE(audio::encodeAudio(song, 2, rate, FileFormat::Wav, music.songData, error)) << error;
    SongSettings songSettings;
    ASSERT_TRUE(music.openSong(songSettings));
    music.startMusic();
    core::Ref<DemoSample> hit = hitSample(music, 2000, 1.0f);
    SampleTrigger triggers[2];
    triggers[0].sample = triggers[1].sample = hit;
    triggers[0].row = triggers[1].row = 2;
    music.fireTriggers(triggers);
    std::vector<float> out(size_t(rate) / 2 * 2);
    music.output().render(out.data(), out.size() / 2);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.9f);
    EXPECT_LT(peak, 1.0f);
}

// Loading stops at the first sample that fails: it and the rest keep handle
// 0, and their triggers play nothing.
TEST_F(MusicTest, SampleLoadingStopsAtTheFirstFailure) {
    core::Ref<DemoSample> good(new DemoSample), bad(new DemoSample), later(new DemoSample);
    good->data = toneFile(0.1);
    bad->data.assign(300, 0x11);
    later->data = toneFile(0.1);
    const core::Ref<DemoSample> samples[] = {good, bad, later};
    EXPECT_FALSE(music.loadSamples(samples));
    EXPECT_NE(good->handle, 0u);
    EXPECT_EQ(bad->handle, 0u);
    EXPECT_EQ(later->handle, 0u);

    SampleTrigger triggers[2];
    triggers[0].sample = later;
    triggers[1].sample = nullptr; // a trigger without a sample at all
    music.notStarted = false;
    music.time = 0.0;
    music.setTempo(120, 8);
    music.notStarted = false;
    music.fireTriggers(triggers);
    EXPECT_EQ(triggers[0].channel, 0u);
    EXPECT_EQ(triggers[1].channel, 0u);

    music.freeSamples(samples);
    EXPECT_EQ(good->handle, 0u);
}

// Offline, a video-style frame loop (triggers, then one video frame of
// sound, then the time) puts a trigger's sound exactly on its row, and two
// runs give the same samples bit for bit.
TEST_F(MusicTest, OfflineRenderingIsExactAndRepeatable) {
    std::vector<float> songLevel(size_t(rate) * 2 * 2, 0.125f);
    std::vector<float> hitLevel(size_t(rate / 10) * 2, 0.5f);
    std::vector<uint8_t> songFile, hitFile;
    std::string error;
    ASSERT_TRUE(audio::encodeAudio(songLevel, 2, rate, FileFormat::Wav, songFile, error)) << error;
    ASSERT_TRUE(audio::encodeAudio(hitLevel, 2, rate, FileFormat::Wav, hitFile, error)) << error;
    auto run = [&] {
        Music offline;
        EXPECT_TRUE(offline.startAudio(audio::OutputMode::Offline));
        offline.songData = songFile;
        SongSettings song;
        EXPECT_TRUE(offline.openSong(song));
        core::Ref<DemoSample> sample(new DemoSample);
        sample->data = hitFile;
        const core::Ref<DemoSample> samples[] = {sample};
        EXPECT_TRUE(offline.loadSamples(samples));
        SampleTrigger triggers[1];
        triggers[0].sample = sample;
        triggers[0].row = 16; // 1 s: the start of video frame 60 at 60 frames a second
        offline.startMusic();
        constexpr size_t perFrame = rate / 60;
        std::vector<float> track;
        for (int frame = 0; frame < 90; ++frame) {
            offline.fireTriggers(triggers);
            std::vector<float> out(perFrame * 2);
            offline.output().render(out.data(), perFrame);
            track.insert(track.end(), out.begin(), out.end());
            offline.update();
            offline.updateTime();
        }
        return track;
    };
    const std::vector<float> first = run();
    EXPECT_NEAR(first[(size_t(rate) - 1) * 2], 0.125f, 1e-4); // the last frame before the row: song only
    EXPECT_NEAR(first[size_t(rate) * 2], 0.625f, 1e-4);       // the row's frame: song and sample
    EXPECT_EQ(run(), first);
}

TEST_F(MusicTest, EachFormatPlaysAsASong) {
    const FileFormat formats[] = {FileFormat::Wav, FileFormat::Flac, FileFormat::OggVorbis, FileFormat::OggOpus,
                                  FileFormat::Mp3};
    for (FileFormat format : formats) {
        music.songData = toneFile(1.0, format);
        ASSERT_FALSE(music.songData.empty()) << audio::fileFormatName(format);
        settings = {};
        ASSERT_TRUE(music.openSong(settings)) << audio::fileFormatName(format);
        const double seconds =
            music.output().bytesToSeconds(music.musicStream, music.output().length(music.musicStream));
        EXPECT_NEAR(seconds, 1.0, 0.03) << audio::fileFormatName(format);
    }
}

} // namespace
} // namespace tyx::demo
