// The frame watchdog of the player and the capture tool: a frame over the
// limit ends the process with one line naming the program, the demo, the
// frame's time and what it ran.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "demo/FrameWatchdog.h"

namespace tyx::demo {
namespace {

using namespace std::chrono_literals;

TEST(FrameWatchdogDeathTest, AFrameOverTheLimitEndsTheProgramNamingItsEffect) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FrameWatchdog guard(0.2, "tyxplay", "/demos/endless.tyx");
            guard.begin(1.5, "the custom shader effect \"endless\"");
            std::this_thread::sleep_for(10s);
        },
        ::testing::ExitedWithCode(1),
        "^tyxplay: \"/demos/endless.tyx\": the frame at 1.500 s took longer than 0.2 s \\(--frame-limit\\) while "
        "running the custom shader effect \"endless\"; a shader that never finishes, or more drawing than this "
        "computer can do\\?\n$");
}

// Frames that end in time, a guard between frames and one without a limit
// let the program go on.
TEST(FrameWatchdog, FramesWithinTheLimitAndNoLimitGoOn) {
    {
        FrameWatchdog guard(0.3, "tyxplay", "demo.tyx");
        for (int i = 0; i < 5; ++i) {
            guard.begin(i / 60.0, "no post effect");
            std::this_thread::sleep_for(100ms);
            guard.end();
        }
        std::this_thread::sleep_for(500ms); // between frames
    }
    FrameWatchdog none(0, "tyxplay", "demo.tyx");
    none.begin(0, "no post effect");
    std::this_thread::sleep_for(100ms);
    none.end();
    SUCCEED();
}

} // namespace
} // namespace tyx::demo
