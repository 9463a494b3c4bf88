/*
 * Implements the clock on top of MusicTransport. Every move goes through seekTo, which clamps to
 * [0, length] and restarts playback unless paused. Every read asks the transport's position again.
 * Marks are kept in seconds, so the tempo must be set before setMarks. update() must run each
 * frame for the loop range and the end-of-song hold to work.
 */
#include "app/DevClock.h"

#include <algorithm>
#include <cmath>

namespace tyx::app {

void DevClock::setTempo(double rowsPerSecond, double rowsPerBeat, double beatsPerBar) {
    // The negated comparisons also reject NaN, which compares false to anything; infinities get
    // past them and are caught on the next line.
    if (!(rowsPerSecond > 0) || !(rowsPerBeat > 0) || !(beatsPerBar > 0)) return;
    if (!std::isfinite(rowsPerSecond) || !std::isfinite(rowsPerBeat) || !std::isfinite(beatsPerBar)) return;
    rowsPerSecond_ = rowsPerSecond;
    rowsPerBeat_ = rowsPerBeat;
    beatsPerBar_ = beatsPerBar;
}

void DevClock::setMarks(std::span<const double> rows) {
    marks_.clear();
    for (double row : rows)
        if (std::isfinite(row)) marks_.push_back(row / rowsPerSecond_);
    std::sort(marks_.begin(), marks_.end());
    // Sorted and without repeats, so jumpToMark can binary-search.
    marks_.erase(std::unique(marks_.begin(), marks_.end()), marks_.end());
}

void DevClock::setPaused(bool paused) {
    if (paused == paused_) return;
    if (paused) {
        // Held where it is heard: what was mixed ahead of that is dropped, and
        // resuming plays on from exactly this point.
        const double at = transport_.position();
        transport_.setPlaying(false);
        transport_.seek(at);
    } else {
        transport_.setPlaying(true);
    }
    paused_ = paused;
}

void DevClock::seekTo(double seconds) {
    const double length = transport_.length();
    transport_.seek(std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, length));
    if (!paused_) transport_.setPlaying(true); // a song that had ended plays again
}

// Example: at 16 rows per second and 8 rows per beat a beat is 0.5 s, so seekBeats(-1) at 3 s goes
// to 2.5 s.
void DevClock::seekBeats(double beats) { seekTo(seconds() + beats * rowsPerBeat_ / rowsPerSecond_); }

void DevClock::seekBars(double bars) { seekBeats(bars * beatsPerBar_); }

bool DevClock::jumpToMark(int direction) {
    const double now = seconds();
    if (direction > 0) {
        // A mark counts as passed a little after it, so a jump lands on it
        // even when the time read back is a hair before.
        const auto next = std::upper_bound(marks_.begin(), marks_.end(), now + 1e-4);
        if (next == marks_.end()) return false;
        seekTo(*next);
        return true;
    }
    // Example: marks at 2 s and 4 s. At 4.1 s the search for 3.85 finds 4, so the jump goes to 2.
    // At 4.3 s it finds nothing past 4.05, so the jump goes to 4.
    const auto after = std::lower_bound(marks_.begin(), marks_.end(), now - backSlack);
    if (after == marks_.begin()) return false;
    seekTo(*std::prev(after));
    return true;
}

void DevClock::step(double seconds) {
    if (!paused_ || !(seconds > 0)) return;
    seekTo(this->seconds() + seconds);
}

void DevClock::setLoopStart() {
    const double now = seconds();
    loopStart_ = now;
    if (loopEnd_ && *loopEnd_ <= now) loopEnd_.reset();
}

void DevClock::setLoopEnd() {
    const double now = seconds();
    loopEnd_ = now;
    if (loopStart_ && *loopStart_ >= now) loopStart_.reset();
}

void DevClock::clearLoop() {
    loopStart_.reset();
    loopEnd_.reset();
}

void DevClock::setSpeed(double speed) {
    speed_ = std::clamp(std::isfinite(speed) ? speed : 1.0, 0.25, 4.0);
    // The clock keeps the speed even when the transport cannot play at it; only muted_ records
    // that.
    muted_ = !transport_.setSpeed(speed_);
}

void DevClock::update() {
    if (looping()) {
        // With a loop, an ended song also goes back to the loop start, and the pause-at-end hold
        // below is skipped.
        if (transport_.ended() || seconds() >= *loopEnd_) seekTo(*loopStart_);
        return;
    }
    if (!paused_ && transport_.ended()) {
        const double at = transport_.position();
        paused_ = true;
        transport_.setPlaying(false);
        transport_.seek(at);
    }
}

void DevClock::attach(double seconds) {
    transport_.setSpeed(speed_);
    transport_.seek(std::clamp(seconds, 0.0, transport_.length()));
    transport_.setPlaying(!paused_);
}

} // namespace tyx::app
