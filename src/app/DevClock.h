#pragma once

#include <optional>
#include <span>
#include <vector>

#include "app/MusicTransport.h"

namespace tyx::app {

// The development mode's control of the music clock: pause, seeks by beats
// and bars, jumps between lane entries, a loop range, speed and single
// frame steps. The song stays the master clock: every operation moves or
// holds the song and reads the time back from it, so the pictures and the
// sound never part.
//
// Times are seconds of the song; the tempo turns beats and bars into them.
// Positions are kept within [0, length]. Calls come from one thread.
class DevClock {
public:
    explicit DevClock(MusicTransport& transport) : transport_(transport) {}

    // Rows per second and per beat, beats per bar (each above 0; others are
    // ignored and the previous tempo stays).
    void setTempo(double rowsPerSecond, double rowsPerBeat, double beatsPerBar);
    double rowsPerSecond() const { return rowsPerSecond_; }
    double rowsPerBeat() const { return rowsPerBeat_; }
    double beatsPerBar() const { return beatsPerBar_; }
    // Where the lane entries start, in rows (any order, repeats allowed).
    void setMarks(std::span<const double> rows);

    double seconds() { return transport_.position(); }
    double rows() { return seconds() * rowsPerSecond_; }
    double beats() { return rows() / rowsPerBeat_; }

    bool paused() const { return paused_; }
    void setPaused(bool paused);
    void togglePause() { setPaused(!paused_); }
    // Moves by whole beats or bars (negative: back), clamped to the song.
    void seekBeats(double beats);
    void seekBars(double bars);
    void seekTo(double seconds);
    // To the start of the next (direction > 0) or previous lane entry; false
    // when there is none that way. "Previous" skips an entry that started
    // less than `backSlack` seconds ago, so that pressing twice walks back.
    bool jumpToMark(int direction);
    static constexpr double backSlack = 0.25;
    // Moves on by `seconds` (a frame) while paused; nothing while playing.
    void step(double seconds);

    // The loop range: starts and ends at the current time. A start at or
    // after the end (or an end at or before the start) drops the other
    // bound, so the range is never empty.
    void setLoopStart();
    void setLoopEnd();
    void clearLoop();
    std::optional<double> loopStart() const { return loopStart_; }
    std::optional<double> loopEnd() const { return loopEnd_; }
    bool looping() const { return loopStart_ && loopEnd_; }

    // 0.5, 1 or 2 (others are clamped to [0.25, 4]); muted() tells when the
    // output could not play at that speed.
    void setSpeed(double speed);
    double speed() const { return speed_; }
    bool muted() const { return muted_; }

    // Once per frame: with a loop, a time at or past its end goes back to its
    // start; a song that played to its end (without a loop) holds there,
    // paused.
    void update();
    // The song was replaced (a reload): moves it to `seconds` and gives it
    // the clock's speed and pause.
    void attach(double seconds);

private:
    MusicTransport& transport_;
    double rowsPerSecond_ = 16;
    double rowsPerBeat_ = 8;
    double beatsPerBar_ = 4;
    std::vector<double> marks_; // seconds, sorted, unique
    bool paused_ = false;
    double speed_ = 1;
    bool muted_ = false;
    std::optional<double> loopStart_;
    std::optional<double> loopEnd_;
};

} // namespace tyx::app
