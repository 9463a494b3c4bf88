#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/ApplicationSettings.h"
#include "app/DrawableSize.h"

namespace tyx::app {

// One touch contact as handed to Application::touchEvent.
struct TouchPoint {
    uint32_t id = 0; // the platform's identifier of the contact, stable while it lasts
    int32_t x = 0;   // client pixels
    int32_t y = 0;
    float width = 0.f; // contact size in pixels; 0 when the platform does not report it
    float height = 0.f;
};

enum class TouchPhase : int { Down = 0, Up = 1, Move = 2 };

// Base of the one application of the program: a window with an OpenGL 4.x
// core context (SDL2), the translation of window events into the virtual
// operations below, and the polling frame loop.
//
// Run sequence: configure() -> open() -> runFrameLoop() -> close(). Every
// call, including the virtual operations, happens on the thread that made
// the object. Input operations are called only while `running` (between a
// successful initiate() and close()).
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Before the window exists; false ends the program.
    virtual bool configure() { return true; }
    // With the context current, at the end of open(); false makes open() fail.
    virtual bool initiate() { return true; }
    // By close(), and by open() when initiate() fails.
    virtual void terminate() {}
    // Once per loop turn.
    virtual void update() {}
    virtual void mouseMove(int x, int y);             // client pixels
    virtual void mouseDown(int x, int y, int button); // 1 left, 2 right, 3 middle
    virtual void mouseUp(int x, int y, int button);
    virtual void mouseWheel(int direction);        // 1 away from the user, 2 towards
    virtual void keyDown(int32_t key, int repeat); // key codes of KeyTable.h
    virtual void keyUp(int32_t key, int repeat);
    virtual void focusGained();
    virtual void focusLost();
    // After initiate() succeeds, on every size change of the client area and
    // when a minimised window is restored: the drawable's size in pixels
    // (on high-DPI displays more than the window's coordinates); 0 x 0 (or
    // one side 0) while the window is minimised on some window systems.
    virtual void resize(int width, int height);
    // Ctrl+C: fill `mimeType` and `buffer` and return true to put them on the
    // clipboard ("text/plain" is the type the clipboard takes).
    virtual bool copyToClipboard(std::string& mimeType, std::vector<uint8_t>& buffer);
    // Ctrl+V: the clipboard's data of type `mimeType`.
    virtual bool pasteFromClipboard(const std::string& mimeType, const std::vector<uint8_t>& buffer);
    virtual void touchEvent(int phase, const TouchPoint& point);

    // Creates the window and its context, checks the OpenGL version, sets the
    // global GL state and calls initiate(); on success sets `running` and
    // calls resize() with the client size. Every failure is logged and leaves
    // no window.
    bool open();
    // terminate(), then the context and window are destroyed.
    void close();

    // One loop turn: takes at most one pending event; a close request ends
    // the loop (returns false) before anything else, any other event is
    // handled; resize() follows a drawable whose size changed without an
    // event; then update() runs whether or not an event was taken.
    bool runFrame();
    // runFrame() until a close request arrives.
    void runFrameLoop();
    // Asks the frame loop to end: the next loop turn ends it before taking
    // any event. Does nothing without a window.
    void postClose();
    // Handles one window event as the loop would, close requests excepted
    // (events of other windows are ignored).
    void handleEvent(const SDL_Event& event);
    // Presents the frame when there is a window and a context. Virtual so
    // that a test can read the composed frame before it is presented.
    virtual void swapBuffers();

    // Why the program cannot go on, in one line naming the cause (and the
    // file, where one is involved); empty while nothing failed. The first
    // failure reported is kept: later ones are its consequences.
    const std::string& failure() const { return failure_; }
    void reportFailure(const std::string& why);
    // Whether SDL's video (open) knows `display`; reports the failure (one
    // line naming the displays there are) otherwise.
    bool displayExists(int display);

    bool running() const { return running_; }
    // Between the window being minimised (or hidden) and its being shown
    // again (restored, maximised, shown, exposed or focused): nothing on it
    // can be seen.
    bool minimised() const { return minimised_; }
    SDL_Window* window() const { return window_; }
    SDL_GLContext glContext() const { return glContext_; }
    bool mouseCaptured() const { return mouseCaptured_; }
    bool debugCallbackRegistered() const { return debugRegistered_; }

    ApplicationSettings settings;

    struct ClientRect {
        int width = 0;
        int height = 0;
    };
    ClientRect clientRect; // window coordinates (not pixels), read when the window is shown

    // The driver's largest viewport (GL_MAX_VIEWPORT_DIMS), read by open()
    // before initiate(). resize() is never given more: a drawable larger on
    // a side (a huge or high-DPI screen, a window stretched by the window
    // manager) is drawn in the part of it the driver can reach, and the log
    // says so once per size.
    PixelSize viewportLimit;
    // width x height limited to viewportLimit.
    PixelSize usablePixels(int width, int height) const { return limitPixels({width, height}, viewportLimit); }
    // Whether the drawable is larger than viewportLimit (resize() was given
    // only its usable part): the rest is reached by no viewport, and only a
    // clear of the whole window's framebuffer (scissor off) keeps it black.
    bool beyondViewport() const {
        const PixelSize usable = limitPixels(pixelSize_, viewportLimit);
        return usable.width != pixelSize_.width || usable.height != pixelSize_.height;
    }

    // MIME types the clipboard exchanges besides "text/plain"; SDL knows no
    // other, so the table stays empty unless an application fills it.
    std::map<std::string, uint32_t> clipboardFormats;
    std::string clipboardMimeType;
    std::vector<uint8_t> clipboardBuffer;

    static constexpr size_t clipboardReserve = 4096;
    static constexpr size_t touchReserve = 32;

private:
    bool createWindow();
    bool createContext();
    bool openVideo();
    void reportContextFailure(const std::string& what);
    void destroyWindow();
    bool initGlew();
    bool checkVersion();
    void setGlobalState();
    void unregisterDebugCallback();
    bool isCloseRequest(const SDL_Event& event) const;
    void handleWindowEvent(const SDL_WindowEvent& event);
    // resize() with the drawable's current size.
    void resizeToDrawable();
    // Keeps `size` as the drawable's and gives resize() its usable part.
    void deliverSize(PixelSize size);
    void handleDisplayEvent(const SDL_DisplayEvent& event);
    // resize() when the drawable's size is not the one resize() was last
    // given (and not empty): a size change that came without an event (a
    // window moved to a display of another scale, coalesced events).
    void followDrawable();
    void handleKey(const SDL_KeyboardEvent& event, bool down);
    void handleTouch(const SDL_TouchFingerEvent& event);
    void gainFocus();
    void loseFocus();
    void copy();
    void paste();

    SDL_Window* window_ = nullptr;
    SDL_GLContext glContext_ = nullptr;
    uint32_t windowId_ = 0;
    bool videoStarted_ = false;
    bool running_ = false;
    bool closePosted_ = false;
    bool minimised_ = false;
    PixelSize pixelSize_;   // the drawable's size resize() was last given (before the limit)
    PixelSize limitedFrom_; // the last size cut to the viewport limit (logged once)
    bool mouseCaptured_ = false;
    bool debugRegistered_ = false;
    std::vector<TouchPoint> touchInputs_;
    std::string failure_;
};

} // namespace tyx::app
