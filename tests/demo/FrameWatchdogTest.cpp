// The player's frame guard: a frame over the limit ends the process with
// one line naming the demo, the frame's time and what it ran.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/FrameGuard.h"

namespace tyx::app {
namespace {

using namespace std::chrono_literals;

TEST(FrameGuardDeathTest, AFrameOverTheLimitEndsThePlayerNamingItsEffect) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FrameGuard guard(0.2, "/demos/endless.tyx");
            guard.begin(1.5, "the custom shader effect \"endless\"");
            std::this_thread::sleep_for(10s);
        },
        ::testing::ExitedWithCode(1),
        "^tyxplay: \"/demos/endless.tyx\": the frame at 1.500 s took longer than 0.2 s \\(--frame-limit\\) while "
        "running the custom shader effect \"endless\"; a shader that never finishes");
}

// Frames that end in time, a guard between frames and one without a limit
// let the program go on.
TEST(FrameGuard, FramesWithinTheLimitAndNoLimitGoOn) {
    {
        FrameGuard guard(0.3, "demo.tyx");
        for (int i = 0; i < 5; ++i) {
            guard.begin(i / 60.0, "no post effect");
            std::this_thread::sleep_for(100ms);
            guard.end();
        }
        std::this_thread::sleep_for(500ms); // between frames
    }
    FrameGuard none(0, "demo.tyx");
    none.begin(0, "no post effect");
    std::this_thread::sleep_for(100ms);
    none.end();
    SUCCEED();
}

} // namespace
} // namespace tyx::app
