/*
 * Tests the player's command line and the GL renderer check. parse turns the argument list into a
 * PlayerOptions, or returns false with a message in `error`. Quorla::applyOptions then lays the
 * given options over the start settings and leaves unset ones alone. Start times are parsed into a
 * value and a unit and turned into rows from the song's tempo. Refused inputs are matched by a
 * part of their message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GLMessages.h"
#include "app/PlayerOptions.h"
#include "app/Quorla.h"

namespace tyx::app {
namespace {

// EXPECT rather than ASSERT: a failed parse still returns the options as filled so far, with the
// error text printed.
PlayerOptions parsed(const std::vector<std::string>& args) {
    PlayerOptions options;
    std::string error;
    EXPECT_TRUE(options.parse(args, error)) << error;
    return options;
}

TEST(PlayerOptions, NoArgumentsKeepTheLauncherAndTheDefaultDemo) {
    // Empty optionals and msaa 0 mean the option was not given. So applyOptions below leaves
    // Quorla's 1280 x 720, 4 samples and vsync as they are.
    const PlayerOptions o = parsed({});
    EXPECT_EQ(o.demoPath, "demo.tyx");
    EXPECT_TRUE(o.launcher);
    EXPECT_FALSE(o.fullscreen.has_value());
    EXPECT_FALSE(o.vsync.has_value());
    EXPECT_FALSE(o.start.has_value());
    EXPECT_EQ(o.msaa, 0);
    EXPECT_FALSE(o.native || o.loop || o.help);
    // And the settings the launcher starts from are the player's own.
    ApplicationSettings s = Quorla::startSettings();
    Quorla::applyOptions(o, s);
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_EQ(s.samples, 4);
    EXPECT_TRUE(s.vsync);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_FALSE(s.nativeResolution);
}

TEST(PlayerOptions, EveryOptionReachesTheSettings) {
    // The only argument that is not an option, and not an option's value, becomes demoPath. "8b"
    // is read as beats.
    const PlayerOptions o = parsed({"--no-launcher", "--window", "1600x600", "--msaa", "1", "--vsync", "off",
                                    "--native", "--start", "8b", "--loop", "--display", "1", "party/demo.tyz"});
    EXPECT_EQ(o.demoPath, "party/demo.tyz");
    EXPECT_FALSE(o.launcher);
    EXPECT_TRUE(o.loop);
    ASSERT_TRUE(o.start.has_value());
    EXPECT_EQ(o.start->unit, StartTime::Beats);
    ApplicationSettings s = Quorla::startSettings();
    Quorla::applyOptions(o, s);
    EXPECT_EQ(s.width, 1600);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.samples, 1);
    EXPECT_FALSE(s.vsync);
    // A window size given without --fullscreen leaves the settings windowed.
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.nativeResolution);
    EXPECT_EQ(s.display, 1);
}

// The development mode has no launcher and plays in a window unless
// --fullscreen asks otherwise.
TEST(PlayerOptions, DevModeSkipsTheLauncherAndPlaysInAWindow) {
    const struct {
        std::vector<std::string> args;
        bool fullscreen;
    } cases[] = {
        {{"--dev"}, false},
        {{"--dev", "--fullscreen"}, true},
        {{"--fullscreen", "--dev"}, true},
    };
    for (const auto& c : cases) {
        const PlayerOptions o = parsed(c.args);
        EXPECT_TRUE(o.dev);
        EXPECT_FALSE(o.launcher);
        ApplicationSettings s = Quorla::startSettings();
        Quorla::applyOptions(o, s);
        // The argument count only tags the case in a failure message; two cases share the count 2.
        EXPECT_EQ(s.fullscreen, c.fullscreen) << c.args.size();
    }
    EXPECT_FALSE(parsed({}).dev);
}

TEST(PlayerOptions, FullscreenWinsOverAWindowInEitherOrder) {
    for (const auto& args : {std::vector<std::string>{"--fullscreen", "--window", "1920x1080"},
                             std::vector<std::string>{"--window", "1920x1080", "--fullscreen"}}) {
        // Either order gives fullscreen true, and the window's width is still recorded.
        const PlayerOptions o = parsed(args);
        ASSERT_TRUE(o.fullscreen.has_value());
        EXPECT_TRUE(*o.fullscreen);
        EXPECT_EQ(o.width, 1920);
    }
}

TEST(PlayerOptions, RefusesWhatItDoesNotTake) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--window"}, "--window needs a value"},
        {{"--window", "800"}, "--window takes WxH"},
        {{"--window", "8x8"}, "--window takes WxH"},
        {{"--window", "800x600x2"}, "--window takes WxH"},
        {{"--msaa", "3"}, "--msaa takes 1, 2, 4, 8 or 16"},
        {{"--msaa", "32"}, "--msaa takes"},
        {{"--vsync", "yes"}, "--vsync takes on or off"},
        {{"--start", "-2"}, "--start takes"},
        {{"--start", "2m"}, "--start takes"},
        {{"--start", "nan"}, "--start takes"},
        {{"--start", ""}, "--start takes"},
        {{"a.tyx", "b.tyx"}, "one demo file only"},
        {{"--display"}, "--display needs a value"},
        {{"--display", "-1"}, "--display takes a display number from 0 to 63"},
        {{"--display", "64"}, "--display takes"},
        {{"--display", "1x"}, "--display takes"},
        {{"--display", "second"}, "--display takes"},
        {{"--frame-limit"}, "--frame-limit needs a value"},
        {{"--frame-limit", "-1"}, "--frame-limit takes seconds from 0 (no limit) to 86400"},
        {{"--frame-limit", "nan"}, "--frame-limit takes"},
        {{"--frame-limit", "1e9"}, "--frame-limit takes"},
        {{"--frame-limit", "5s"}, "--frame-limit takes"},
    };
    // The expected texts are matched as parts of the message, so a prefix such as "--msaa takes"
    // covers both --msaa cases. "8x8" is refused though it has the WxH form, so the size is
    // checked as well as the shape.
    for (const auto& c : cases) {
        PlayerOptions o;
        std::string error;
        EXPECT_FALSE(o.parse(c.args, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(PlayerOptions, FrameLimitInSecondsZeroForNone) {
    // 20 seconds unless given; 0 turns the limit off, and the value may have a fraction.
    EXPECT_EQ(parsed({}).frameLimit, 20);
    EXPECT_EQ(parsed({"--frame-limit", "2.5"}).frameLimit, 2.5);
    EXPECT_EQ(parsed({"--frame-limit", "0"}).frameLimit, 0);
}

TEST(PlayerOptions, StartTimesInSecondsRowsAndBeats) {
    // 120 beats per minute, 8 rows per beat: 16 rows per second.
    const struct {
        const char* text;
        double rows;
    } cases[] = {{"0", 0}, {"2", 32}, {"2.5s", 40}, {"64r", 64}, {"64rows", 64}, {"3b", 24}, {"0.5beats", 4}};
    for (const auto& c : cases) {
        StartTime time;
        ASSERT_TRUE(PlayerOptions::parseTime(c.text, time)) << c.text;
        EXPECT_DOUBLE_EQ(time.rows(16.0, 8.0), c.rows) << c.text;
    }
}

TEST(GLMessages, TellsMesaSoftwareRenderers) {
    // Traced: "llvmpipe", "softpipe" and "swrast" each mark Mesa's software renderer. "Mesa" on a
    // hardware name, or "LLVM" inside a driver string, does not. An empty name is not one either.
    EXPECT_TRUE(isMesaSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(isMesaSoftwareRenderer("softpipe"));
    EXPECT_TRUE(isMesaSoftwareRenderer("Mesa X11 swrast"));
    EXPECT_FALSE(isMesaSoftwareRenderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"));
    EXPECT_FALSE(isMesaSoftwareRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    EXPECT_FALSE(isMesaSoftwareRenderer(""));
    EXPECT_NE(std::string(mesaOverrideHint).find("MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460"),
              std::string::npos);
}

} // namespace
} // namespace tyx::app
