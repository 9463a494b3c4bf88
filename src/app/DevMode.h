#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/DevClock.h"
#include "app/DevOverlay.h"
#include "app/FileWatch.h"
#include "app/SongTransport.h"

namespace tyx::demo {
class DemoPlayer;
}
namespace tyx::rend {
class Device;
}

namespace tyx::app {

// The player's development mode (tyxplay --dev): keys that move, hold, loop
// and speed up the music, an overlay of the time and the frame's costs, and
// live reload of the demo file when it (or a data texture) changes on disk.
//
// The demo plays on in the same player, window and audio output: a reload
// reads the file into a separate player first, and only a file that reads
// whole replaces the demo; the music goes on at the same time, with the
// pause, loop and speed kept. A file that does not read leaves the demo
// playing and says why in the overlay and in one line on standard error.
//
// Every key action writes a line "DEV: <action> at <s> s (row <r>, beat <b>)"
// to standard error and to the log.
class DevMode {
public:
    // Key codes (KeyTable.h) of the actions.
    struct Keys {
        static constexpr int32_t pause = 32;      // Space
        static constexpr int32_t beatBack = 276;  // Left
        static constexpr int32_t beatOn = 275;    // Right
        static constexpr int32_t barBack = 274;   // Down
        static constexpr int32_t barOn = 273;     // Up
        static constexpr int32_t entryBack = 280; // Page Up
        static constexpr int32_t entryOn = 281;   // Page Down
        static constexpr int32_t start = 278;     // Home
        static constexpr int32_t loopStart = 'i';
        static constexpr int32_t loopEnd = 'o';
        static constexpr int32_t loopClear = 'p';
        static constexpr int32_t halfSpeed = '1';
        static constexpr int32_t fullSpeed = '2';
        static constexpr int32_t doubleSpeed = '3';
        static constexpr int32_t step = '.';
        static constexpr int32_t overlay = 9; // Tab
        static constexpr int32_t reload = 'r';
    };
    // Music time of one frame step.
    static constexpr double stepSeconds = 1.0 / 60.0;

    // Over the player with its demo loaded from `demoPath`; watches that file
    // and the data textures under `dataRoot`.
    DevMode(demo::DemoPlayer& player, std::string demoPath, const std::string& dataRoot);
    // Lets the player's scenes step again: a player outlives its dev mode.
    ~DevMode();
    DevMode(const DevMode&) = delete;
    DevMode& operator=(const DevMode&) = delete;

    // A key press; false when the key is not one of the actions.
    bool keyDown(int32_t key);

    // Around the player's frame: before render (holds the picture of a
    // paused, unmoved time), after postProcess (the overlay, drawn into the
    // composed frame), and at the end of the loop turn (loop range, end of
    // the song, file changes).
    void beforeRender();
    void drawOverlay(rend::Device& device);
    void endFrame();

    // Loads the demo file again as a change on disk does; false when it did
    // not read (the old demo plays on).
    bool reload();

    DevClock& clock() { return clock_; }
    DevOverlay& overlay() { return overlay_; }
    const std::string& lastError() const { return error_; }
    int reloads() const { return reloads_; }

private:
    void takeDemoTiming();
    void report(const char* action);
    void updateOverlay();
    bool candidateReads(std::string& why);
    double now() const;

    demo::DemoPlayer& player_;
    std::string demoPath_;
    SongTransport transport_;
    DevClock clock_;
    FileWatch watch_;
    DevOverlay overlay_;
    std::string error_;
    int reloads_ = 0;
    bool redraw_ = true;           // the next frame updates the scenes even when paused
    double drawnRows_ = -1;        // music time of the last updated picture
    uint32_t heldNoise_ = 0;       // the composition's noise counter of that picture
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastFrame_;
    double frameSeconds_ = 0;
};

} // namespace tyx::app
