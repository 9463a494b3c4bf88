/*
 * Checks two size helpers against tables of cases: drawablePixels, which turns a size event's
 * window coordinates into drawable pixels by the ratio of the window's current drawable size to
 * its window size, and limitPixels, which caps a size side by side. Each row carries a label that
 * is streamed into its failure messages, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "app/DrawableSize.h"

namespace tyx::app {
namespace {

// The expectations fix the rounding. For example, 641 x 361 with a 1280 x 720 window and a 1920 x
// 1080 drawable gives 641 * 1920 / 1280 = 961.5 and 361 * 1080 / 720 = 541.5, expected as 962 x
// 542, so halves round up. A zero window or drawable size passes the event's size through
// unchanged.
TEST(DrawableSize, SizeEventsBecomeDrawablePixels) {
    const struct {
        int width, height;                 // the size event's data (window coordinates)
        int windowWidth, windowHeight;     // the window's size now
        int drawableWidth, drawableHeight; // its drawable's size now
        PixelSize want;
        const char* what;
    } cases[] = {
        {1280, 720, 1280, 720, 1280, 720, {1280, 720}, "an ordinary display"},
        {1280, 720, 1280, 720, 2560, 1440, {2560, 1440}, "high DPI, twice the pixels"},
        {1366, 768, 1366, 768, 2049, 1152, {2049, 1152}, "a fractional scale: the drawable's own size"},
        {640, 360, 1280, 720, 2560, 1440, {1280, 720}, "an event older than the window's size, scaled"},
        {641, 361, 1280, 720, 1920, 1080, {962, 542}, "scaled to the nearest pixel"},
        {0, 0, 1280, 720, 2560, 1440, {0, 0}, "minimised: empty"},
        {1280, 0, 1280, 720, 2560, 1440, {2560, 0}, "one empty side stays empty"},
        {1280, 720, 0, 0, 0, 0, {1280, 720}, "no window size to scale by: taken as pixels"},
        {800, 600, 800, 600, 0, 0, {800, 600}, "no drawable size: taken as pixels"},
        {16384, 16384, 16384, 16384, 32768, 32768, {32768, 32768}, "huge, without overflow"},
    };
    for (const auto& c : cases) {
        const PixelSize got =
            drawablePixels(c.width, c.height, c.windowWidth, c.windowHeight, c.drawableWidth, c.drawableHeight);
        // EXPECT rather than ASSERT keeps the loop going, so one run reports every failing row.
        EXPECT_EQ(got.width, c.want.width) << c.what;
        EXPECT_EQ(got.height, c.want.height) << c.what;
    }
}

// Each side is capped by its own limit without keeping the shape, so 20000 x 1080 becomes 16384 x
// 1080. A 0 x 0 limit leaves any size as it is.
TEST(DrawableSize, SizesAreLimitedSideBySide) {
    const struct {
        PixelSize size, most, want;
        const char* what;
    } cases[] = {
        {{1920, 1080}, {16384, 16384}, {1920, 1080}, "within the limit"},
        {{16384, 16384}, {16384, 16384}, {16384, 16384}, "at the limit"},
        {{20000, 1080}, {16384, 16384}, {16384, 1080}, "too wide: only the width"},
        {{1080, 40000}, {16384, 8192}, {1080, 8192}, "too tall, each side its own limit"},
        {{0, 0}, {16384, 16384}, {0, 0}, "empty stays empty"},
        {{30000, 30000}, {0, 0}, {30000, 30000}, "no limit known"},
    };
    for (const auto& c : cases) {
        const PixelSize got = limitPixels(c.size, c.most);
        EXPECT_EQ(got.width, c.want.width) << c.what;
        EXPECT_EQ(got.height, c.want.height) << c.what;
    }
}

} // namespace
} // namespace tyx::app
