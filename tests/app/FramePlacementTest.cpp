// The player's window: the 16:9 frame keeps its shape with black bars when
// the window has another shape, and the window takes the demo's title.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "Song.h"
#include "Textures.h"
#include "app/Quorla.h"
#include "demo/DemoBuilder.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "vg/Paint.h"
#include "vg/Path.h"
#include "demo/DemoPlayer.h"
#include "rend/Device.h"
#include "vg/Context.h"

namespace tyx::app {
namespace {

// White backdrop, a red circle of radius 200 units at the surface's centre.
void makeCircleDemo(const std::string& path) {
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    player.reset();
    demo::DemoBuilder builder(player);
    auto root = demo::make::group("root");
    root->appendChild(demo::make::model("circle", demo::make::circle({640, 360}, 200),
                                     demo::make::solid({1, 0, 0, 1})));
    ASSERT_NE(builder.addScene("circle", root, {1, 1, 1, 1}), nullptr);
    ASSERT_TRUE(builder.addLaneEntry(0, "circle", 0, 1e6f));
    builder.setSong(gen::encodeOgg(gen::synthesiseSong(4, 120, demo::Music::outputFrequency),
                                   demo::Music::outputFrequency),
                    120, 8, "Round Thing");
    for (int c : {demo::DemoPlayer::BackgroundRed, demo::DemoPlayer::BackgroundGreen, demo::DemoPlayer::BackgroundBlue})
        builder.setChannel(demo::DemoPlayer::Channel(c), demo::make::constant(255));
    ASSERT_TRUE(builder.save(path));
    player.reset();
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // bottom row first, as GL reads
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    bool black(int x, int y) const { return at(x, y)[0] < 8 && at(x, y)[1] < 8 && at(x, y)[2] < 8; }
    bool red(int x, int y) const { return at(x, y)[0] > 200 && at(x, y)[1] < 60; }
};

class FramePlacement : public test::DisplayTest {
protected:
    void SetUp() override {
        test::DisplayTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(gen::writeDataTextures(dir.path().string()));
        makeCircleDemo("circle.tyx");
    }
    // One frame drawn into the window's back buffer and read back.
    Pixels frame(Quorla& app) {
        demo::DemoPlayer& player = demo::DemoPlayer::instance();
        app.device->resetDevice();
        player.render();
        player.postProcess();
        Pixels p;
        SDL_GL_GetDrawableSize(app.window(), &p.width, &p.height);
        p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        return p;
    }
    // Resizes the window and runs frames until the player has seen it.
    void resizeTo(Quorla& app, int width, int height) {
        SDL_SetWindowSize(app.window(), width, height);
        for (int i = 0; i < 200 && app.device->backbufferWidth() != width; ++i) {
            SDL_Delay(5);
            ASSERT_TRUE(app.runFrame());
        }
        ASSERT_EQ(app.device->backbufferWidth(), width);
        ASSERT_EQ(app.device->backbufferHeight(), height);
    }
};

// Extent of the red run through (x, y) along a row or a column.
int redRun(const Pixels& p, int x, int y, int dx, int dy) {
    int n = 0;
    for (int i = x, j = y; i >= 0 && j >= 0 && i < p.width && j < p.height && p.red(i, j); i += dx, j += dy)
        ++n;
    for (int i = x - dx, j = y - dy; i >= 0 && j >= 0 && i < p.width && j < p.height && p.red(i, j); i -= dx, j -= dy)
        ++n;
    return n;
}

TEST_F(FramePlacement, AWideWindowShowsThePillarboxedFrameUnstretched) {
    PlayerOptions options;
    options.demoPath = "circle.tyx";
    Quorla app(options);
    app.settings = Quorla::startSettings();
    app.settings.samples = 1;
    app.settings.decorated = true;
    ASSERT_TRUE(app.open()) << logText();
    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "Round Thing") << "the demo's title";

    resizeTo(app, 1600, 600);
    const Pixels p = frame(app);
    ASSERT_EQ(p.width, 1600);
    // The frame is 600 * 16 / 9 = 1066.7 -> 1067 wide, centred: bars of 266
    // and 267 pixels.
    for (int y : {5, 300, 594}) {
        EXPECT_TRUE(p.black(0, y) && p.black(265, y)) << y;
        EXPECT_FALSE(p.black(266, y)) << y;
        EXPECT_FALSE(p.black(1332, y)) << y;
        EXPECT_TRUE(p.black(1333, y) && p.black(1599, y)) << y;
    }
    // The circle: 200 units at 600 / 720 pixels per unit is 333 pixels
    // across, in both directions.
    const int across = redRun(p, 800, 300, 1, 0), down = redRun(p, 800, 300, 0, 1);
    EXPECT_NEAR(across, 333, 3);
    EXPECT_NEAR(down, 333, 3);

    // A tall window: bars above and below.
    resizeTo(app, 640, 600);
    const Pixels q = frame(app);
    // 640 * 9 / 16 = 360 high, from y = 120.
    EXPECT_TRUE(q.black(320, 119) && q.black(320, 0));
    EXPECT_FALSE(q.black(320, 120));
    EXPECT_FALSE(q.black(320, 479));
    EXPECT_TRUE(q.black(320, 480) && q.black(320, 599));
    EXPECT_NEAR(redRun(q, 320, 300, 1, 0), redRun(q, 320, 300, 0, 1), 2);
    app.close();
}

// With native resolution the player's targets take the frame's size in the
// window and follow its resizes; the picture is placed as before.
TEST_F(FramePlacement, ANativeFrameTakesItsSizeInTheWindow) {
    PlayerOptions options;
    options.demoPath = "circle.tyx";
    Quorla app(options);
    app.settings = Quorla::startSettings();
    app.settings.samples = 1;
    app.settings.decorated = true;
    app.settings.nativeResolution = true;
    ASSERT_TRUE(app.open()) << logText();
    demo::DemoPlayer& player = demo::DemoPlayer::instance();

    const struct {
        int width, height;           // the window
        int frameWidth, frameHeight; // the frame's rectangle in it
        int left;                    // its first column
    } cases[] = {
        {1600, 600, 1067, 600, 266}, // pillarbox
        {1920, 1080, 1920, 1080, 0}, // the whole window, larger than 1280 x 720
        {1280, 720, 1280, 720, 0},   // back to the default targets
    };
    for (const auto& c : cases) {
        resizeTo(app, c.width, c.height);
        EXPECT_EQ(player.frameWidth(), c.frameWidth) << c.width;
        EXPECT_EQ(player.frameHeight(), c.frameHeight) << c.width;
        EXPECT_EQ(player.context()->targetWidth(), c.frameWidth) << c.width;
        const Pixels p = frame(app);
        const int middle = c.height / 2;
        if (c.left > 0) {
            EXPECT_TRUE(p.black(c.left - 1, middle)) << c.width;
            EXPECT_FALSE(p.black(c.left, middle)) << c.width;
        }
        // The circle, 400 units across, scaled with the frame.
        const int across = redRun(p, c.width / 2, middle, 1, 0), down = redRun(p, c.width / 2, middle, 0, 1);
        EXPECT_NEAR(across, 400 * c.frameHeight / 720, 3) << c.width;
        EXPECT_NEAR(down, 400 * c.frameHeight / 720, 3) << c.width;
    }
    app.close();
}

} // namespace
} // namespace tyx::app
