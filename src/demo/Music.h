#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "core/Ref.h"
#include "demo/DemoSample.h"

namespace tyx::demo {

// The song settings of the demo configuration, which `openSong` reads and
// updates.
struct SongSettings {
    std::string songPath;  // song file, read when the demo file carries no song data
    std::string songTitle; // kept only
    int32_t beatsPerMinute = 120;
    int32_t beats = 4; // kept only, takes no part in timing
    int32_t rowsPerBeat = 8;

    // beatsPerMinute * rowsPerBeat / 60, multiplied in 64 bits: the values
    // come from a file and their product overflows 32 bits. Zero or negative
    // for a tempo that cannot play.
    double rowsPerSecond() const { return double(int64_t(beatsPerMinute) * int64_t(rowsPerBeat)) / 60.0; }
};

// The demo's music and its clock: the song stream, the tempo that turns its
// position into rows, and the sample triggers fired at given rows. The
// player owns one and forwards to it; the sample table and the triggers stay
// with the player and are passed in.
//
// Times are in rows; rows per second = beats per minute * rows per beat / 60.
// All calls come from the program thread.
class Music {
public:
    // Songs and samples are played at this rate.
    static constexpr int outputFrequency = 44100;
    // Samples play at most this many times at once.
    static constexpr uint32_t maxSamplePlaybacks = 2;

    Music() = default;
    ~Music(); // frees the stream and closes the output
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    std::vector<uint8_t> songData; // the compressed song file, whole
    audio::Handle musicStream = 0; // 0 = no stream
    bool notStarted = true;        // set when a stream is made or stopped, cleared when it starts
    double rowsPerSecond = 0.0;
    double triggerWindow = 0.0; // the rows of 1/120 s; kept, triggers fire on crossing their row
    double time = 0.0;          // music time in rows

    // Opens the sound output at 44.1 kHz and starts it: the default device
    // (silent, in real time, when there is none) or the offline output,
    // which a renderer pulls frame by frame through `output().render`.
    bool startAudio(audio::OutputMode mode = audio::OutputMode::Device);
    // Frees the stream and closes the output (samples are freed with it).
    void stopAudio();

    // Makes the music stream from `songData`, reading `settings.songPath`
    // first when `songData` is empty, and sets the tempo. A song read from a
    // file takes its tempo from "bpm_", "beats_" and "rows_" numbers in its
    // path and, when the settings have no title, its title from the file
    // name; these are written back into `settings`. Data that cannot be
    // decoded resets `settings` to no song at 120 / 4 / 8 and fails. A tempo
    // token without a number, or one out of range, fails with a log line and
    // leaves `settings` as they were.
    bool openSong(SongSettings& settings);
    // Reads a whole file into `songData` (emptied on failure), with a log
    // line either way. "\" in `path` is taken as "/".
    bool loadSongFile(const std::string& path);
    // Rows per second and the trigger window (the rows of 1/120 s) from the
    // tempo; marks the music not started.
    void setTempo(int32_t beatsPerMinute, int32_t rowsPerBeat);
    // Stops and frees the stream; time and tempo go back to 0.
    void stopMusic();
    // Frees the stream without touching time or tempo and forgets the song
    // data, so that the next openSong needs new data.
    void freeSong();

    // Plays the stream from where it is, if it is made and not started yet.
    void startMusic();

    // Loads each sample in table order into the output; stops at the first
    // that fails (it and the rest keep handle 0). Returns whether all loaded.
    bool loadSamples(std::span<const core::Ref<DemoSample>> samples);
    // Frees every loaded sample (with its channels) and clears its handle.
    void freeSamples(std::span<const core::Ref<DemoSample>> samples);
    // Stops the channel of every trigger that has one.
    void stopTriggers(std::span<SampleTrigger> triggers);
    // Once per frame. The triggers become cues of the music stream (the
    // first time, and again when the stream, the tempo or the list's length
    // changed): each fires exactly once whenever the playing music crosses
    // its row going forward, and its sound starts at the row's frame of the
    // mix, not at the next program frame. Moving the music back re-arms the
    // triggers from the new position on. Each trigger's `channel` is set to
    // the channel it last played on. Triggers at negative rows never fire.
    void fireTriggers(std::span<SampleTrigger> triggers);
    // Makes the cues now; for a list changed in place.
    void cueTriggers(std::span<SampleTrigger> triggers);

    // Once per frame after drawing: lets the output do its periodic work.
    void update();
    // Once per frame after update: the time in rows of what is being heard.
    // Without a stream the time keeps its value.
    void updateTime();
    // True when there is no stream or it has stopped (paused music has not
    // ended).
    bool musicEnded();

    audio::Audio& output() { return audio_; }

private:
    audio::Audio audio_;
    audio::Handle cuedStream_ = 0;
    double cuedRowsPerSecond_ = 0.0;
    size_t cuedTriggers_ = 0;
    std::vector<size_t> cueTrigger_;  // the trigger of each cue, in cue order
    std::vector<audio::Cue> cueCopy_; // read back each frame without allocating
};

} // namespace tyx::demo
