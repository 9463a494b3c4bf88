#pragma once

#include <optional>
#include <span>
#include <string>

namespace tyx::app {

// A time on the command line: "12.5" or "12.5s" seconds, "64r" rows,
// "8b" beats.
struct StartTime {
    enum Unit { Seconds, Rows, Beats };
    double value = 0;
    Unit unit = Seconds;

    // The time in rows at a tempo of `rowsPerSecond` and `rowsPerBeat`.
    double rows(double rowsPerSecond, double rowsPerBeat) const;
};

// The player's command line: tyxplay [options] [DEMO]. Every option left
// out keeps what the player does without it (the launcher's start values).
struct PlayerOptions {
    std::string demoPath = "demo.tyx";
    bool launcher = true;             // --no-launcher clears it
    std::optional<bool> fullscreen;   // --fullscreen; --window sets false
    int width = 0;                    // --window WxH, 0: not given
    int height = 0;
    int msaa = 0;                     // --msaa N: 1, 2, 4, 8 or 16 samples (1: none); 0: not given
    std::optional<bool> vsync;        // --vsync on|off
    bool native = false;              // --native: draw at the window's resolution
    int display = 0;                  // --display N: the display to play on (0: the first)
    std::optional<StartTime> start;   // --start TIME
    bool loop = false;                // --loop: start again when the music ends
    bool dev = false;                 // --dev: development mode (no launcher, a window, keys, reload)
    double frameLimit = 20;           // --frame-limit SECONDS: a longer frame ends the player; 0: none
    bool help = false;                // --help
    bool classes = false;             // --classes
    bool glInfo = false;              // --gl-info

    // Reads the arguments (without the program name). False with `error`
    // (one line, naming the option) on anything it does not take.
    bool parse(std::span<const std::string> args, std::string& error);
    // The largest --display number taken (whether that display exists is
    // known only when the window opens).
    static constexpr int maxDisplay = 63;
    // "64r", "8b", "12.5", "12.5s"; false on anything else or a negative or
    // non-finite value.
    static bool parseTime(const std::string& text, StartTime& time);
};

// The text of --help: usage, options, keys and where the data textures are
// looked for.
extern const char* const playerHelp;
extern const char* const playerUsage;

} // namespace tyx::app
