#include "app/Application.h"

#include <GL/glew.h>
#include <pthread.h>
#include <sched.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/DrawableSize.h"
#include "app/GLMessages.h"
#include "app/GLProbe.h"
#include "app/KeyTable.h"
#include "core/Log.h"

namespace tyx::app {

namespace {

core::Log& log() { return core::Log::instance(); }

void GLAPIENTRY debugCallback(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei length,
                              const GLchar* message, const void*) {
    std::string text = length >= 0 ? std::string(message, size_t(length)) : std::string(message);
    std::string line = formatDebugMessage(source, type, severity, text);
    if (!line.empty()) log().write(line);
}

// Binds the calling (render) thread to the first processor so that frame
// timing does not jump between cores. Called once the window, the GL context
// and the sound output exist, so that the driver's threads and the audio
// thread, made before, keep every core. The priority is left alone: the loop
// polls without ever blocking, and a real-time scheduling class would starve
// every other process sharing that core.
void pinToFirstProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The storage size SDL gives a pixel format, in bits: 32 for 8-bit RGB kept
// in four bytes, the way display drivers count a 32-bit mode.
int storageBits(uint32_t format) { return int(SDL_BYTESPERPIXEL(format)) * 8; }

bool findDisplayMode(int display, const ApplicationSettings& s, SDL_DisplayMode& found) {
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        if (mode.w == s.width && mode.h == s.height && storageBits(mode.format) == s.colorBits) {
            found = mode;
            return true;
        }
    }
    return false;
}

// SDL's stand-ins for a display: drawing goes nowhere anyone can see.
bool isHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

std::string displayName() {
    const char* name = std::getenv("DISPLAY");
    return name && *name ? std::string("\"") + name + "\"" : std::string("(DISPLAY is not set)");
}

void setPixelFormatAttributes(const ApplicationSettings& s) {
    int channel = s.colorBits >= 24 ? 8 : 5;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, s.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, s.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, s.samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, s.samples > 1 ? s.samples : 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, s.srgbFramebuffer ? 1 : 0);
    GLVersion version = contextVersionForLevel(s.glMinorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    int flags = SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG;
    if (s.debugOutput) flags |= SDL_GL_CONTEXT_DEBUG_FLAG;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, flags);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

int mouseButton(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

} // namespace

Application::Application() { std::setlocale(LC_ALL, "en_US.utf8"); }

Application::~Application() {
    if (window_) close();
}

void Application::mouseMove(int, int) {}
void Application::mouseDown(int, int, int) {}
void Application::mouseUp(int, int, int) {}
void Application::mouseWheel(int) {}
void Application::keyDown(int32_t, int) {}
void Application::keyUp(int32_t, int) {}
void Application::focusGained() {}
void Application::focusLost() {}
void Application::resize(int, int) {}
bool Application::copyToClipboard(std::string&, std::vector<uint8_t>&) { return false; }
bool Application::pasteFromClipboard(const std::string&, const std::vector<uint8_t>&) { return false; }
void Application::touchEvent(int, const TouchPoint&) {}

bool Application::open() {
    if (!createWindow()) return false;
    if (!initGlew() || !checkVersion()) {
        destroyWindow();
        return false;
    }
    setGlobalState();
    if (settings.clipboard) clipboardBuffer.reserve(clipboardReserve);
    if (initiate()) {
        pinToFirstProcessor();
        running_ = true;
        resizeToDrawable();
        return true;
    }
    terminate();
    running_ = false;
    unregisterDebugCallback();
    destroyWindow();
    return false;
}

void Application::close() {
    terminate();
    running_ = false;
    unregisterDebugCallback();
    destroyWindow();
}

bool Application::createWindow() {
    if (!openVideo()) return false;
    // Whatever is queued belongs to no window of ours (a quit request left by
    // an earlier window would otherwise end the new loop at once).
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ApplicationSettings& s = settings;
    if (!displayExists(s.display)) {
        destroyWindow();
        return false;
    }
    SDL_DisplayMode mode{};
    const bool wantFullscreen = s.fullscreen;
    const bool haveMode = wantFullscreen && findDisplayMode(s.display, s, mode);
    // On high-DPI displays the drawable then has the display's own pixels
    // (more than the window's coordinates); the picture is sized by them.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!s.decorated || wantFullscreen) flags |= SDL_WINDOW_BORDERLESS;
    if (s.decorated && !wantFullscreen) flags |= SDL_WINDOW_RESIZABLE;
    if (s.alwaysOnTop || wantFullscreen) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // Fullscreen at the display's corner, so that the window is on it when
    // the mode changes; windowed, where the window system puts windows on it.
    SDL_Rect bounds{0, 0, 0, 0};
    SDL_GetDisplayBounds(s.display, &bounds);
    const int x = wantFullscreen ? bounds.x : int(SDL_WINDOWPOS_UNDEFINED_DISPLAY(s.display));
    const int y = wantFullscreen ? bounds.y : int(SDL_WINDOWPOS_UNDEFINED_DISPLAY(s.display));
    setPixelFormatAttributes(s);
    log().print("Trying to find a %s pixelformat with %d x MSAA", s.srgbFramebuffer ? "sRGB" : "", s.samples);
    window_ = SDL_CreateWindow(s.title.c_str(), x, y, s.width, s.height, flags);
    if (!window_) {
        log().print("Application: Unable to create the window: %s", SDL_GetError());
        reportFailure(std::string("cannot create a window on the display: ") + SDL_GetError());
        destroyWindow();
        return false;
    }
    windowId_ = SDL_GetWindowID(window_);
    // Without the mode (or when it cannot be set) the window covers the
    // screen at the desktop's own size, with no mode switch; only when even
    // that is refused does it stay a window, and the log says so.
    bool modeChanged = haveMode && SDL_SetWindowDisplayMode(window_, &mode) == 0 &&
                       SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
    s.fullscreen =
        modeChanged || (wantFullscreen && SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0);
    if (wantFullscreen && !modeChanged && s.fullscreen)
        log().print("Application: no %d x %d display mode; fullscreen at the desktop's size", s.width, s.height);
    if (wantFullscreen && !s.fullscreen) {
        log().print("Application: fullscreen refused (%s); playing in a window", SDL_GetError());
        SDL_SetWindowAlwaysOnTop(window_, s.alwaysOnTop ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowBordered(window_, s.decorated ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(window_, s.decorated ? SDL_TRUE : SDL_FALSE);
    }
    if (!createContext()) {
        destroyWindow();
        return false;
    }
    if (s.touchInput) {
        log().write("Application: Touch event handler registered");
        touchInputs_.reserve(touchReserve);
    }
    SDL_ShowWindow(window_);
    if (s.maximized && !s.fullscreen) SDL_MaximizeWindow(window_);
    bool hideCursor = !s.cursorVisible || (s.fullscreen && !s.cursorInFullscreen);
    if (hideCursor) SDL_ShowCursor(SDL_DISABLE);
    SDL_DisableScreenSaver();
    SDL_GetWindowSize(window_, &clientRect.width, &clientRect.height);
    if (modeChanged) SDL_Delay(2000); // the display settles after a mode change
    return true;
}

bool Application::openVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log().print("Application: Unable to open the display: %s", SDL_GetError());
        reportFailure("cannot open the display " + displayName() + ": " + SDL_GetError());
        return false;
    }
    videoStarted_ = true;
    // Without a display SDL quietly falls back to drawing off screen. That
    // is kept only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (isHeadlessDriver(driver) && !(asked && std::strcmp(asked, driver) == 0)) {
        log().print("Application: Unable to open the display: only SDL's \"%s\" video driver", driver);
        reportFailure("cannot open the display " + displayName() + ": no X11 or Wayland display answers");
        return false;
    }
    return true;
}

bool Application::createContext() {
    GLVersion version = contextVersionForLevel(settings.glMinorVersion);
    glContext_ = SDL_GL_CreateContext(window_);
    if (!glContext_) {
        const std::string why = SDL_GetError();
        log().print("UNKNOWN ERROR 0x%x for %d.%d", 0u, version.major, version.minor);
        log().print("Application: %s", why.c_str());
        char wanted[64];
        std::snprintf(wanted, sizeof wanted, "no OpenGL %d.%d core context", version.major, version.minor);
        reportContextFailure(std::string(wanted) + " (" + why + ")");
        return false;
    }
    if (SDL_GL_MakeCurrent(window_, glContext_) != 0) {
        log().print("Application: %s", SDL_GetError());
        reportFailure(std::string("cannot use the OpenGL context: ") + SDL_GetError());
        return false;
    }
    return true;
}

void Application::reportContextFailure(const std::string& what) {
    // What the driver gives without asking for a version tells whether it
    // is Mesa's software renderer, which needs to be told to give 4.6.
    GLDriverInfo info;
    std::string line = what;
    if (probeDriver(window_, info) && !info.renderer.empty()) {
        line += "; the driver is " + info.renderer + ", OpenGL " + info.version;
        if (isMesaSoftwareRenderer(info.renderer)) line += std::string("; ") + mesaOverrideHint;
    }
    reportFailure(line);
}

bool Application::displayExists(int display) {
    const int displays = SDL_GetNumVideoDisplays();
    if (display >= 0 && display < displays) return true;
    log().print("Application: there is no display %d (%d displays)", display, displays);
    reportFailure("there is no display " + std::to_string(display) + ": the screen has " + std::to_string(displays) +
                  (displays == 1 ? " display (0)" : " displays (0 to " + std::to_string(displays - 1) + ")"));
    return false;
}

void Application::reportFailure(const std::string& why) {
    if (failure_.empty()) failure_ = why;
}

void Application::destroyWindow() {
    if (glContext_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(glContext_);
        glContext_ = nullptr;
    }
    if (window_) {
        if (settings.touchInput) log().write("Application: Touch event handler unregistered");
        SDL_ShowCursor(SDL_ENABLE);
        if (mouseCaptured_) SDL_CaptureMouse(SDL_FALSE);
        mouseCaptured_ = false;
        SDL_DestroyWindow(window_);
        SDL_EnableScreenSaver();
        window_ = nullptr;
        windowId_ = 0;
        closePosted_ = false;
        minimised_ = false;
        pixelSize_ = {};
        limitedFrom_ = {};
    }
    touchInputs_ = {};
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted_ = false;
    }
}

bool Application::initGlew() {
    // Core contexts need the experimental path; GLEW 2 reads the GLX entry
    // points in the same call. That second step finds no GLX display when the
    // context came through EGL; the GL entry points are loaded before it, and
    // the player uses no GLX extension, so that result counts as success.
    glewExperimental = GL_TRUE;
    GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        log().write(glewErrorText(result));
        reportFailure(std::string("cannot load the OpenGL entry points: ") + glewErrorText(result));
        return false;
    }
    return true;
}

bool Application::checkVersion() {
    auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        return value ? reinterpret_cast<const char*>(value) : "";
    };
    log().beginSection("OpenGL");
    log().beginSection("driver");
    log().print("GL_VENDOR: %s", text(GL_VENDOR));
    log().print("GL_RENDERER: %s", text(GL_RENDERER));
    log().print("GL_VERSION: %s", text(GL_VERSION));
    log().print("GL_SHADING_LANGUAGE_VERSION: %s", text(GL_SHADING_LANGUAGE_VERSION));
    log().endSection("driver");
    bool present = true;
    int level = settings.glMinorVersion;
    if (level >= 1 && level <= 7) {
        const GLboolean flags[7] = {GLEW_VERSION_4_0, GLEW_VERSION_4_1, GLEW_VERSION_4_2, GLEW_VERSION_4_3,
                                    GLEW_VERSION_4_4, GLEW_VERSION_4_5, GLEW_VERSION_4_6};
        present = flags[level - 1] != 0;
        log().print("%sGLEW_VERSION_4_%d", present ? "" : "Missing ", level - 1);
    }
    log().endSection("OpenGL");
    if (!present) {
        const std::string renderer = text(GL_RENDERER);
        std::string line = "the OpenGL driver (" + renderer + ") gives OpenGL " + text(GL_VERSION) + ", 4." +
                           std::to_string(level - 1) + " core is needed";
        if (isMesaSoftwareRenderer(renderer)) line += std::string("; ") + mesaOverrideHint;
        reportFailure(line);
    }
    return present;
}

void Application::setGlobalState() {
    ApplicationSettings& s = settings;
    if (!GLEW_ARB_debug_output) {
        if (s.debugOutput) log().write("OpenGL: disabling debugging (missing ARB_debug_output)");
        s.debugOutput = false;
    } else if (s.debugOutput) {
        glDebugMessageCallbackARB(debugCallback, this);
        glEnable(GL_DEBUG_OUTPUT);
        debugRegistered_ = true;
        log().write("OpenGL: registered debugging callback");
    }
    if (s.samples < 2) {
        glDisable(GL_MULTISAMPLE);
    } else {
        log().write("OpenGL: enable multi sampling");
        glEnable(GL_MULTISAMPLE);
    }
    if (s.srgbFramebuffer) {
        log().write("OpenGL: enable sRGB framebuffer");
        glEnable(GL_FRAMEBUFFER_SRGB);
    }
    // Core profiles drop the line and polygon smoothing hints: the errors they
    // raise are cleared below with the rest.
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_TEXTURE_COMPRESSION_HINT, GL_NICEST);
    glHint(GL_FRAGMENT_SHADER_DERIVATIVE_HINT, GL_NICEST);
    SDL_GL_SetSwapInterval(s.vsync ? 1 : 0);
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    viewportLimit = {int(dims[0]), int(dims[1])};
    while (glGetError() != GL_NO_ERROR) {
    }
}

void Application::unregisterDebugCallback() {
    if (!debugRegistered_) return;
    glDisable(GL_DEBUG_OUTPUT);
    glDebugMessageCallbackARB(nullptr, nullptr);
    debugRegistered_ = false;
    log().write("OpenGL: unregistered debugging callback");
}

bool Application::runFrame() {
    if (closePosted_) {
        closePosted_ = false;
        return false;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
        if (isCloseRequest(event)) return false;
        handleEvent(event);
    }
    followDrawable();
    update();
    return true;
}

void Application::followDrawable() {
    if (!running_ || !window_ || minimised_) return;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    if (width > 0 && height > 0 && (width != pixelSize_.width || height != pixelSize_.height))
        deliverSize({width, height});
}

void Application::deliverSize(PixelSize size) {
    pixelSize_ = size;
    const PixelSize usable = limitPixels(size, viewportLimit);
    const bool limited = usable.width != size.width || usable.height != size.height;
    if (limited && (size.width != limitedFrom_.width || size.height != limitedFrom_.height))
        log().print("Application: a %dx%d drawable is beyond the driver's largest viewport (%dx%d); drawing in "
                    "%dx%d of it",
                    size.width, size.height, viewportLimit.width, viewportLimit.height, usable.width, usable.height);
    limitedFrom_ = limited ? size : PixelSize{};
    resize(usable.width, usable.height);
}

void Application::runFrameLoop() {
    while (runFrame()) {
    }
}

void Application::postClose() {
    // Taken ahead of the queued window events, so that the turn after the
    // request ends the loop.
    if (window_) closePosted_ = true;
}

bool Application::isCloseRequest(const SDL_Event& event) const {
    if (event.type == SDL_QUIT) return true;
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
           event.window.windowID == windowId_;
}

void Application::swapBuffers() {
    if (window_ && glContext_) SDL_GL_SwapWindow(window_);
}

void Application::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.windowID == windowId_) handleWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (running_ && event.key.windowID == windowId_) handleKey(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        if (running_ && event.motion.windowID == windowId_) mouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (running_ && event.button.windowID == windowId_) {
            if (int button = mouseButton(event.button.button)) {
                SDL_CaptureMouse(SDL_TRUE);
                mouseCaptured_ = true;
                mouseDown(event.button.x, event.button.y, button);
            }
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (running_ && event.button.windowID == windowId_) {
            if (int button = mouseButton(event.button.button)) {
                mouseUp(event.button.x, event.button.y, button);
                SDL_CaptureMouse(SDL_FALSE);
                mouseCaptured_ = false;
            }
        }
        break;
    case SDL_MOUSEWHEEL:
        // Only the vertical wheel turns; a sideways tilt is not a wheel turn.
        if (running_ && event.wheel.windowID == windowId_ && event.wheel.y != 0) {
            int away = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            mouseWheel(away > 0 ? 1 : 2);
        }
        break;
    case SDL_DISPLAYEVENT:
        if (running_) handleDisplayEvent(event.display);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        if (running_ && settings.touchInput) handleTouch(event.tfinger);
        break;
    default: break;
    }
}

void Application::handleWindowEvent(const SDL_WindowEvent& event) {
    if (!running_) return;
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // The event gives window coordinates; the picture needs pixels.
        int windowWidth = 0, windowHeight = 0, drawableWidth = 0, drawableHeight = 0;
        SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
        SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
        clientRect = {event.data1, event.data2};
        deliverSize(drawablePixels(event.data1, event.data2, windowWidth, windowHeight, drawableWidth, drawableHeight));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: minimised_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
        // Some window systems restore a minimised window without a size
        // event after the empty one they gave when minimising.
        minimised_ = false;
        SDL_GetWindowSize(window_, &clientRect.width, &clientRect.height);
        resizeToDrawable();
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED: minimised_ = false; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        minimised_ = false;
        gainFocus();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST: loseFocus(); break;
    default: break;
    }
}

void Application::handleDisplayEvent(const SDL_DisplayEvent& event) {
    if (event.event != SDL_DISPLAYEVENT_DISCONNECTED) return;
    // The window system moves the window to a display that is left (or
    // unmaps it): the player takes the drawable's size there now, and the
    // next loop turns follow it (an empty one is left alone).
    log().print("Application: display %u was disconnected; playing on where the window system puts the window",
                unsigned(event.display));
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    if (width > 0 && height > 0) deliverSize({width, height});
}

void Application::resizeToDrawable() {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    deliverSize({width, height});
}

void Application::gainFocus() {
    if (!settings.cursorVisible && !settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    focusGained();
}

void Application::loseFocus() {
    if (!settings.cursorVisible && !settings.fullscreen) SDL_ShowCursor(SDL_ENABLE);
    focusLost();
}

void Application::handleKey(const SDL_KeyboardEvent& event, bool down) {
    SDL_Keycode key = event.keysym.sym;
    if (!down && settings.clipboard && (event.keysym.mod & KMOD_CTRL) != 0) {
        if (key == SDLK_c) copy();
        if (key == SDLK_v) paste();
    }
    int32_t code = translateKey(key);
    if (code == 0) return;
    // Every press, auto-repeated or not, reports a repeat count of one.
    if (down)
        keyDown(code, 1);
    else
        keyUp(code, 1);
}

void Application::handleTouch(const SDL_TouchFingerEvent& event) {
    TouchPoint point;
    point.id = uint32_t(event.fingerId);
    // SDL reports positions normalised to the window.
    point.x = int32_t(event.x * float(clientRect.width));
    point.y = int32_t(event.y * float(clientRect.height));
    TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Down
                       : event.type == SDL_FINGERUP ? TouchPhase::Up
                                                    : TouchPhase::Move;
    touchEvent(int(phase), point);
}

void Application::copy() {
    clipboardMimeType.clear();
    clipboardBuffer.clear();
    if (!copyToClipboard(clipboardMimeType, clipboardBuffer)) return;
    if (clipboardMimeType != "text/plain") return;
    // The clipboard takes text up to its first zero byte.
    std::string text(clipboardBuffer.begin(), clipboardBuffer.end());
    text = text.c_str();
    SDL_SetClipboardText(text.c_str());
}

void Application::paste() {
    if (!SDL_HasClipboardText()) return;
    char* text = SDL_GetClipboardText();
    if (!text) return;
    clipboardBuffer.assign(text, text + std::strlen(text));
    SDL_free(text);
    clipboardMimeType = "text/plain";
    pasteFromClipboard(clipboardMimeType, clipboardBuffer);
}

} // namespace tyx::app
