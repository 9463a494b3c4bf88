#pragma once

namespace tyx::app {

// What the development clock drives: a song that can be moved, paused and
// played at another speed, and that reports the position being heard.
class MusicTransport {
public:
    virtual ~MusicTransport() = default;
    // The position being heard, in seconds from the song's start.
    virtual double position() = 0;
    // The song's length in seconds (0 without a song).
    virtual double length() = 0;
    // Moves the song to `seconds` (already within [0, length]).
    virtual void seek(double seconds) = 0;
    // Plays from where the song is, or holds it there.
    virtual void setPlaying(bool playing) = 0;
    // Whether the song has played to its end and stopped.
    virtual bool ended() = 0;
    // Plays at `speed` times the normal rate; false when the output cannot,
    // and the song is then muted at that speed instead.
    virtual bool setSpeed(double speed) = 0;
};

} // namespace tyx::app
