/*
 * Tests the Application window class and the Quorla program against a real display: context
 * creation and its log, the fullscreen fallback, the translation of SDL events into virtual calls,
 * mouse capture, one event per frame, the Ctrl+C / Ctrl+V clipboard exchange, window close, and
 * Quorla's Escape, first-frame end and resize handling. RecordingApp turns every virtual operation
 * into one text line in `calls`, so each test compares that sequence with an expected list.
 * keyEvent and push build and queue keyboard events. drainQueue first empties what the window
 * system queued while opening, so a test starts from an empty list. DeviceOnlyQuorla swaps
 * Quorla's initiate for one that only creates the device.
 */
#include <GL/glew.h>

#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "app/Application.h"
#include "app/Quorla.h"
#include "core/Log.h"
#include "rend/Device.h"

namespace tyx::app {
namespace {

using test::DisplayTest;

// Records every virtual operation it receives, in order.
class RecordingApp : public Application {
public:
    RecordingApp() { settings.title = "tyx application test"; }
    // Closing here keeps a test that stops at a failed assertion from leaving its window open; a
    // test that already called close() sees window() null and skips this.
    ~RecordingApp() override {
        if (window()) close();
    }
    // Returning initiateResult lets a test make open() fail after initiate has run.
    bool initiate() override {
        calls.push_back("initiate");
        return initiateResult;
    }
    void terminate() override { calls.push_back("terminate"); }
    void update() override { ++frames; }
    void mouseMove(int x, int y) override { record("move", x, y); }
    void mouseDown(int x, int y, int button) override { record("down", x, y, button); }
    void mouseUp(int x, int y, int button) override { record("up", x, y, button); }
    void mouseWheel(int direction) override { record("wheel", direction); }
    void keyDown(int32_t key, int repeat) override { record("keyDown", key, repeat); }
    void keyUp(int32_t key, int repeat) override { record("keyUp", key, repeat); }
    void focusGained() override { calls.push_back("focusGained"); }
    void focusLost() override { calls.push_back("focusLost"); }
    void resize(int width, int height) override { record("resize", width, height); }
    // Always succeeds: it reports plain text and hands over the bytes of copyText ("copied text"
    // by default), which the clipboard test then reads back from SDL.
    bool copyToClipboard(std::string& mimeType, std::vector<uint8_t>& buffer) override {
        calls.push_back("copy");
        mimeType = "text/plain";
        buffer.assign(copyText.begin(), copyText.end());
        return true;
    }
    // Mime type and contents go into one line, so a paste of "pasted text" records "paste
    // text/plain pasted text".
    bool pasteFromClipboard(const std::string& mimeType, const std::vector<uint8_t>& buffer) override {
        calls.push_back("paste " + mimeType + " " + std::string(buffer.begin(), buffer.end()));
        return true;
    }
    void touchEvent(int phase, const TouchPoint& p) override { record("touch", phase, int(p.id), p.x, p.y); }

    // The fold appends a space and std::to_string of each value in order: record("down", 3, 4, 1)
    // gives "down 3 4 1". Only arithmetic values can be passed.
    template <class... Args> void record(const char* name, Args... values) {
        std::string text = name;
        ((text += " " + std::to_string(values)), ...);
        calls.push_back(text);
    }
    // Handles every event already queued, one per loop turn.
    void drainQueue() {
        // The pump moves pending window-system events into SDL's queue. The peek counts them
        // without removing any, so runFrame takes each one itself. The 1000-turn limit ends the
        // loop even if events keep arriving, and the calls they produced are dropped.
        SDL_PumpEvents();
        for (int i = 0; i < 1000 && SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++i)
            ASSERT_TRUE(runFrame());
        calls.clear();
    }

    bool initiateResult = true;
    int frames = 0;
    std::string copyText = "copied text";
    std::vector<std::string> calls;
};

// The window ID must be the app's own, or the event is ignored as another window's. The state
// follows the type and the scancode is derived from the keycode, so the event looks like one SDL
// would deliver. Modifiers default to none.
SDL_Event keyEvent(const Application& app, uint32_t type, SDL_Keycode key, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(app.window());
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    return e;
}

// SDL_PushEvent returns 1 when the event was queued. A failed ASSERT here ends only this helper,
// not the calling test.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

using ApplicationWindow = DisplayTest;

// Opening records initiate followed by one resize at the default 1280 x 720. The GL queries then
// check the context the window got.
TEST_F(ApplicationWindow, OpensA46CoreForwardCompatibleContextAndLogsTheDriver) {
    RecordingApp app;
    ASSERT_TRUE(app.open()) << logText();
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.calls, (std::vector<std::string>{"initiate", "resize 1280 720"}));
    GLint major = 0, minor = 0, profile = 0, flags = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    // Version 4.6 reads as 4 * 10 + 6 = 46.
    EXPECT_EQ(major * 10 + minor, 46);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    EXPECT_FALSE(glIsEnabled(GL_MULTISAMPLE)) << "one sample: multisampling is switched off";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "errors of the start-up are dropped";
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    int w = 0, h = 0;
    SDL_GetWindowSize(app.window(), &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled()) << "no screen saver while the window is open";

    // close() must clear the window, stop the loop and call terminate last.
    app.close();
    EXPECT_EQ(app.window(), nullptr);
    EXPECT_FALSE(app.running());
    EXPECT_EQ(app.calls.back(), "terminate");

    std::string log = logText();
    // The text, double space included, is matched exactly as the log writes it: the MSAA attempt
    // followed by the driver block.
    EXPECT_NE(log.find("Trying to find a  pixelformat with 1 x MSAA\n[OpenGL]\n\t[driver]\n\t\tGL_VENDOR: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\t\tGL_VERSION: 4.6"), std::string::npos) << log;
    EXPECT_NE(log.find("\t\tGL_SHADING_LANGUAGE_VERSION: "), std::string::npos) << log;
    EXPECT_NE(log.find("\t[driver]\n\tGLEW_VERSION_4_6\n[OpenGL]\n"), std::string::npos) << log;
}

// Each case writes a fresh log file and closes it before reading, so only that open's lines are
// searched. Level 0 must log no GLEW_VERSION line at all.
TEST_F(ApplicationWindow, VersionLineFollowsTheRequiredLevel) {
    struct Case {
        int level;
        const char* line; // null: no version line at all
    };
    const Case cases[] = {{4, "\tGLEW_VERSION_4_3\n"}, {0, nullptr}};
    for (const Case& c : cases) {
        ASSERT_TRUE(core::Log::instance().open("level.log"));
        RecordingApp app;
        app.settings.glMinorVersion = c.level;
        ASSERT_TRUE(app.open()) << c.level;
        app.close();
        core::Log::instance().close();
        std::string log = test::readFile(dir.file("level.log"));
        if (c.line)
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("GLEW_VERSION"), std::string::npos) << log;
    }
}

// 1000 x 562 matches no display mode, so the window must fall back to desktop fullscreen while
// settings.fullscreen stays true. The check uses the desktop mode of display 0.
TEST_F(ApplicationWindow, FullscreenWithoutTheModeCoversTheScreenAtTheDesktopSize) {
    RecordingApp app;
    app.settings.fullscreen = true;
    app.settings.width = 1000; // no display offers 1000 x 562
    app.settings.height = 562;
    ASSERT_TRUE(app.open()) << logText();
    EXPECT_TRUE(app.settings.fullscreen);
    EXPECT_EQ(SDL_GetWindowFlags(app.window()) & SDL_WINDOW_FULLSCREEN_DESKTOP, uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // The window manager may take a few events to size it.
    for (int i = 0; i < 100 && app.clientRect.width != desktop.w; ++i) {
        SDL_Delay(10);
        app.runFrame();
    }
    EXPECT_EQ(app.clientRect.width, desktop.w);
    EXPECT_EQ(app.clientRect.height, desktop.h);
    app.close();
    EXPECT_NE(logText().find("Application: no 1000 x 562 display mode; fullscreen at the desktop's size"),
              std::string::npos)
        << logText();
}

// Even when initiate fails, terminate still runs and no window or running state is left behind.
TEST_F(ApplicationWindow, FailedInitiateTerminatesAndLeavesNoWindow) {
    RecordingApp app;
    app.initiateResult = false;
    EXPECT_FALSE(app.open());
    EXPECT_EQ(app.window(), nullptr);
    EXPECT_FALSE(app.running());
    EXPECT_EQ(app.calls, (std::vector<std::string>{"initiate", "terminate"}));
}

// With debugOutput on, the context has the debug flag and the callback is registered. Synchronous
// output makes the driver report the invalid enum during the glEnable call itself. glGetError
// clears that error so it does not outlive the test, and close() must log the unregistration.
TEST_F(ApplicationWindow, DebugOutputLogsDriverMessagesUntilClose) {
    RecordingApp app;
    app.settings.debugOutput = true;
    ASSERT_TRUE(app.open()) << logText();
    ASSERT_TRUE(app.debugCallbackRegistered());
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glEnable(0xFFFF); // an invalid enum: an error message from the driver
    glGetError();
    app.close();
    std::string log = logText();
    EXPECT_NE(log.find("OpenGL: registered debugging callback"), std::string::npos) << log;
    EXPECT_NE(log.find("\nOpenGL Message\nSource: OpenGL\nType: error\nSeverity: high\n"), std::string::npos) << log;
    EXPECT_NE(log.find("OpenGL: unregistered debugging callback"), std::string::npos) << log;
}

TEST_F(ApplicationWindow, TranslatesWindowEventsIntoOperations) {
    RecordingApp app;
    app.settings.touchInput = true;
    ASSERT_TRUE(app.open()) << logText();
    // Events from opening are drained so they cannot mix with the cases below.
    app.drainQueue();
    uint32_t id = SDL_GetWindowID(app.window());
    auto mouse = [&](uint32_t type, uint8_t button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = id;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return e;
    };
    auto wheel = [&](int y, int x, uint32_t direction) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id;
        e.wheel.x = x;
        e.wheel.y = y;
        e.wheel.direction = direction;
        return e;
    };
    auto window = [&](uint8_t event, int a, int b) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = event;
        e.window.data1 = a;
        e.window.data2 = b;
        return e;
    };
    auto finger = [&](uint32_t type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    };
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = id;
    motion.motion.x = -5; // captured moves may leave the client area
    motion.motion.y = 20;
    SDL_Event otherWindow = keyEvent(app, SDL_KEYDOWN, SDLK_a);
    otherWindow.key.windowID = id + 100;

    struct Case {
        SDL_Event event;
        const char* call; // "" when the event gives no call
        const char* what;
    };
    // Cases are handled in order, and the touch cases rely on the size-changed case before them:
    // 0.5 x 640 = 320 and 0.25 x 360 = 90. At the opening size of 1280 x 720 the results would be
    // 640 and 180.
    const Case cases[] = {
        {motion, "move -5 20", "signed client coordinates"},
        {mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4), "down 3 4 1", "left button is 1"},
        {mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 3, 4), "up 3 4 1", ""},
        {mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6), "down 5 6 2", "right button is 2"},
        {mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 7, 8), "down 7 8 3", "middle button is 3"},
        {mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 7, 8), "", "other buttons are not reported"},
        {wheel(1, 0, SDL_MOUSEWHEEL_NORMAL), "wheel 1", "away from the user"},
        {wheel(-3, 0, SDL_MOUSEWHEEL_NORMAL), "wheel 2", "towards the user"},
        {wheel(1, 0, SDL_MOUSEWHEEL_FLIPPED), "wheel 2", "natural scrolling is turned back"},
        {wheel(0, 1, SDL_MOUSEWHEEL_NORMAL), "", "a sideways tilt is no wheel turn"},
        {keyEvent(app, SDL_KEYDOWN, SDLK_a), "keyDown 97 1", "the layout's letter"},
        {keyEvent(app, SDL_KEYUP, SDLK_RCTRL), "keyUp 305 1", "right Ctrl"},
        {keyEvent(app, SDL_KEYDOWN, SDLK_LALT), "", "Alt gives no key event"},
        {otherWindow, "", "events of other windows are ignored"},
        {window(SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0), "focusGained", ""},
        {window(SDL_WINDOWEVENT_FOCUS_LOST, 0, 0), "focusLost", ""},
        {window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360), "resize 640 360", ""},
        {finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), "touch 0 7 320 90", "normalised position to client pixels"},
        {finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f), "touch 2 7 320 180", "move is phase 2"},
        {finger(SDL_FINGERUP, 7, 0.5f, 0.5f), "touch 1 7 320 180", "up is phase 1"},
    };
    // calls is cleared before each event, so every case checks the calls of its own event only.
    for (const Case& c : cases) {
        app.calls.clear();
        app.handleEvent(c.event);
        std::vector<std::string> expected;
        // An empty call string means the event must produce no call at all.
        if (*c.call) expected.push_back(c.call);
        EXPECT_EQ(app.calls, expected) << c.what;
    }
}

// Pressing a button must capture the mouse, which is what lets moves report coordinates outside
// the client area; releasing it must end the capture.
TEST_F(ApplicationWindow, MouseIsCapturedFromPressToRelease) {
    RecordingApp app;
    ASSERT_TRUE(app.open()) << logText();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(app.window());
    e.button.button = SDL_BUTTON_LEFT;
    app.handleEvent(e);
    EXPECT_TRUE(app.mouseCaptured());
    e.type = SDL_MOUSEBUTTONUP;
    app.handleEvent(e);
    EXPECT_FALSE(app.mouseCaptured());
}

// The app is never opened here, so a key event handed in directly must produce no call.
TEST_F(ApplicationWindow, InputBeforeRunningIsNotReported) {
    RecordingApp app;
    app.initiateResult = false;
    SDL_Event e = keyEvent(app, SDL_KEYDOWN, SDLK_a);
    app.handleEvent(e);
    EXPECT_TRUE(app.calls.empty());
}

// Three key presses are queued at once. Each turn must run update exactly once and take at most
// one event. Up to 100 turns are allowed, because the window system may slip in events of its own.
// Keycodes 97, 98 and 99 are a, b and c.
TEST_F(ApplicationWindow, HandlesAtMostOneEventPerFrame) {
    RecordingApp app;
    ASSERT_TRUE(app.open()) << logText();
    app.drainQueue();
    push(keyEvent(app, SDL_KEYDOWN, SDLK_a));
    push(keyEvent(app, SDL_KEYDOWN, SDLK_b));
    push(keyEvent(app, SDL_KEYDOWN, SDLK_c));
    // The window system may still slip an event of its own in between.
    int frames = 0;
    while (app.calls.size() < 3 && frames < 100) {
        int updates = app.frames;
        ASSERT_TRUE(app.runFrame());
        ++frames;
        EXPECT_EQ(app.frames, updates + 1) << "one update per turn";
        EXPECT_LE(app.calls.size(), size_t(frames)) << "more than one event in a turn";
    }
    EXPECT_EQ(app.calls, (std::vector<std::string>{"keyDown 97 1", "keyDown 98 1", "keyDown 99 1"}));
    // A turn with an empty queue still runs update.
    int updates = app.frames;
    ASSERT_TRUE(app.runFrame());
    EXPECT_EQ(app.frames, updates + 1) << "update runs when no event was taken";
}

// With the clipboard enabled, the buffer is reserved at open. The exchange happens on key release
// with either Ctrl, before the key itself is reported: copy then keyUp, or paste then keyUp.
TEST_F(ApplicationWindow, ClipboardCopiesAndPastesPlainText) {
    RecordingApp app;
    app.settings.clipboard = true;
    ASSERT_TRUE(app.open()) << logText();
    EXPECT_GE(app.clipboardBuffer.capacity(), Application::clipboardReserve);

    app.handleEvent(keyEvent(app, SDL_KEYUP, SDLK_c, KMOD_LCTRL));
    EXPECT_EQ(app.calls.back(), "keyUp 99 1") << "the key is still reported";
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "copied text");
    SDL_free(text);

    ASSERT_EQ(SDL_SetClipboardText("pasted text"), 0);
    app.calls.clear();
    app.handleEvent(keyEvent(app, SDL_KEYUP, SDLK_v, KMOD_RCTRL));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"paste text/plain pasted text", "keyUp 118 1"}));

    app.calls.clear();
    app.handleEvent(keyEvent(app, SDL_KEYUP, SDLK_v));
    EXPECT_EQ(app.calls, std::vector<std::string>{"keyUp 118 1"}) << "without Ctrl no paste";
    app.handleEvent(keyEvent(app, SDL_KEYDOWN, SDLK_v, KMOD_LCTRL));
    EXPECT_EQ(app.calls.back(), "keyDown 118 1") << "the exchange happens on release only";
}

// With the clipboard disabled, Ctrl+C and Ctrl+V releases are reported as plain keys, and the
// system clipboard keeps its text.
TEST_F(ApplicationWindow, ClipboardIsLeftAloneWhenNotEnabled) {
    RecordingApp app;
    ASSERT_TRUE(app.open()) << logText();
    ASSERT_EQ(SDL_SetClipboardText("untouched"), 0);
    app.calls.clear();
    app.handleEvent(keyEvent(app, SDL_KEYUP, SDLK_c, KMOD_LCTRL));
    app.handleEvent(keyEvent(app, SDL_KEYUP, SDLK_v, KMOD_LCTRL));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"keyUp 99 1", "keyUp 118 1"}));
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "untouched");
    SDL_free(text);
}

// The delete request must make runFrame return false within 1000 turns without reaching any
// recorded operation.
TEST_F(ApplicationWindow, ClosingTheWindowEndsTheLoop) {
    RecordingApp app;
    ASSERT_TRUE(app.open()) << logText();
    app.drainQueue();
    ASSERT_TRUE(test::sendDeleteWindow(app.window()));
    int frames = 0;
    while (app.runFrame() && frames < 1000)
        ++frames;
    EXPECT_LT(frames, 1000) << "the close request never ended the loop";
    EXPECT_TRUE(app.calls.empty()) << "the close request is taken, not dispatched";
}

// Quorla with the player's GPU side left out: the device only.
class DeviceOnlyQuorla : public Quorla {
public:
    // The new device goes into Quorla's device reference, and open() succeeds only if it
    // initiates.
    bool initiate() override {
        device = new rend::Device;
        return device->initiate();
    }
    // With countOnly set, Quorla's own update is skipped, so only events, such as Escape, can end
    // the loop.
    void update() override {
        ++frames;
        if (countOnly) return;
        Quorla::update();
    }
    int frames = 0;
    bool countOnly = false;
};

using QuorlaWindow = DisplayTest;

// Escape held down must keep the loop running for 200 frames. Only its release ends the loop,
// which must happen within 1000 frames.
TEST_F(QuorlaWindow, EscapeEndsTheProgramOnRelease) {
    DeviceOnlyQuorla app;
    app.countOnly = true;
    ASSERT_TRUE(app.open()) << logText();
    push(keyEvent(app, SDL_KEYDOWN, SDLK_ESCAPE));
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(app.runFrame()) << "pressing Escape does not end the program";
    push(keyEvent(app, SDL_KEYUP, SDLK_ESCAPE));
    int frames = 0;
    while (app.runFrame() && frames < 1000)
        ++frames;
    EXPECT_LT(frames, 1000);
    // Other keys are ignored.
    app.keyUp(27 + 1, 1);
    EXPECT_TRUE(app.runFrame());
    app.close();
}

// Quorla's real update runs here. With no music, the frame loop stops after exactly one frame, and
// close() leaves the device empty.
TEST_F(QuorlaWindow, WithoutMusicTheProgramEndsAfterItsFirstFrame) {
    DeviceOnlyQuorla app;
    ASSERT_TRUE(app.open()) << logText();
    app.runFrameLoop();
    EXPECT_EQ(app.frames, 1);
    app.close();
    EXPECT_TRUE(app.device.empty());
}

// The real Quorla is used, with its start settings and one sample. Its log must show the GL
// version line before the player's failure, and no demo load attempt after it.
TEST_F(QuorlaWindow, InitiateFailsWhenThePlayerCannotStart) {
    // The working folder has no "data" textures: the player cannot start.
    Quorla app;
    app.settings = Quorla::startSettings();
    app.settings.samples = 1;
    EXPECT_FALSE(app.open());
    EXPECT_EQ(app.window(), nullptr);
    EXPECT_TRUE(app.device.empty()) << "terminate drops the device";
    std::string log = logText();
    size_t version = log.find("\tGLEW_VERSION_4_6\n[OpenGL]\n");
    size_t failure = log.find("\nUnable to init DemoPlayer\n");
    EXPECT_NE(version, std::string::npos) << log;
    EXPECT_NE(failure, std::string::npos) << log;
    EXPECT_LT(version, failure) << log;
    EXPECT_EQ(log.find("Failed to load demo."), std::string::npos) << "no load without a player" << log;
}

// resize passes the new size to the device's backbuffer and target. A zero width, as a minimised
// window reports, keeps the previous 800 x 450.
TEST_F(QuorlaWindow, ResizeSizesTheDeviceUnlessEmpty) {
    DeviceOnlyQuorla app;
    ASSERT_TRUE(app.open()) << logText();
    EXPECT_EQ(app.device->backbufferWidth(), 1280);
    EXPECT_EQ(app.device->backbufferHeight(), 720);
    app.resize(800, 450);
    EXPECT_EQ(app.device->backbufferWidth(), 800);
    EXPECT_EQ(app.device->targetHeight(), 450);
    app.resize(0, 300); // a minimised window
    EXPECT_EQ(app.device->backbufferWidth(), 800);
    EXPECT_EQ(app.device->backbufferHeight(), 450);
    app.close();
}

} // namespace
} // namespace tyx::app
