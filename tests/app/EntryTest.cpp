/*
 * Runs the player's entry point, runPlayer, end to end under a real X display and judges it by its
 * exit code and the log file it writes. The fixture closes the log that DisplayTest opened, so the
 * entry can open it itself. placeUndecodableFiles creates the files whose presence makes the
 * launcher appear but which fail to decode. press must be called before runPlayer: it registers a
 * click on a named launcher button, which is made from inside the dialog's modal loop once the
 * dialog has been drawn.
 */
#include <gtk/gtk.h>

#include <filesystem>
#include <regex>
#include <string>

#include "DisplayFixture.h"
#include "app/Entry.h"
#include "core/Log.h"
#include "support/TempDir.h"

namespace tyx::app {
namespace {

using test::findWidget;
using test::whenLauncherShown;

class Entry : public test::DisplayTest {
protected:
    void SetUp() override {
        test::DisplayTest::SetUp();
        // The entry opens the log itself.
        core::Log::instance().close();
    }
    // A demo file and data textures that are there (the launcher is shown
    // only then) but cannot be decoded.
    void placeUndecodableFiles() {
        test::writeFile(dir.file("demo.tyx"), "not a demo");
        std::filesystem::create_directory(dir.path() / "data");
        for (const char* name : {"color_grad", "color_lut", "noise", "perlin", "bluenoise256"})
            test::writeFile(dir.file(std::string("data/") + name + ".png"), "not a picture");
    }
    // ASSERT_NE inside the lambda returns only from the lambda, not from the test, so a missing
    // button records a failure and no click is made.
    void press(const char* button) {
        whenLauncherShown([button](void* dialog) {
            auto* w = static_cast<GtkWidget*>(findWidget(dialog, button));
            ASSERT_NE(w, nullptr);
            gtk_button_clicked(GTK_BUTTON(w));
        });
    }
};

// Cancel ends the run with 0. regex_match must cover the whole log, so any extra line fails the
// test. Equal init and term object counts mean that every object the run created was destroyed.
TEST_F(Entry, CancelLeavesOnlyTheObjectCounts) {
    placeUndecodableFiles();
    press("cancel");
    EXPECT_EQ(runPlayer("demo.tyx"), 0);
    std::string log = logText();
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(log, m, std::regex("DEBUG-INIT: Object count (\\d+)\n\nDEBUG-TERM: Object count (\\d+)\n\n")))
        << log;
    EXPECT_EQ(m[1], m[2]) << "nothing is left alive";
}

// Run opens the GL window, and then the player's start fails on the first undecodable texture,
// giving exit code 1. The log lines are matched as substrings. The log must be closed again after
// the failed start.
TEST_F(Entry, RunOpensTheWindowAndStopsWhereThePlayerCannotStart) {
    placeUndecodableFiles();
    press("run");
    EXPECT_EQ(runPlayer("demo.tyx"), 1);
    std::string log = logText();
    // The launcher's 4x is not the window's: its pixel format has one sample.
    for (const char* line :
         {"Trying to find a  pixelformat with 1 x MSAA\n", "\t[driver]\n", "\t\tGL_VERSION: 4.6", "\tGLEW_VERSION_4_6\n",
          "Unable to init DemoPlayer\n", "Application: the player cannot start: DEMO: cannot load \"data/color_grad.png\"",
          "DEBUG-TERM: Object count "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("EXCEPTION"), std::string::npos) << log;
    EXPECT_FALSE(core::Log::instance().isOpen());
}

// Each bad file must end with exit code 1 before any window exists. The absence of a "pixelformat"
// line shows that no GL window was created.
TEST_F(Entry, AMissingOrEmptyDemoStopsBeforeTheLauncher) {
    test::writeFile(dir.file("empty.tyx"), "");
    const struct {
        const char* file;
        const char* line;
    } cases[] = {
        {"missing.tyx", "Application: cannot open the demo file \"missing.tyx\": No such file"},
        {"empty.tyx", "Application: cannot open the demo file \"empty.tyx\": it is empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runPlayer(c.file), 1) << c.file;
        const std::string log = logText();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("pixelformat"), std::string::npos) << "no window was opened\n" << log;
    }
}

} // namespace
} // namespace tyx::app
