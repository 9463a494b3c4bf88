#include <gtest/gtest.h>

#include "demo/FrameFit.h"

namespace tyx::demo {
namespace {

TEST(FrameFit, BarsCropOrStretchAFrameIntoAnyOutput) {
    const struct {
        int width, height;
        FrameFit fit;
        FrameRect want;
    } cases[] = {
        {1280, 720, FrameFit::Bars, {0, 0, 1280, 720}},
        {3840, 2160, FrameFit::Bars, {0, 0, 3840, 2160}},
        {1600, 600, FrameFit::Bars, {266, 0, 1067, 600}},   // pillarbox
        {1280, 1024, FrameFit::Bars, {0, 152, 1280, 720}},  // letterbox
        {1920, 1200, FrameFit::Bars, {0, 60, 1920, 1080}},  // 16:10
        {1280, 1024, FrameFit::Crop, {-270, 0, 1820, 1024}}, // sides cut
        {1600, 600, FrameFit::Crop, {0, -150, 1600, 900}},   // top and bottom cut
        {1600, 600, FrameFit::Stretch, {0, 0, 1600, 600}},
        {0, 600, FrameFit::Bars, {0, 0, 0, 600}}, // an empty output is left as it is
    };
    for (const auto& c : cases) {
        const FrameRect r = fitFrame(c.width, c.height, 16, 9, c.fit);
        EXPECT_EQ(r.x, c.want.x) << c.width << "x" << c.height << " fit " << int(c.fit);
        EXPECT_EQ(r.y, c.want.y) << c.width << "x" << c.height << " fit " << int(c.fit);
        EXPECT_EQ(r.width, c.want.width) << c.width << "x" << c.height << " fit " << int(c.fit);
        EXPECT_EQ(r.height, c.want.height) << c.width << "x" << c.height << " fit " << int(c.fit);
    }
}

} // namespace
} // namespace tyx::demo
