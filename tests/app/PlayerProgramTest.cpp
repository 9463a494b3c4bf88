// tyxplay as a program: its command line, its exit status and the one line
// it writes to standard error when it cannot play, on a real (or Xvfb)
// display. Demos and data textures are made by tyx-gen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "demo/DemoPlayer.h"
#include "support/Command.h"
#include "support/TempDir.h"

namespace {

using tyx::test::CommandRun;
using tyx::test::runCommand;
using tyx::test::shellQuote;

const std::string tyxplay = TYXPLAY_EXE;
const std::string gen = TYX_GEN_EXE;
const std::string scripts = TYX_SCRIPTS_DIR;

// `command` with only its standard error collected (runCommand collects both).
std::string errorsOf(const std::string& command) { return "{ " + command + " 2>&1 >/dev/null; }"; }

// The lines of `output` that start with "tyxplay: ".
std::vector<std::string> playerLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("tyxplay: ", 0) == 0) lines.push_back(line);
    return lines;
}

class PlayerProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tyx::test::TempDir;
        const CommandRun data = runCommand(shellQuote(gen) + " data " + shellQuote(dir_->path().string()));
        ASSERT_EQ(data.status, 0) << data.output;
        const CommandRun demo =
            runCommand(shellQuote(gen) + " demo " + shellQuote(dir_->file("demo.tyx")) + " --seconds 1");
        ASSERT_EQ(demo.status, 0) << demo.output;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
    }
    // Runs tyxplay in the demo's folder with `arguments`, standard error only.
    static CommandRun play(const std::string& arguments, const std::string& environment = "") {
        return runCommand(errorsOf("cd " + shellQuote(dir_->path().string()) + " && SDL_AUDIODRIVER=dummy " +
                                   environment + " " + shellQuote(tyxplay) + " " + arguments));
    }
    // The driver's renderer without any override, as tyxplay --gl-info tells it.
    static std::string plainRenderer() {
        const CommandRun info = runCommand(
            "env -u MESA_GL_VERSION_OVERRIDE -u MESA_GLSL_VERSION_OVERRIDE " + shellQuote(tyxplay) + " --gl-info");
        const size_t at = info.output.find("renderer: ");
        return at == std::string::npos ? "" : info.output.substr(at + 10, info.output.find('\n', at) - at - 10);
    }

    static tyx::test::TempDir* dir_;
};

tyx::test::TempDir* PlayerProgram::dir_ = nullptr;

TEST_F(PlayerProgram, PlaysWithoutTheLauncherAndEndsWithTheMusic) {
    const CommandRun r = play("--no-launcher --window 640x360 --msaa 2 --vsync off demo.tyx");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(playerLines(r.output).empty()) << r.output;
    const std::string log = tyx::test::readFile(dir_->file("demo.log"));
    EXPECT_NE(log.find("Framebuffer with 2x MSAA"), std::string::npos) << log;
    EXPECT_NE(log.find("DEMO: Loaded demo \"demo.tyx\""), std::string::npos) << log;
}

TEST_F(PlayerProgram, StartsAtTheGivenTime) {
    // Half a second before the end of the one-second song, in each unit
    // (120 beats per minute, 8 rows per beat: 0.5 s is 1 beat, 8 rows).
    for (const char* start : {"0.5", "0.5s", "8r", "1b"}) {
        const CommandRun r = play(std::string("--no-launcher --start ") + start + " demo.tyx");
        EXPECT_EQ(r.status, 0) << start << "\n" << r.output;
    }
}

// Each way of not being able to play: exit status 1 and one line naming the
// cause and the file.
TEST_F(PlayerProgram, EachFailureExitsWithOneLineNamingItsCause) {
    tyx::test::writeFile(dir_->file("garbage.tyx"), std::string(300, '\x5a'));
    std::filesystem::create_directories(dir_->path() / "elsewhere");
    tyx::test::writeFile(dir_->file("elsewhere/demo.tyx"), tyx::test::readFile(dir_->file("demo.tyx")));
    {
        // A demo whose song cannot be decoded.
        tyx::demo::DemoPlayer player;
        ASSERT_TRUE(player.load(dir_->file("demo.tyx")));
        player.music().songData.assign(4000, 0x42);
        ASSERT_TRUE(player.save(dir_->file("badsong.tyx")));
    }
    const std::string elsewhere = dir_->file("elsewhere");
    const struct {
        const char* what;
        std::string arguments;
        std::string environment;
        std::vector<std::string> texts; // all in the one line
    } cases[] = {
        {"missing demo", "--no-launcher missing.tyx", "", {"cannot open the demo file \"missing.tyx\""}},
        {"demo is a folder", "--no-launcher elsewhere", "", {"cannot open the demo file \"elsewhere\""}},
        {"refused demo", "--no-launcher garbage.tyx", "", {"Failed to load demo. \"garbage.tyx\": "}},
        {"refused song", "--no-launcher badsong.tyx", "", {"song of \"badsong.tyx\" was refused"}},
        {"data textures in neither place",
         "--no-launcher demo.tyx",
         "cd " + shellQuote(elsewhere) + " && ",
         {"data textures are missing", "color_grad.png", "working folder"}},
        {"no display", "--no-launcher demo.tyx", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
         {"cannot open the display"}},
        {"start past the end", "--no-launcher --start 5 demo.tyx", "", {"--start", "past the end", "\"demo.tyx\""}},
    };
    for (const auto& c : cases) {
        // The data textures case runs from a folder without them.
        const CommandRun r = c.environment.rfind("cd ", 0) == 0
                                 ? runCommand(errorsOf(c.environment + "SDL_AUDIODRIVER=dummy " +
                                                       shellQuote(tyxplay) + " " + c.arguments))
                                 : play(c.arguments, c.environment);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
        const auto lines = playerLines(r.output);
        ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << r.output;
        for (const std::string& text : c.texts)
            EXPECT_NE(lines[0].find(text), std::string::npos) << c.what << ": " << text << "\n" << lines[0];
    }
}

TEST_F(PlayerProgram, DataTexturesBesideTheDemoAreFoundFromAnyFolder) {
    const CommandRun r = runCommand(errorsOf("cd / && SDL_AUDIODRIVER=dummy " + shellQuote(tyxplay) +
                                             " --no-launcher --start 0.8 " + shellQuote(dir_->file("demo.tyx"))));
    // The log goes to the working folder, which is not writable here: the
    // demo plays all the same.
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(PlayerProgram, BadCommandLinesExitWithTwoAndTheUsage) {
    for (const char* arguments : {"--frobnicate", "--window 12", "--window", "--msaa 3", "--vsync maybe",
                                  "--start -1", "--start 4x", "a.tyx b.tyx"}) {
        const CommandRun r = play(arguments);
        EXPECT_EQ(r.status, 2) << arguments << "\n" << r.output;
        EXPECT_NE(r.output.find("usage: tyxplay [options] [DEMO]"), std::string::npos) << arguments;
    }
}

TEST_F(PlayerProgram, HelpListsOptionsKeysAndTheDataFolderRule) {
    const CommandRun r = runCommand(shellQuote(tyxplay) + " --help");
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"--no-launcher", "--fullscreen", "--window WxH", "--msaa N", "--vsync on|off",
                             "--native", "--start TIME", "--loop", "--dev", "Escape", "beside the demo file first",
                             "Space", "Page Up / Down", "I / O / P", "1 / 2 / 3", "Tab"})
        EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
}

// Mesa's software renderer announces OpenGL 4.5: without the overrides the
// player says what to set, and scripts/play.sh's way of starting it sets
// them by itself.
TEST_F(PlayerProgram, MesaSoftwareRendererGetsItsOverrides) {
    const std::string renderer = plainRenderer();
    if (renderer.find("llvmpipe") == std::string::npos && renderer.find("softpipe") == std::string::npos)
        GTEST_SKIP() << "the display's OpenGL is not Mesa's software renderer: " << renderer;
    const std::string bare = "env -u MESA_GL_VERSION_OVERRIDE -u MESA_GLSL_VERSION_OVERRIDE";
    const CommandRun refused = play("--no-launcher demo.tyx", bare);
    EXPECT_EQ(refused.status, 1) << refused.output;
    const auto lines = playerLines(refused.output);
    ASSERT_EQ(lines.size(), 1u) << refused.output;
    EXPECT_NE(lines[0].find("MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460"), std::string::npos)
        << lines[0];

    const CommandRun played = runCommand(
        "cd " + shellQuote(dir_->path().string()) + " && " + bare + " SDL_AUDIODRIVER=dummy bash -c " +
        shellQuote("source " + shellQuote(scripts + "/mesa-overrides.sh") + " " + shellQuote(tyxplay) + " && " +
                   shellQuote(tyxplay) + " --no-launcher demo.tyx"));
    EXPECT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("MESA_GL_VERSION_OVERRIDE=4.6"), std::string::npos) << played.output;
}

} // namespace
