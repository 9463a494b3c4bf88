// The player's window: the 16:9 frame keeps its shape with black bars when
// the window has another shape, and the window takes the demo's title.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "Song.h"
#include "Textures.h"
#include "app/Quorla.h"
#include "demo/BlitEffect.h"
#include "demo/BlurEffect.h"
#include "demo/DemoBuilder.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "vg/Paint.h"
#include "vg/Path.h"
#include "demo/DemoPlayer.h"
#include "demo/RenderTargets.h"
#include "rend/Device.h"
#include "rend/DeviceError.h"
#include "vg/Context.h"

namespace tyx::app {
namespace {

// White backdrop, a red circle of radius 200 units at the surface's centre;
// with `glow` on a dark backdrop and with the blur on, no noise.
void makeCircleDemo(const std::string& path, bool glow = false) {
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
        builder.setChannel(demo::DemoPlayer::Channel(c), demo::make::constant(glow ? 20 : 255));
    if (glow) {
        builder.setChannel(demo::DemoPlayer::EffectSelect, demo::make::constant(1));
        builder.setChannel(demo::DemoPlayer::BlurPasses, demo::make::constant(3));
        builder.setChannel(demo::DemoPlayer::BlurThreshold, demo::make::constant(0.3));
        builder.setChannel(demo::DemoPlayer::BlurGain, demo::make::constant(2));
        builder.setChannel(demo::DemoPlayer::FxAmount, demo::make::constant(0.8));
        builder.setChannel(demo::DemoPlayer::NoiseAmount, demo::make::constant(0));
    }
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

// The window's back buffer, all of the drawable.
Pixels readWindow(SDL_Window* window) {
    Pixels p;
    SDL_GL_GetDrawableSize(window, &p.width, &p.height);
    p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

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
        return readWindow(app.window());
    }
    // The circle demo's options, and the settings of a decorated window
    // with one sample a pixel.
    static PlayerOptions circle() {
        PlayerOptions options;
        options.demoPath = "circle.tyx";
        return options;
    }
    static void windowed(Quorla& app, bool native) {
        app.settings = Quorla::startSettings();
        app.settings.samples = 1;
        app.settings.decorated = true;
        app.settings.nativeResolution = native;
    }
    // Resizes the window and runs frames until the player has seen it.
    void resizeTo(Quorla& app, int width, int height) {
        SDL_SetWindowSize(app.window(), width, height);
        for (int i = 0; i < 200 && (app.device->backbufferWidth() != width || app.device->backbufferHeight() != height);
             ++i) {
            SDL_Delay(5);
            ASSERT_TRUE(app.runFrame());
        }
        ASSERT_EQ(app.device->backbufferWidth(), width);
        ASSERT_EQ(app.device->backbufferHeight(), height);
    }
    // A smaller viewport limit stands in for a driver's that a window can
    // exceed: 1000x600, with the window made 1600x900 and frames run until
    // the player draws in the limited size.
    void growBeyondAViewportLimit(Quorla& app, const std::string& at) {
        app.viewportLimit = {1000, 600};
        SDL_SetWindowSize(app.window(), 1600, 900);
        for (int i = 0; i < 400 && app.device->backbufferWidth() != 1000; ++i) {
            SDL_Delay(5);
            ASSERT_TRUE(app.runFrame());
        }
        ASSERT_EQ(app.device->backbufferWidth(), 1000) << at;
        ASSERT_EQ(app.device->backbufferHeight(), 600) << at;
    }
};

// The rectangle of non-black pixels: the frame's, since the demo's backdrop
// is white. Empty (width 0) when every pixel is black.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};
Box pictureBox(const Pixels& p) {
    int left = p.width, right = -1, bottom = p.height, top = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!p.black(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
    if (right < 0) return {};
    return {left, bottom, right - left + 1, top - bottom + 1};
}

// A window event for `window` as the window system sends it.
SDL_Event windowEvent(SDL_Window* window, uint8_t event, int data1, int data2) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window);
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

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
    Quorla app(circle());
    windowed(app, false);
    ASSERT_TRUE(app.open()) << logText();
    EXPECT_STREQ(SDL_GetWindowTitle(app.window()), "Round Thing") << "the demo's title";

    resizeTo(app, 1600, 600);
    const Pixels p = frame(app);
    ASSERT_EQ(p.width, 1600);
    // The frame is 600 * 16 / 9 = 1066.7 -> 1066 wide, centred: bars of 267
    // pixels at both sides.
    for (int y : {5, 300, 594}) {
        EXPECT_TRUE(p.black(0, y) && p.black(266, y)) << y;
        EXPECT_FALSE(p.black(267, y)) << y;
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
    Quorla app(circle());
    windowed(app, true);
    ASSERT_TRUE(app.open()) << logText();
    demo::DemoPlayer& player = demo::DemoPlayer::instance();

    const struct {
        int width, height;           // the window
        int frameWidth, frameHeight; // the frame's rectangle in it
        int left;                    // its first column
    } cases[] = {
        {1600, 600, 1066, 600, 267}, // pillarbox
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

namespace tyx::app {
namespace {

// Windows of many shapes, each drawn at 1280 x 720 and scaled, and at native
// resolution: the picture's rectangle is the frame's, exact to the pixel and
// with equal bars at both ends; everything else is black. The sizes are
// the window's; the expected rectangles follow from 16:9 by hand.
TEST_F(FramePlacement, EveryWindowShapeGetsEvenBarsExactToThePixel) {
    const struct {
        int width, height;
        Box frame; // x, y from the lower left, as GL reads
        const char* what;
    } cases[] = {
        {1024, 768, {0, 96, 1024, 576}, "4:3"},
        {1000, 800, {0, 119, 1000, 562}, "5:4, 562.5 rows: 562 for equal bars"},
        {1280, 800, {0, 40, 1280, 720}, "16:10"},
        {1680, 720, {200, 0, 1280, 720}, "21:9"},
        {1920, 540, {480, 0, 960, 540}, "32:9"},
        {540, 960, {0, 328, 540, 304}, "portrait, 303.75 rows: 304"},
        {600, 600, {0, 131, 600, 338}, "square, 337.5 rows: 338"},
        {1366, 768, {0, 0, 1366, 768}, "a laptop's 16:9 that is not: no one-pixel seam"},
        {1281, 721, {0, 0, 1281, 721}, "odd sides, within a pixel of 16:9"},
        {1281, 600, {107, 0, 1067, 600}, "odd width, 1066.7 columns: 1067"},
        {16, 9, {0, 0, 16, 9}, "tiny 16:9"},
        {2, 3, {0, 1, 2, 1}, "tiny portrait: one row"},
        {1, 1, {0, 0, 1, 1}, "one pixel"},
    };
    for (bool native : {false, true}) {
        Quorla app(circle());
        windowed(app, native);
        ASSERT_TRUE(app.open()) << logText();
        for (const auto& c : cases) {
            resizeTo(app, c.width, c.height);
            const Pixels p = frame(app);
            ASSERT_EQ(p.width, c.width) << c.what;
            const Box b = pictureBox(p);
            const std::string at = std::string(c.what) + (native ? ", native" : ", scaled");
            EXPECT_EQ(b.x, c.frame.x) << at;
            EXPECT_EQ(b.y, c.frame.y) << at;
            EXPECT_EQ(b.width, c.frame.width) << at;
            EXPECT_EQ(b.height, c.frame.height) << at;
            EXPECT_EQ(2 * b.x, c.width - b.width) << at << ": bars at both sides equal";
            EXPECT_EQ(2 * b.y, c.height - b.height) << at << ": bars above and below equal";
            // The circle (400 of 720 units high) is round and centred.
            if (c.frame.height >= 300) {
                const int across = redRun(p, c.width / 2, c.height / 2, 1, 0);
                const int down = redRun(p, c.width / 2, c.height / 2, 0, 1);
                EXPECT_NEAR(across, down, 2) << at;
                EXPECT_NEAR(down, 400.0 * c.frame.height / 720, 3) << at;
            }
            if (native) {
                EXPECT_EQ(demo::DemoPlayer::instance().frameWidth(), c.frame.width) << at;
            }
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        app.close();
    }
}

// A minimised window (some window systems report a 0 x 0 size) keeps the
// player going without drawing: the music time runs on, no empty targets
// are made; restored, the picture is back at the window's size.
TEST_F(FramePlacement, MinimisedThePlayGoesOnAndRestoredThePictureIsBack) {
    Quorla app(circle());
    windowed(app, true);
    ASSERT_TRUE(app.open()) << logText();
    resizeTo(app, 1600, 600);
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    ASSERT_EQ(player.frameWidth(), 1066);

    auto push = [&](uint8_t event, int a, int b) {
        SDL_Event e = windowEvent(app.window(), event, a, b);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    // One event per loop turn: the queue is emptied before and after.
    auto drain = [&] {
        SDL_PumpEvents();
        for (int i = 0; i < 1000 && SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++i)
            ASSERT_TRUE(app.runFrame());
    };
    drain();
    push(SDL_WINDOWEVENT_MINIMIZED, 0, 0);
    push(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0);
    push(SDL_WINDOWEVENT_SIZE_CHANGED, 1600, 0);
    drain();
    const double before = player.music().time;
    const uint32_t composed = player.blitEffect()->randomCounter; // two draws per composed frame
    // At least 40 turns; more while the music has not yet moved (a sound
    // device on a loaded machine may start late), within five seconds.
    const uint32_t started = SDL_GetTicks();
    for (int i = 0; i < 40 || (player.music().time == before && SDL_GetTicks() - started < 5000); ++i) {
        ASSERT_TRUE(app.runFrame());
        SDL_Delay(5);
    }
    EXPECT_TRUE(app.minimised());
    EXPECT_GT(player.music().time, before) << "the music plays on while minimised";
    EXPECT_EQ(player.blitEffect()->randomCounter, composed) << "nothing is drawn while minimised";
    EXPECT_EQ(player.frameWidth(), 1066) << "no empty targets";
    EXPECT_EQ(player.frameHeight(), 600);
    EXPECT_EQ(app.device->backbufferWidth(), 1600);
    EXPECT_EQ(app.device->backbufferHeight(), 600);

    push(SDL_WINDOWEVENT_RESTORED, 0, 0);
    ASSERT_TRUE(app.runFrame());
    EXPECT_FALSE(app.minimised());
    EXPECT_NE(player.blitEffect()->randomCounter, composed) << "restored, frames are drawn again";
    const Pixels p = frame(app);
    const Box b = pictureBox(p);
    EXPECT_EQ(b.x, 267);
    EXPECT_EQ(b.width, 1066);
    EXPECT_EQ(b.height, 600);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    app.close();
}

// Fullscreen on whatever screen the display has (the test runs under Xvfb
// screens of several shapes, see CMakeLists.txt): the picture fills the
// screen's drawable along one side, within a pixel of 16:9 along the other,
// with equal bars. Scaled and native.
TEST_F(FramePlacement, FullscreenOnAnyScreenGetsEvenBars) {
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    for (bool native : {false, true}) {
        PlayerOptions options;
        options.demoPath = "circle.tyx";
        Quorla app(options);
        app.settings = Quorla::startSettings();
        app.settings.samples = 1;
        app.settings.fullscreen = true;
        app.settings.nativeResolution = native;
        ASSERT_TRUE(app.open()) << logText();
        // A 1280 x 720 mode is switched to; without one the window covers
        // the desktop at its own size.
        bool modeThere = false;
        for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == 1280 && mode.h == 720) modeThere = true;
        }
        EXPECT_EQ(SDL_GetWindowFlags(app.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP,
                  uint32_t(modeThere ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP));
        ASSERT_TRUE(test::coverScreenAsAWindowManager(app.window()));
        int width = 0, height = 0;
        // A few frames at least: the driver takes the window's new size when
        // a frame is presented.
        for (int i = 0; i < 200; ++i) {
            SDL_GL_GetDrawableSize(app.window(), &width, &height);
            if (i >= 3 && app.device->backbufferWidth() == width && app.device->backbufferHeight() == height &&
                width == desktop.w)
                break;
            SDL_Delay(5);
            ASSERT_TRUE(app.runFrame());
        }
        ASSERT_EQ(app.device->backbufferWidth(), width) << "the player follows the drawable";
        ASSERT_EQ(app.device->backbufferHeight(), height);
        const Pixels p = frame(app);
        const Box b = pictureBox(p);
        const std::string at = std::to_string(width) + "x" + std::to_string(height) + (native ? " native" : "");
        EXPECT_EQ(2 * b.x, width - b.width) << at;
        EXPECT_EQ(2 * b.y, height - b.height) << at;
        EXPECT_TRUE(b.width == width || b.height == height) << at;
        EXPECT_LE(std::abs(b.width * 9.0 - b.height * 16.0), 16.0) << at << ": within a pixel of 16:9";
        EXPECT_NEAR(redRun(p, width / 2, height / 2, 1, 0), redRun(p, width / 2, height / 2, 0, 1), 2) << at;
        app.close();
    }
}

} // namespace
} // namespace tyx::app

namespace tyx::app {
namespace {

// A display that is not there is said in one line before the launcher, and
// open() refuses it too; the first display is taken by default.
TEST_F(FramePlacement, AMissingDisplayIsRefusedInOneLine) {
    const int displays = SDL_GetNumVideoDisplays();
    ASSERT_GE(displays, 1);
    PlayerOptions options;
    options.demoPath = "circle.tyx";
    options.launcher = false;
    options.display = displays; // one past the last
    Quorla app(options);
    EXPECT_FALSE(app.configure());
    const std::string want =
        "there is no display " + std::to_string(displays) + ": the screen has " + std::to_string(displays);
    EXPECT_EQ(app.failure().rfind(want, 0), 0u) << app.failure();
    EXPECT_EQ(app.failure().find('\n'), std::string::npos);

    Quorla opened(options);
    opened.settings = Quorla::startSettings();
    opened.settings.display = displays;
    EXPECT_FALSE(opened.open());
    EXPECT_EQ(opened.window(), nullptr);
    EXPECT_EQ(opened.failure().rfind(want, 0), 0u) << opened.failure();

    options.display = displays - 1; // the last one is there
    Quorla last(options);
    EXPECT_TRUE(last.configure()) << last.failure();
    EXPECT_EQ(last.settings.display, displays - 1);
}

} // namespace
} // namespace tyx::app

namespace tyx::app {
namespace {

// A drawable whose size changes without a size event reaching the player (a
// window moved to a display of another scale, events dropped or coalesced)
// is followed on the next loop turn.
TEST_F(FramePlacement, ASizeChangeWithoutItsEventIsFollowed) {
    Quorla app(circle());
    windowed(app, false);
    ASSERT_TRUE(app.open()) << logText();
    SDL_SetWindowSize(app.window(), 1000, 800);
    int width = 0, height = 0;
    for (int i = 0; i < 200 && (width != 1000 || height != 800); ++i) {
        SDL_Delay(5);
        SDL_PumpEvents();
        SDL_GetWindowSize(app.window(), &width, &height);
    }
    ASSERT_EQ(width, 1000);
    SDL_FlushEvent(SDL_WINDOWEVENT); // the size events never reach the player
    EXPECT_EQ(app.device->backbufferWidth(), 1280);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(app.runFrame());
    EXPECT_EQ(app.device->backbufferWidth(), 1000);
    EXPECT_EQ(app.device->backbufferHeight(), 800);
    const Box b = pictureBox(frame(app));
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 119);
    EXPECT_EQ(b.width, 1000);
    EXPECT_EQ(b.height, 562);
    app.close();
}

} // namespace
} // namespace tyx::app

namespace tyx::app {
namespace {

// Makes the render targets refuse sizes above `pixels` for as long as it
// lives, as a driver short of memory does.
struct TargetMemory {
    explicit TargetMemory(int64_t pixels) { demo::targets::refuseTargetsAbove(pixels); }
    ~TargetMemory() { demo::targets::refuseTargetsAbove(0); }
};

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Native targets that cannot be made at the window's size (a driver short of
// memory) fall back to 1280 x 720 at start-up as on a resize, with one log
// line each; the picture still fills the frame's rectangle.
TEST_F(FramePlacement, NativeTargetsThatCannotBeMadeFallBackAtStartUpAndOnResize) {
    TargetMemory memory(int64_t(1280) * 720);
    Quorla app(circle());
    windowed(app, true);
    app.settings.width = 1600;
    app.settings.height = 900;
    ASSERT_TRUE(app.open()) << app.failure() << "\n" << logText();
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    EXPECT_EQ(player.frameWidth(), 1280);
    EXPECT_EQ(player.frameHeight(), 720);
    const std::string line = "Application: no 1600x900 render targets; drawing at 1280x720 and scaling";
    EXPECT_EQ(occurrences(logText(), line), 1u) << logText();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(app.runFrame());
    EXPECT_EQ(occurrences(logText(), line), 1u) << "a refused size is not tried again";
    Box b = pictureBox(frame(app));
    EXPECT_EQ(b.width, 1600);
    EXPECT_EQ(b.height, 900);

    // Smaller, the frame's own size can be made; larger again, it falls back.
    resizeTo(app, 1000, 800);
    EXPECT_EQ(player.frameWidth(), 1000);
    EXPECT_EQ(player.frameHeight(), 562);
    resizeTo(app, 1920, 1080);
    EXPECT_EQ(player.frameWidth(), 1280);
    EXPECT_NE(logText().find("Application: no 1920x1080 render targets; drawing at 1280x720 and scaling"),
              std::string::npos);
    b = pictureBox(frame(app));
    EXPECT_EQ(b.width, 1920);
    EXPECT_EQ(b.height, 1080);
    EXPECT_TRUE(app.failure().empty()) << app.failure();
    app.close();
}

// When not even 1280 x 720 targets can be made, start-up fails in one line
// naming the cause.
TEST_F(FramePlacement, NoTargetsAtAllFailTheStartInOneLine) {
    TargetMemory memory(1000);
    for (bool native : {false, true}) {
        Quorla app(circle());
        windowed(app, native);
        EXPECT_FALSE(app.open());
        EXPECT_EQ(app.window(), nullptr);
        EXPECT_EQ(app.failure(), "the player cannot start: DEMO: no memory for render targets of 1280x720") << native;
    }
}

// A drawable larger than the driver's largest viewport (a huge screen, a
// window stretched by the window manager, a high-DPI drawable) reaches the
// player limited to it, with one log line per size, scaled and native.
TEST_F(FramePlacement, ADrawableBeyondTheLargestViewportIsLimited) {
    for (bool native : {false, true}) {
        const size_t logBefore = logText().size();
        Quorla app(circle());
        windowed(app, native);
        ASSERT_TRUE(app.open()) << logText();
        GLint dims[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
        EXPECT_EQ(app.viewportLimit.width, dims[0]);
        EXPECT_EQ(app.viewportLimit.height, dims[1]);

        const std::string at = native ? "native" : "scaled";
        growBeyondAViewportLimit(app, at);
        if (HasFatalFailure()) return;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(app.runFrame());
        const std::string line =
            "Application: a 1600x900 drawable is beyond the driver's largest viewport (1000x600); drawing in 1000x600 "
            "of it";
        EXPECT_EQ(occurrences(logText().substr(logBefore), line), 1u) << at << "\n" << logText();
        if (native) {
            EXPECT_EQ(demo::DemoPlayer::instance().frameWidth(), 1000);
            EXPECT_EQ(demo::DemoPlayer::instance().frameHeight(), 562);
        }
        // The frame in the usable part, with its bars.
        const Box b = pictureBox(frame(app));
        EXPECT_EQ(b.x, 0) << at;
        EXPECT_EQ(b.y, 19) << at;
        EXPECT_EQ(b.width, 1000) << at;
        EXPECT_EQ(b.height, 562) << at;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << at;
        app.close();
    }

    // Against the driver's own limit: a size event far beyond it.
    Quorla app(circle());
    windowed(app, false);
    ASSERT_TRUE(app.open()) << logText();
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(app.window(), &windowWidth, &windowHeight);
    app.handleEvent(windowEvent(app.window(), SDL_WINDOWEVENT_SIZE_CHANGED, windowWidth * 40, windowHeight * 40));
    EXPECT_EQ(app.device->backbufferWidth(), std::min(windowWidth * 40, app.viewportLimit.width));
    EXPECT_EQ(app.device->backbufferHeight(), std::min(windowHeight * 40, app.viewportLimit.height));
    app.update();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(app.runFrame());
    EXPECT_EQ(app.device->backbufferWidth(), windowWidth) << "the drawable's real size is followed again";
    app.close();
}

// The player reading each frame just before it is presented: what the
// window shows after a whole loop turn.
class PresentingQuorla : public Quorla {
public:
    using Quorla::Quorla;
    void swapBuffers() override {
        presented = readWindow(window());
        Quorla::swapBuffers();
    }
    Pixels presented;
};

// Beyond the largest viewport the frame fills only the usable part; the rest
// of the window, which no viewport reaches, is black in every presented
// frame, whatever the back buffer held before (a swap leaves it undefined).
TEST_F(FramePlacement, BeyondTheLargestViewportTheRestOfTheWindowIsBlack) {
    for (bool native : {false, true}) {
        PresentingQuorla app(circle());
        windowed(app, native);
        ASSERT_TRUE(app.open()) << logText();
        const std::string at = native ? "native" : "scaled";
        growBeyondAViewportLimit(app, at);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(app.beyondViewport()) << at;
        for (int i = 0; i < 3; ++i) {
            // Stale pixels: all of the back buffer white.
            app.device->resetDevice();
            app.device->setBackbuffer();
            app.device->clearColorBuffer(1, 1, 1, 1);
            app.update();
            const Pixels& p = app.presented;
            ASSERT_EQ(p.width, 1600) << at;
            ASSERT_EQ(p.height, 900) << at;
            // The frame with its bars in the usable part, black elsewhere.
            const Box b = pictureBox(p);
            EXPECT_EQ(b.x, 0) << at;
            EXPECT_EQ(b.y, 19) << at;
            EXPECT_EQ(b.width, 1000) << at;
            EXPECT_EQ(b.height, 562) << at;
            EXPECT_TRUE(p.black(1000, 300) && p.black(1599, 899) && p.black(500, 600) && p.black(0, 899)) << at;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << at;
        app.close();
    }
}

// Simulates a driver with `bytes` of memory for as long as it lives: storage
// above it fails at its error check with the driver's GL_OUT_OF_MEMORY.
struct DriverMemory {
    explicit DriverMemory(uint64_t bytes) { rend::simulateMemoryLimit(bytes); }
    ~DriverMemory() { rend::simulateMemoryLimit(0); }
};

// Native targets that the driver has no memory for (its GL_OUT_OF_MEMORY at
// the allocation) fall back to 1280 x 720 as a refused size does: at
// start-up and on a resize, each with one line saying so and one naming the
// driver's error; the picture fills the frame's rectangle.
TEST_F(FramePlacement, TheDriversOutOfMemoryFallsBackTo1280x720) {
    PresentingQuorla app(circle());
    windowed(app, true);
    app.settings.width = 1600;
    app.settings.height = 900;
    // Room for the 1280 x 720 targets at the player's sample count, not for
    // the larger native ones (1.56 times as many pixels at 1600 x 900).
    const uint64_t largest1280 = uint64_t(1280) * 720 * 4 * uint64_t(std::max(1, app.msaaSamples()));
    DriverMemory memory(largest1280 * 6 / 5);
    ASSERT_TRUE(app.open()) << app.failure() << "\n" << logText();
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    EXPECT_EQ(player.frameWidth(), 1280);
    EXPECT_EQ(player.frameHeight(), 720);
    const std::string text = logText();
    const size_t refusal = text.find("DEMO: the driver has no memory for render target \"");
    ASSERT_NE(refusal, std::string::npos) << text;
    EXPECT_NE(text.find(" at 1600x900 (GL_OUT_OF_MEMORY)", refusal), std::string::npos) << text;
    const std::string line = "Application: no 1600x900 render targets; drawing at 1280x720 and scaling";
    EXPECT_EQ(occurrences(text, line), 1u) << text;
    app.update();
    Box b = pictureBox(app.presented);
    EXPECT_EQ(b.width, 1600);
    EXPECT_EQ(b.height, 900);

    // Smaller, the frame's own size fits; larger again, it falls back.
    resizeTo(app, 1000, 800);
    EXPECT_EQ(player.frameWidth(), 1000);
    resizeTo(app, 1920, 1080);
    EXPECT_EQ(player.frameWidth(), 1280);
    EXPECT_NE(logText().find("at 1920x1080 (GL_OUT_OF_MEMORY)"), std::string::npos) << logText();
    app.update();
    b = pictureBox(app.presented);
    EXPECT_EQ(b.width, 1920);
    EXPECT_EQ(b.height, 1080);
    EXPECT_TRUE(app.failure().empty()) << app.failure();
    app.close();

    // No memory even for 1280 x 720: the start fails naming the driver's error.
    DriverMemory none(uint64_t(1280) * 720 * 4 - 1); // not one 1280 x 720 layer
    Quorla starved(circle());
    windowed(starved, true);
    EXPECT_FALSE(starved.open());
    EXPECT_EQ(starved.failure().rfind("the player cannot start: DEMO: the driver has no memory for render target", 0),
              0u)
        << starved.failure();
    EXPECT_NE(starved.failure().find("at 1280x720 (GL_OUT_OF_MEMORY)"), std::string::npos) << starved.failure();
}

// What a real window system sends and Xvfb does not: the window's display
// disconnected, empty and nonsensical sizes without a minimise. The player
// plays on and draws; sizes it cannot use are ignored.
TEST_F(FramePlacement, ADisconnectedDisplayAndEmptySizesLeaveThePlayerRunning) {
    Quorla app(circle());
    windowed(app, true);
    ASSERT_TRUE(app.open()) << logText();
    resizeTo(app, 1600, 600);
    demo::DemoPlayer& player = demo::DemoPlayer::instance();

    SDL_Event e{};
    e.type = SDL_DISPLAYEVENT;
    e.display.event = SDL_DISPLAYEVENT_DISCONNECTED;
    e.display.display = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    const struct { int width, height; } sizes[] = {{0, 0}, {-5, 300}, {1600, -1}, {0, 600}};
    for (const auto& s : sizes) {
        SDL_Event w = windowEvent(app.window(), SDL_WINDOWEVENT_SIZE_CHANGED, s.width, s.height);
        ASSERT_EQ(SDL_PushEvent(&w), 1) << SDL_GetError();
    }
    const uint32_t composed = player.blitEffect()->randomCounter;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(app.runFrame());
    EXPECT_NE(logText().find("Application: display 1 was disconnected; playing on where the window system puts "
                             "the window"),
              std::string::npos)
        << logText();
    EXPECT_TRUE(app.running());
    EXPECT_FALSE(app.minimised());
    EXPECT_NE(player.blitEffect()->randomCounter, composed) << "frames are still drawn";
    EXPECT_EQ(app.device->backbufferWidth(), 1600);
    EXPECT_EQ(app.device->backbufferHeight(), 600);
    EXPECT_EQ(player.frameWidth(), 1066);
    const Box b = pictureBox(frame(app));
    EXPECT_EQ(b.x, 267);
    EXPECT_EQ(b.width, 1066);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(app.failure().empty()) << app.failure();
    app.close();
}


// Outside the development mode the window's frames leave out the scene's
// resolve and the glow's enlargement where the composition reads the
// multisampled scene and the half-size glow itself: the window shows the
// frame that both passes give, within 2 levels (mean below 0.05, the
// tolerance of the offline frames), and "fx_dest" waits for whoever reads it.
// The development mode keeps both passes.
TEST_F(FramePlacement, TheWindowSkipsTheResolveAndTheEnlargementOutsideTheDevelopmentMode) {
    makeCircleDemo("glow.tyx", true);
    PlayerOptions options = circle();
    options.demoPath = "glow.tyx";
    Quorla app(options);
    windowed(app, false);
    ASSERT_TRUE(app.open()) << logText();
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    ASSERT_EQ(app.device->backbufferWidth(), demo::targets::width);
    EXPECT_TRUE(player.resolveOnDemand);
    EXPECT_TRUE(player.glowOnDemand);
    const Pixels shortcut = frame(app);
    EXPECT_TRUE(player.blurEffect()->enlargePending()) << "the composition read the glow at half size";
    player.resolveOnDemand = player.glowOnDemand = false;
    const Pixels eager = frame(app);
    EXPECT_FALSE(player.blurEffect()->enlargePending());
    ASSERT_EQ(shortcut.rgba.size(), eager.rgba.size());
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < eager.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(shortcut.rgba[i + c]) - int(eager.rgba[i + c]));
            worst = std::max(worst, d);
            total += d;
        }
    const double mean = total / double(eager.rgba.size() / 4 * 3);
    EXPECT_LE(worst, 2);
    EXPECT_LT(mean, 0.05);
    std::printf("window frame without resolve and enlargement: largest %d, mean %.4f\n", worst, mean);
    // The glow shows around the circle (the frame is not the bare scene).
    EXPECT_GT(int(eager.at(640, 360 + 206)[0]), 20 + 8);
    app.close();

    PlayerOptions dev = options;
    dev.dev = true;
    Quorla devApp(dev);
    windowed(devApp, false);
    ASSERT_TRUE(devApp.open()) << logText();
    EXPECT_FALSE(player.resolveOnDemand);
    EXPECT_FALSE(player.glowOnDemand);
    devApp.close();
}

} // namespace
} // namespace tyx::app
