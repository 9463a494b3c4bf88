#pragma once

#include "app/MusicTransport.h"

namespace tyx::demo {
class DemoPlayer;
}

namespace tyx::app {

// The demo player's song as the development clock drives it: positions are
// the heard position of the music stream, pauses and seeks stop the sample
// playbacks the triggers started, speed is the stream's playback rate. The
// music time the frame draws with follows every move at once. Without a
// song the music time stands still.
class SongTransport : public MusicTransport {
public:
    explicit SongTransport(demo::DemoPlayer& player) : player_(player) {}

    double position() override;
    double length() override;
    void seek(double seconds) override;
    // Playing from the end would start the song over: a song at its end
    // stays there.
    void setPlaying(bool playing) override;
    bool ended() override;
    bool setSpeed(double speed) override;

private:
    double rowsPerSecond() const;

    demo::DemoPlayer& player_;
};

} // namespace tyx::app
