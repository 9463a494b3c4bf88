/*
 * Parses the player's command line into PlayerOptions and holds the usage and help texts. parse
 * walks the arguments once, left to right. Flags set fields directly; options with a value take
 * the next argument through needValue. The first argument that is not an option becomes the demo
 * path. Each rejection writes a one-line message into `error` and stops at once, so later
 * arguments are not read. Start times keep their unit and are turned into rows only later, by
 * StartTime::rows, once the song's tempo is known.
 */
#include "app/PlayerOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tyx::app {

const char* const playerUsage = "usage: tyxplay [options] [DEMO]";

// The help text writes out option ranges and defaults by hand; the values that take effect come
// from parse and the field initialisers, so the two must be changed together.
const char* const playerHelp =
    "usage: tyxplay [options] [DEMO]\n"
    "\n"
    "Plays a demo file (default \"demo.tyx\" in the working folder) with its music.\n"
    "Without options a launcher dialog comes first; the log goes to \"demo.log\".\n"
    "\n"
    "Options:\n"
    "  --no-launcher     start at once with the settings below, no dialog\n"
    "  --fullscreen      cover the screen (a 1280x720 display mode when the display has\n"
    "                    one, else the desktop's own size)\n"
    "  --window WxH      play in a window of W x H pixels\n"
    "  --msaa N          multisampling of the picture: 1 (none), 2, 4 (default), 8, 16\n"
    "  --vsync on|off    wait for the display's refresh (default on)\n"
    "  --native          draw at the window's or screen's own resolution instead of\n"
    "                    1280x720 scaled up\n"
    "  --display N       play on display N (0, the default, is the first); the\n"
    "                    launcher lists that display's modes\n"
    "  --start TIME      start there: seconds (12.5 or 12.5s), rows (64r) or beats (8b)\n"
    "  --loop            start again when the music ends (from --start)\n"
    "  --dev             development mode: no launcher, a resizable window, the keys\n"
    "                    below, an overlay, and the demo reloaded when its file or a\n"
    "                    data texture changes (at the same music time; a file that\n"
    "                    does not load leaves the old demo playing and says why)\n"
    "  --frame-limit SECONDS  a frame that draws for longer (a shader that never\n"
    "                    finishes) ends the player with a line naming the demo and\n"
    "                    its effect (default 20; 0: wait for ever)\n"
    "  --classes         list the classes this player reads from demo files\n"
    "  --gl-info         print the OpenGL driver's vendor, renderer and version\n"
    "  --help            this text\n"
    "\n"
    "Keys: Escape (on release) ends the demo; so does closing the window.\n"
    "With --dev also:\n"
    "  Space             pause / resume (music and pictures together)\n"
    "  Left / Right      one beat back / on\n"
    "  Down / Up         one bar back / on\n"
    "  Page Up / Down    previous / next lane entry\n"
    "  Home              back to the start\n"
    "  I / O / P         loop start here / loop end here / clear the loop\n"
    "  1 / 2 / 3         speed 0.5x / 1x / 2x\n"
    "  . (period)        one frame on, while paused\n"
    "  Tab               show / hide the overlay\n"
    "  R                 reload the demo now\n"
    "Each action prints \"DEV: <action> at <seconds> s (row <r>, beat <b>)\" on standard error.\n"
    "\n"
    "The picture keeps its 16:9 shape: equal black bars fill the rest of the window\n"
    "(a window within a pixel of 16:9 is filled whole). With --native a frame larger\n"
    "than 8K (fewer pixels at more than 4x multisampling) is drawn at 8K and scaled.\n"
    "While the window is minimised nothing is drawn; the music plays on.\n"
    "\n"
    "Data folder: the five data textures (data/color_grad.png, data/color_lut.png,\n"
    "data/noise.png, data/perlin.png, data/bluenoise256.png) are looked for\n"
    "beside the demo file first, then in the working folder; tyx-gen data DIR makes them.\n"
    "\n"
    "Exit status: 0 when the demo played or the launcher was cancelled; 1 with one line\n"
    "on standard error when it could not play; 2 for a bad command line.\n";

// Rows pass through as they are, and beats scale by rows per beat: 8 beats at 4 rows a beat gives
// 32 rows. Seconds, and any unit value no case names, fall to the multiplication after the switch:
// 12.5 s at 8 rows a second gives 100 rows.
double StartTime::rows(double rowsPerSecond, double rowsPerBeat) const {
    switch (unit) {
    case Rows: return value;
    case Beats: return value * rowsPerBeat;
    case Seconds: break;
    }
    return value * rowsPerSecond;
}

bool PlayerOptions::parseTime(const std::string& text, StartTime& time) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // `end` left at the start means no number was read. isfinite turns away inf and nan, and
    // negatives are refused, so "-3" fails here.
    if (end == text.c_str() || !std::isfinite(value) || value < 0) return false;
    // Whatever strtod did not consume must be exactly one of the suffixes below. "12.5s" leaves
    // "s" and counts as seconds; "64rows" counts as rows; "1e" leaves "e" and is refused.
    const std::string suffix = end;
    StartTime::Unit unit;
    if (suffix.empty() || suffix == "s")
        unit = StartTime::Seconds;
    else if (suffix == "r" || suffix == "rows")
        unit = StartTime::Rows;
    else if (suffix == "b" || suffix == "beats")
        unit = StartTime::Beats;
    else
        return false;
    // `time` is written only on success, so a caller's previous value survives a failed parse.
    time = {value, unit};
    return true;
}

namespace {

bool parseSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char extra = 0;
    // The trailing %c only matches when text follows the height, making the count 3: "1280x720"
    // gives 2 and is taken, while "1280x720p" gives 3 and is refused.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2) return false;
    if (w < 16 || h < 16 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

} // namespace

// --help and the other flags do not end parsing, so a bad option later on the same line still
// fails.
bool PlayerOptions::parse(std::span<const std::string> args, std::string& error) {
    bool demoGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::string* value = nullptr;
        // needValue advances `i` past the value, so the loop never treats the value as a demo
        // path; a missing value names the option that needed it.
        auto needValue = [&]() {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value (see --help)";
                return false;
            }
            value = &args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--classes") {
            classes = true;
        } else if (arg == "--gl-info") {
            glInfo = true;
        } else if (arg == "--no-launcher") {
            launcher = false;
        } else if (arg == "--fullscreen") {
            fullscreen = true;
        } else if (arg == "--native") {
            native = true;
        } else if (arg == "--loop") {
            loop = true;
        } else if (arg == "--dev") {
            dev = true;
            launcher = false;
            // This only fills an unset fullscreen with false. An earlier or later --fullscreen
            // still wins, because --fullscreen always sets true.
            if (!fullscreen) fullscreen = false;
        } else if (arg == "--window") {
            if (!needValue()) return false;
            if (!parseSize(*value, width, height))
                return error = "--window takes WxH, each from 16 to 16384 (got \"" + *value + "\")", false;
            if (!fullscreen) fullscreen = false;
        } else if (arg == "--display") {
            if (!needValue()) return false;
            int n = -1;
            char extra = 0;
            // As in parseSize, a trailing character makes sscanf return 2, so "1a" is refused. The
            // number must also lie in 0..maxDisplay; whether that display exists is checked later.
            if (std::sscanf(value->c_str(), "%d%c", &n, &extra) != 1 || n < 0 || n > maxDisplay)
                return error = "--display takes a display number from 0 to " + std::to_string(maxDisplay) + " (got \"" +
                               *value + "\")",
                       false;
            display = n;
        } else if (arg == "--msaa") {
            if (!needValue()) return false;
            const std::string& v = *value;
            // Exact string matches refuse "04" or "4.0", so atoi below only ever sees one of the
            // five levels.
            if (v != "1" && v != "2" && v != "4" && v != "8" && v != "16")
                return error = "--msaa takes 1, 2, 4, 8 or 16 (got \"" + v + "\")", false;
            msaa = std::atoi(v.c_str());
        } else if (arg == "--vsync") {
            if (!needValue()) return false;
            if (*value != "on" && *value != "off") return error = "--vsync takes on or off", false;
            vsync = *value == "on";
        } else if (arg == "--start") {
            if (!needValue()) return false;
            StartTime time;
            if (!parseTime(*value, time))
                return error = "--start takes seconds (12.5), rows (64r) or beats (8b), 0 or more (got \"" +
                               *value + "\")",
                       false;
            start = time;
        } else if (arg == "--frame-limit") {
            if (!needValue()) return false;
            char* end = nullptr;
            const double v = std::strtod(value->c_str(), &end);
            // Unlike --start, no suffix is allowed here. `!(v >= 0 && v <= 86400)` also refuses
            // nan, because every comparison with nan is false.
            if (end == value->c_str() || *end || !(v >= 0 && v <= 86400))
                return error = "--frame-limit takes seconds from 0 (no limit) to 86400 (got \"" + *value + "\")", false;
            frameLimit = v;
        } else if (!arg.empty() && arg[0] == '-') {
            return error = "unknown option " + arg + " (see --help)", false;
        } else if (demoGiven) {
            return error = "one demo file only (see --help)", false;
        } else {
            demoPath = arg;
            demoGiven = true;
        }
    }
    return true;
}

} // namespace tyx::app
