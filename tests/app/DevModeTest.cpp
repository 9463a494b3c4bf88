// tyxplay --dev in-process on a real (or Xvfb) display: key presses go
// through the window's event queue as the keyboard's do, one loop turn at a
// time, and the music time is read between turns.
#include <GL/glew.h>
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "DisplayFixture.h"
#include "Textures.h"
#include "app/Quorla.h"
#include "core/Log.h"
#include "core/Object.h"
#include "demo/BlitEffect.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "rend/Device.h"
#include "svg/Renderer.h"

namespace tyx::app {
namespace {

using Clock = std::chrono::steady_clock;
using Keys = DevMode::Keys;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Without a sound device the song's clock is the wall clock, read once per
// loop turn. A loaded machine makes turns long and uneven, so timings are
// checked against the spans in which the clock was read, not against fixed
// tolerances: a time read in a turn was read somewhere between the turn's
// start and its end. What is left over is rounding to sound frames.
constexpr double clockSlack = 0.005;

// The music time after one loop turn, with the wall-clock span of that turn.
struct Reading {
    double music = 0;
    Clock::time_point from, to;
};

// Conditions that the player meets within a few of its own periods (a file
// watch's look, a reload) are waited for this long at most: only a player
// that never meets them takes it.
constexpr double generousDeadline = 20.0;

// 120 beats per minute, 8 rows per beat, 4 beats per bar: a beat is 0.5 s,
// a bar 2 s. The song lasts 20 s.
class DevModeTest : public test::DisplayTest {
protected:
    // The data textures and the demo take long to make: once for all tests,
    // copied into each test's folder.
    static void SetUpTestSuite() {
        made_ = new test::TempDir;
        if (!gen::writeDataTextures(made_->path().string())) return;
        writeDemo(made_->file("demo.tyx"), 20.0);
    }
    static void TearDownTestSuite() {
        delete made_;
        made_ = nullptr;
    }
    void SetUp() override {
        test::DisplayTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(std::filesystem::exists(made_->file("demo.tyx")));
        std::filesystem::copy(made_->path(), dir.path(), std::filesystem::copy_options::recursive);
        // SDL's dummy sound driver falls behind real time on a busy machine;
        // without a device the output keeps real time exactly (a silent
        // clock), which is what the speed and pause timings are checked on.
        if (const char* driver = SDL_getenv("SDL_AUDIODRIVER")) audioDriver_ = driver;
        SDL_setenv("SDL_AUDIODRIVER", "tyx-no-such-driver", 1);
        PlayerOptions options;
        ASSERT_TRUE(options.parse(std::vector<std::string>{"--dev", "--window", "640x360", "--vsync", "off",
                                                           "--msaa", "1", "demo.tyx"},
                                  error_));
        app_ = std::make_unique<Quorla>(options);
        ASSERT_TRUE(app_->configure());
        ASSERT_TRUE(app_->open()) << app_->failure();
        ASSERT_NE(app_->devMode(), nullptr);
    }
    void TearDown() override {
        if (app_) app_->close();
        app_.reset();
        if (audioDriver_)
            SDL_setenv("SDL_AUDIODRIVER", audioDriver_->c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        test::DisplayTest::TearDown();
    }
    static void writeDemo(const std::string& path, double songSeconds, int beatsPerMinute = 120) {
        gen::DemoOptions options;
        options.songSeconds = songSeconds;
        options.beatsPerMinute = beatsPerMinute;
        demo::DemoConfig config;
        demo::DemoPlayer maker(&config);
        ASSERT_TRUE(gen::buildDemo(maker, options));
        ASSERT_TRUE(maker.save(path));
    }
    // Queues a press and release of `key` and runs the turns that take them.
    void press(SDL_Keycode key) {
        for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = SDL_GetWindowID(app_->window());
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            SDL_PushEvent(&e);
        }
        // Every event queued before (window events) is taken first, one a turn.
        while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            ASSERT_TRUE(app_->runFrame());
    }
    void turns(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(app_->runFrame());
    }
    // One loop turn and the music time it leaves.
    Reading turn() {
        Reading r;
        r.from = Clock::now();
        turns(1);
        r.music = musicSeconds();
        r.to = Clock::now();
        return r;
    }
    void playFor(double seconds) {
        const auto start = Clock::now();
        while (secondsSince(start) < seconds)
            ASSERT_TRUE(app_->runFrame());
    }
    // The music time the frame draws with, in seconds.
    static double musicSeconds() {
        const demo::Music& music = demo::DemoPlayer::instance().music();
        return music.time / music.rowsPerSecond;
    }
    // A fingerprint of the last picture drawn (the resolved scene target).
    uint64_t pictureHash() {
        app_->device->setFramebuffer("vg_resolvebuffer");
        GLint target = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(target));
        std::vector<uint8_t> pixels(size_t(1280) * 720 * 4);
        glReadPixels(0, 0, 1280, 720, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        app_->device->setBackbuffer();
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t byte : pixels)
            hash = (hash ^ byte) * 1099511628211ull;
        return hash;
    }
    DevMode& dev() { return *app_->devMode(); }

    std::unique_ptr<Quorla> app_;
    std::string error_;
    std::optional<std::string> audioDriver_;
    static test::TempDir* made_;
};

test::TempDir* DevModeTest::made_ = nullptr;

TEST_F(DevModeTest, PauseHoldsThePictureAndTheMusicForTwoSeconds) {
    playFor(0.5);
    press(SDLK_SPACE);
    ASSERT_TRUE(dev().clock().paused());
    const double held = musicSeconds();
    EXPECT_GT(held, 0.2);
    const uint64_t picture = pictureHash();
    const auto start = Clock::now();
    while (secondsSince(start) < 2.0) {
        turns(1);
        ASSERT_NEAR(musicSeconds(), held, 0.010);
    }
    EXPECT_EQ(pictureHash(), picture);
    press(SDLK_SPACE);
    playFor(0.3);
    EXPECT_GT(musicSeconds(), held + 0.1) << "playing on";
}

TEST_F(DevModeTest, SeeksMoveTheMusicByABeatAndABarWithinAFrame) {
    playFor(0.2);
    press(SDLK_SPACE);
    const struct {
        SDL_Keycode key;
        double moved;
    } cases[] = {{SDLK_UP, 2.0}, {SDLK_RIGHT, 0.5}, {SDLK_LEFT, -0.5}, {SDLK_UP, 2.0}, {SDLK_DOWN, -2.0}};
    for (const auto& c : cases) {
        const double before = musicSeconds();
        press(c.key); // the turn that takes the key draws the next frame
        EXPECT_NEAR(musicSeconds() - before, c.moved, 0.001) << SDL_GetKeyName(c.key);
    }
    // Playing, the bar is there within the frame too, on top of the time
    // that passed meanwhile: between the end of the turn read before and
    // the start of the press at least, and at most from the start of that
    // turn until now.
    press(SDLK_SPACE);
    const Reading before = turn();
    const auto pressed = Clock::now();
    press(SDLK_UP);
    const double passed = musicSeconds() - before.music - 2.0;
    EXPECT_GE(passed, secondsBetween(before.to, pressed) - clockSlack);
    EXPECT_LE(passed, secondsSince(before.from) + clockSlack);
}

TEST_F(DevModeTest, ALoopRangeRepeats) {
    playFor(0.3);
    // A key takes the time of the song's clock as the last turn read it: in
    // the turn before the press at the earliest.
    const Reading beforeIn = turn();
    press(SDLK_i);
    const auto afterIn = Clock::now();
    const double start = *dev().clock().loopStart();
    playFor(0.5);
    const Reading beforeOut = turn();
    press(SDLK_o);
    const auto afterOut = Clock::now();
    ASSERT_TRUE(dev().clock().looping());
    const double end = *dev().clock().loopEnd();
    // The range is what played between the two presses.
    EXPECT_GE(end - start, secondsBetween(afterIn, beforeOut.from) - clockSlack);
    EXPECT_LE(end - start, secondsBetween(beforeIn.from, afterOut) + clockSlack);
    ASSERT_GE(end - start, 0.5 - clockSlack);
    int rounds = 0;
    Reading last = turn();
    const auto begun = Clock::now();
    while (rounds < 2 && secondsSince(begun) < generousDeadline) {
        const Reading now = turn();
        if (now.music < last.music - 0.2) ++rounds;
        EXPECT_GE(now.music, start - clockSlack);
        // The end is looked for once a turn, at its end: the time read can
        // have gone past it by what passed since the last look.
        EXPECT_LE(now.music, end + secondsBetween(last.from, now.to) + clockSlack);
        last = now;
    }
    EXPECT_GE(rounds, 2);
    press(SDLK_p);
    EXPECT_FALSE(dev().clock().looping());
}

TEST_F(DevModeTest, DoubleSpeedHalvesTheWallTimePerBeat) {
    playFor(0.2);
    const struct {
        SDL_Keycode key;
        double rate;
    } cases[] = {{SDLK_3, 2.0}, {SDLK_1, 0.5}, {SDLK_2, 1.0}};
    for (const auto& c : cases) {
        press(c.key);
        // Between two readings the song plays at the rate for at least the
        // wall time between the turns and at most the time from the start of
        // the first to the end of the second. Over a second or more, and
        // long against the turns, those bounds tell the rates apart.
        const Reading a = turn();
        Reading b = turn();
        const auto turnsShort = [&] {
            return secondsBetween(a.from, a.to) + secondsBetween(b.from, b.to) <= 0.1 * secondsBetween(a.to, b.from);
        };
        while (secondsBetween(a.to, b.from) < 1.0 || (!turnsShort() && secondsBetween(a.to, b.from) < 4.0))
            b = turn();
        const double played = b.music - a.music;
        EXPECT_GE(played, c.rate * secondsBetween(a.to, b.from) - clockSlack) << SDL_GetKeyName(c.key);
        EXPECT_LE(played, c.rate * secondsBetween(a.from, b.to) + clockSlack) << SDL_GetKeyName(c.key);
        EXPECT_FALSE(dev().clock().muted());
    }
}

TEST_F(DevModeTest, StepMovesOneFrameOnlyWhilePaused) {
    playFor(0.2);
    press(SDLK_SPACE);
    const double before = musicSeconds();
    press(SDLK_PERIOD);
    press(SDLK_PERIOD);
    EXPECT_NEAR(musicSeconds() - before, 2 * DevMode::stepSeconds, 0.001);
    EXPECT_TRUE(dev().clock().paused());
}

TEST_F(DevModeTest, ARewrittenDemoIsPickedUpAtTheSameMusicTime) {
    playFor(0.3);
    press(SDLK_SPACE);
    press(SDLK_UP);
    const double held = musicSeconds();
    // A rewrite at another tempo: the time in seconds stays, rows follow.
    writeDemo("demo.tyx", 30.0, 150);
    const auto written = Clock::now();
    while (dev().reloads() == 0 && secondsSince(written) < generousDeadline)
        turns(1);
    EXPECT_EQ(dev().reloads(), 1) << "not picked up";
    turns(1);
    EXPECT_NEAR(musicSeconds(), held, 0.010);
    EXPECT_TRUE(dev().clock().paused());
    EXPECT_DOUBLE_EQ(demo::DemoPlayer::instance().config().song.beatsPerMinute, 150);
    EXPECT_TRUE(dev().lastError().empty()) << dev().lastError();
}

TEST_F(DevModeTest, ABrokenRewriteKeepsTheOldDemoAndSaysWhy) {
    playFor(0.3);
    const size_t entries = demo::DemoPlayer::instance().lanes[0].size();
    ASSERT_GT(entries, 0u);
    testing::internal::CaptureStderr();
    test::writeFile("demo.tyx", std::string(500, 'x'));
    const auto written = Clock::now();
    while (dev().lastError().empty() && secondsSince(written) < generousDeadline)
        turns(1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dev().lastError().empty());
    EXPECT_NE(errors.find("tyxplay: reload of \"demo.tyx\" failed, the old demo plays on: "), std::string::npos)
        << errors;
    EXPECT_EQ(demo::DemoPlayer::instance().lanes[0].size(), entries);
    const double before = musicSeconds();
    playFor(0.3);
    EXPECT_GT(musicSeconds(), before + 0.1) << "the old demo plays on";
    bool shown = false;
    for (size_t i = 0; i < DevOverlay::maxLines; ++i)
        shown = shown || std::string(dev().overlay().line(i)).rfind("RELOAD FAILED: ", 0) == 0;
    EXPECT_TRUE(shown);
}

TEST_F(DevModeTest, TenReloadsLeaveAsManyObjectsAsOne) {
    playFor(0.2);
    // Paused, every reload comes back to the same time and draws the same
    // frame: what a later time of the demo would cache is not counted. The
    // composition runs its full program, as the variants it builds on first
    // need (a bounded cache, kept across reloads) would count too. The
    // overlay is hidden: its frame-time digits vary from turn to turn, and each
    // digit first drawn after a reload adds a glyph to the path cache.
    press(SDLK_SPACE);
    press(SDLK_TAB);
    turns(1);
    ASSERT_TRUE(dev().clock().paused());
    ASSERT_FALSE(dev().overlay().visible);
    demo::DemoPlayer::instance().blitEffect()->variants = false;
    ASSERT_TRUE(dev().reload());
    turns(2);
    const uint64_t afterOne = core::Object::liveCount();
    for (int i = 0; i < 10; ++i) {
        press(SDLK_r);
        turns(1);
    }
    EXPECT_EQ(dev().reloads(), 11);
    EXPECT_EQ(core::Object::liveCount(), afterOne);
}

} // namespace
} // namespace tyx::app
