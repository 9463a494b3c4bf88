#pragma once

#include <cstdint>
#include <string>

namespace tyx::demo {
class DemoPlayer;
}

namespace tyx::gen {

struct DemoOptions {
    double songSeconds = 60; // length of the synthesised song
    int beatsPerMinute = 120;
    int rowsPerBeat = 8;
};

// Fills `player` (reset first) with the first playable demo: three scenes
// in lanes (a gradient backdrop, stroked and dashed shapes under
// controllers, a morphing shape), a background fade, a blur section and a
// custom-effect section, the synthesised song and a triggered hit. Every
// time is a share of the song, so a short song gives the whole show quickly.
bool buildDemo(demo::DemoPlayer& player, const DemoOptions& options);

} // namespace tyx::gen
