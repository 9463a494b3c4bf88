// The player program plays a generated demo on a real (or Xvfb) display
// with SDL's dummy sound: to the end of the music by itself, or until Escape.
#include <SDL.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "DisplayFixture.h"
#include "app/Entry.h"
#include "app/Quorla.h"
#include "core/Log.h"
#include "demo/DemoPlayer.h"

namespace tyx::app {
namespace {

using Clock = std::chrono::steady_clock;

// Each test gets its own working folder, with a link to the data folder, and a demo generated into
// it.
class Play : public test::DisplayTest {
protected:
    void SetUp() override {
        test::DisplayTest::SetUp();
        // When the display fixture skips the test, setup stops before anything is made on disk.
        if (IsSkipped()) return;
        // The working folder is the test's own: the demo and the data
        // textures go there, as beside the program.
        std::filesystem::create_directory_symlink(std::string(TYX_DATA_ROOT) + "/data", dir.path() / "data");
    }
    void makeDemo(double seconds) {
        // The paths are single-quoted so that spaces in them survive the shell; for example
        // makeDemo(2) writes demo.tyx with two seconds of music.
        const std::string command = std::string("'") + TYX_GEN_EXE + "' demo '" + dir.file("demo.tyx") +
                                    "' --seconds " + std::to_string(seconds);
        // A nonzero exit of the generator fails the test and prints the command.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(Play, ThePlayerPlaysToTheEndOfTheMusicAndLeavesNothingAlive) {
    makeDemo(2);
    // The entry opens the log itself.
    core::Log::instance().close();
    // When the launcher dialog appears, its "run" button is pressed, so the player starts with no
    // one at the display.
    test::whenLauncherShown([](void* dialog) {
        auto* run = static_cast<GtkWidget*>(test::findWidget(dialog, "run"));
        ASSERT_NE(run, nullptr);
        gtk_button_clicked(GTK_BUTTON(run));
    });
    const auto start = Clock::now();
    EXPECT_EQ(runPlayer("demo.tyx"), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string log = logText();
    // The lower bound shows the player waited for the music; the upper bound catches a player that
    // never ends.
    EXPECT_GE(seconds, 1.9) << "it plays the two seconds of music";
    EXPECT_LT(seconds, 60) << log;
    std::smatch m;
    // The object count logged at start must equal the one logged at the end; any object still
    // alive would raise the end count.
    ASSERT_TRUE(std::regex_search(log, m, std::regex("DEBUG-INIT: Object count (\\d+)\n"))) << log;
    const std::string initial = m[1];
    ASSERT_TRUE(std::regex_search(log, m, std::regex("DEBUG-TERM: Object count (\\d+)\n"))) << log;
    EXPECT_EQ(m[1], initial) << "nothing is left alive\n" << log;
    for (const char* line :
         {"DEMO: initiate\n", "Framebuffer with 4x MSAA\n", "DEMO: Loaded demo \"demo.tyx\"\n", "DEMO: terminate\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // None of these failure texts may appear anywhere in the log.
    for (const char* line : {"Unable to init", "Failed to load demo.", "EXCEPTION", "GL_INVALID"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(Play, EscapeEndsThePlayEarly) {
    // The music lasts 30 seconds, so an end within 100 frames can only come from Escape.
    makeDemo(30);
    Quorla app("demo.tyx");
    app.settings = Quorla::startSettings();
    app.settings.samples = 1;
    ASSERT_TRUE(app.open()) << logText();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(app.runFrame()) << "the demo plays";
    const double playing = demo::DemoPlayer::instance().music().time;
    // A key-up of Escape is addressed to the app's own window; SDL_PushEvent returns 1 once it is
    // queued.
    SDL_Event key{};
    key.type = SDL_KEYUP;
    key.key.windowID = SDL_GetWindowID(app.window());
    key.key.state = SDL_RELEASED;
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    int frames = 0;
    // The loop ends when runFrame returns false or after 100 frames, whichever comes first.
    while (app.runFrame() && frames < 100)
        ++frames;
    EXPECT_LT(frames, 100) << "Escape ends the frame loop";
    EXPECT_LT(demo::DemoPlayer::instance().music().time, 16 * 10.0) << "long before the music's end";
    // The music time must not be earlier than it was before Escape.
    EXPECT_GE(demo::DemoPlayer::instance().music().time, playing);
    app.close();
    EXPECT_NE(logText().find("DEMO: terminate\n"), std::string::npos);
}

} // namespace
} // namespace tyx::app
