#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demo/FrameFit.h"

namespace tyx::demo {
namespace {

std::string name(int width, int height, FrameFit fit) {
    return std::to_string(width) + "x" + std::to_string(height) + " fit " + std::to_string(int(fit));
}

TEST(FrameFit, BarsCropOrStretchAFrameIntoAnyOutput) {
    const struct {
        int width, height;
        FrameFit fit;
        FrameRect want;
    } cases[] = {
        {1280, 720, FrameFit::Bars, {0, 0, 1280, 720}},
        {3840, 2160, FrameFit::Bars, {0, 0, 3840, 2160}},
        {7680, 4320, FrameFit::Bars, {0, 0, 7680, 4320}},
        // 600 * 16 / 9 = 1066.7: 1066, so that the two bars are 267 each.
        {1600, 600, FrameFit::Bars, {267, 0, 1066, 600}},    // pillarbox
        {1280, 1024, FrameFit::Bars, {0, 152, 1280, 720}},   // 5:4 letterbox
        {1024, 768, FrameFit::Bars, {0, 96, 1024, 576}},     // 4:3
        {1920, 1200, FrameFit::Bars, {0, 60, 1920, 1080}},   // 16:10
        {1680, 1050, FrameFit::Bars, {0, 52, 1680, 946}},    // 16:10, 945 exactly: even bars need 944 or 946
        {2560, 1080, FrameFit::Bars, {320, 0, 1920, 1080}},  // 21:9
        {3440, 1440, FrameFit::Bars, {440, 0, 2560, 1440}},  // 21:9
        {5120, 1440, FrameFit::Bars, {1280, 0, 2560, 1440}}, // 32:9
        {1080, 1920, FrameFit::Bars, {0, 656, 1080, 608}},   // portrait, 607.5 exactly
        {1000, 1000, FrameFit::Bars, {0, 219, 1000, 562}},   // square, 562.5 exactly
        {16384, 16384, FrameFit::Bars, {0, 3584, 16384, 9216}},
        // Nearly 16:9: a 1-pixel bar would be a seam; the frame takes the
        // whole output, a fraction of a pixel off its shape.
        {1366, 768, FrameFit::Bars, {0, 0, 1366, 768}},
        {1281, 721, FrameFit::Bars, {0, 0, 1281, 721}},
        {1360, 768, FrameFit::Bars, {0, 1, 1360, 766}}, // 765 exactly: one row above and below
        // Tiny outputs keep at least one pixel of frame.
        {1, 1, FrameFit::Bars, {0, 0, 1, 1}},
        {2, 3, FrameFit::Bars, {0, 1, 2, 1}},
        {2, 100, FrameFit::Bars, {0, 49, 2, 2}},
        {100, 1, FrameFit::Bars, {49, 0, 2, 1}},
        {16, 9, FrameFit::Bars, {0, 0, 16, 9}},
        {1280, 1024, FrameFit::Crop, {-270, 0, 1820, 1024}},  // sides cut
        {1600, 600, FrameFit::Crop, {0, -150, 1600, 900}},    // top and bottom cut
        {1080, 1920, FrameFit::Crop, {-1167, 0, 3414, 1920}}, // portrait: 3413.3, cut evenly
        {1, 1, FrameFit::Crop, {0, 0, 1, 1}},
        {1600, 600, FrameFit::Stretch, {0, 0, 1600, 600}},
        {0, 600, FrameFit::Bars, {0, 0, 0, 600}}, // an empty output is left as it is
        {-5, 600, FrameFit::Crop, {0, 0, -5, 600}},
    };
    for (const auto& c : cases) {
        const FrameRect r = fitFrame(c.width, c.height, 16, 9, c.fit);
        EXPECT_EQ(r.x, c.want.x) << name(c.width, c.height, c.fit);
        EXPECT_EQ(r.y, c.want.y) << name(c.width, c.height, c.fit);
        EXPECT_EQ(r.width, c.want.width) << name(c.width, c.height, c.fit);
        EXPECT_EQ(r.height, c.want.height) << name(c.width, c.height, c.fit);
    }
}

// Over every output from 1 x 1 to 300 x 300 and a band of large ones: the
// frame keeps one side of the output, is centred with equal bars (or an equal
// cut) at both ends, stays within one pixel of its exact size, and bars
// never leave the output.
TEST(FrameFit, BarsAndCutsAreEvenAndTheShapeWithinAPixel) {
    auto check = [](int width, int height, FrameFit fit) {
        const FrameRect r = fitFrame(width, height, 1280, 720, fit);
        const std::string at = name(width, height, fit);
        ASSERT_GE(r.width, 1) << at;
        ASSERT_GE(r.height, 1) << at;
        // Equal margins: x = (width - r.width) / 2 exactly.
        ASSERT_EQ(2 * r.x, width - r.width) << at;
        ASSERT_EQ(2 * r.y, height - r.height) << at;
        if (fit == FrameFit::Bars) {
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.width <= width && r.height <= height) << at;
        } else {
            ASSERT_TRUE(r.x <= 0 && r.y <= 0 && r.width >= width && r.height >= height) << at;
        }
        ASSERT_TRUE(r.width == width || r.height == height) << at;
        // The side that was computed is within one pixel of the exact one.
        const double exactWidth = r.height * 16.0 / 9.0, exactHeight = r.width * 9.0 / 16.0;
        if (r.height == height && r.width != width) {
            ASSERT_LE(std::abs(r.width - exactWidth), 1.0) << at;
        }
        // A frame of less than one exact row keeps one row.
        if (r.width == width && r.height != height && exactHeight >= 1) {
            ASSERT_LE(std::abs(r.height - exactHeight), 1.0) << at;
        }
    };
    for (FrameFit fit : {FrameFit::Bars, FrameFit::Crop}) {
        for (int w = 1; w <= 300; ++w)
            for (int h = 1; h <= 300; ++h)
                check(w, h, fit);
        for (int w = 7600; w <= 7700; ++w)
            for (int h : {1, 2, 3, 4319, 4320, 4321, 16383, 16384})
                check(w, h, fit);
    }
}

} // namespace
} // namespace tyx::demo

namespace tyx::demo {
namespace {

TEST(FrameFit, FramesBeyondTheTargetLimitsShrinkKeepingTheirShape) {
    const int64_t eightK = int64_t(7680) * 4320;
    const struct {
        int width, height, maxSide;
        int64_t maxPixels;
        int wantWidth, wantHeight;
        const char* what;
    } cases[] = {
        {1920, 1080, 16384, eightK, 1920, 1080, "fits: unchanged"},
        {7680, 4320, 16384, eightK, 7680, 4320, "exactly the pixel bound"},
        {16384, 9216, 16384, eightK, 7680, 4320, "16384 square window: down to 8K"},
        {20000, 11250, 16384, 0, 16384, 9216, "over the driver's side"},
        {3000, 20000, 8192, 0, 1228, 8192, "a tall frame over the side"},
        {15360, 8640, 8192, eightK, 7680, 4320, "both bounds: the tighter one"},
        {2, 1, 1, 0, 1, 1, "never below one pixel"},
        {1920, 1080, 0, 0, 1920, 1080, "no bounds"},
    };
    for (const auto& c : cases) {
        const FrameRect r = limitFrame(c.width, c.height, c.maxSide, c.maxPixels);
        EXPECT_EQ(r.width, c.wantWidth) << c.what;
        EXPECT_EQ(r.height, c.wantHeight) << c.what;
        if (c.maxPixels > 0) {
            EXPECT_LE(int64_t(r.width) * r.height, c.maxPixels) << c.what;
        }
        if (c.maxSide > 0) {
            EXPECT_LE(std::max(r.width, r.height), c.maxSide) << c.what;
        }
    }
}

} // namespace
} // namespace tyx::demo
