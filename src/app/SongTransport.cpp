/*
 * Maps the development clock onto the demo player's music: positions and lengths come from the
 * music stream in seconds, seeks and pauses stop trigger playbacks, and each seek rewrites the
 * music time in rows.
 */
#include "app/SongTransport.h"

#include <cmath>

#include "demo/DemoPlayer.h"

namespace tyx::app {

double SongTransport::rowsPerSecond() const { return player_.music().rowsPerSecond; }

double SongTransport::position() {
    demo::Music& music = player_.music();
    // Without a stream, the position is the music time in rows divided by rows per second: 40 rows
    // at 8 per second gives 5 s. A rate of 0 gives 0.
    if (!music.musicStream) return rowsPerSecond() > 0 ? music.time / rowsPerSecond() : 0.0;
    return music.output().bytesToSeconds(music.musicStream, music.output().position(music.musicStream));
}

double SongTransport::length() {
    demo::Music& music = player_.music();
    if (!music.musicStream) return 0.0;
    return music.output().bytesToSeconds(music.musicStream, music.output().length(music.musicStream));
}

void SongTransport::seek(double seconds) {
    demo::Music& music = player_.music();
    music.stopTriggers(player_.triggers);
    if (!music.musicStream) return;
    // The stream is addressed in bytes: negative seconds clamp to 0, seconds become frames at the
    // output frequency, and frames become bytes.
    const auto frame = uint64_t(std::max(0.0, seconds) * demo::Music::outputFrequency);
    music.output().setPosition(music.musicStream, frame * audio::Audio::bytesPerFrame);
    music.time = position() * rowsPerSecond();
}

void SongTransport::setPlaying(bool playing) {
    demo::Music& music = player_.music();
    if (!music.musicStream) return;
    audio::Audio& out = music.output();
    if (!playing) {
        out.pause(music.musicStream);
        music.stopTriggers(player_.triggers);
        return;
    }
    if (out.position(music.musicStream) >= out.length(music.musicStream)) return;
    out.play(music.musicStream, false);
    music.notStarted = false;
}

bool SongTransport::ended() { return player_.music().musicEnded(); }

bool SongTransport::setSpeed(double speed) {
    demo::Music& music = player_.music();
    // Without a stream, only normal speed counts as set.
    if (!music.musicStream) return speed == 1.0;
    return music.output().setAttribute(music.musicStream, audio::Attribute::Rate, float(speed));
}

} // namespace tyx::app
