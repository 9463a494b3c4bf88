#pragma once

#include <cstdint>
#include <string>

namespace tyx::app {

// What the window, its OpenGL context and its input look like. Held by value
// in every Application; the defaults here are the Application defaults (an
// application's configure step may start from other values).
struct ApplicationSettings {
    std::string title;              // window caption and launcher caption
    int32_t width = 1280;           // client width in pixels
    int32_t height = 720;           // client height in pixels
    int32_t colorBits = 32;         // colour bits of the pixel format; the launcher lists only modes of this depth
    int32_t depthBits = 24;         // depth-buffer bits
    int32_t stencilBits = 8;        // stencil-buffer bits
    int32_t samples = 1;            // multisample count of the window's own framebuffer (1: none)
    bool fullscreen = false;        // change the display mode, borderless topmost window
    bool vsync = false;             // swap interval 1
    bool cursorInFullscreen = true; // keep the cursor when the display mode is changed
    bool alwaysOnTop = false;       // topmost window in windowed mode
    bool decorated = false;         // captioned, resizable window in windowed mode
    bool maximized = false;         // show the windowed window maximised
    bool cursorVisible = false;     // leave the cursor visible over the window
    int32_t glMinorVersion = 7;     // required OpenGL 4.x level: 1 is 4.0 ... 7 is 4.6; anything else asks for 3.3
    bool debugOutput = false;       // register the OpenGL debug-message callback
    bool srgbFramebuffer = false;   // sRGB conversion on the default framebuffer
    int32_t anisotropy = 0;         // anisotropic filtering level; 0 disables the launcher's control
    bool clipboard = false;         // Ctrl+C / Ctrl+V clipboard exchange
    bool touchInput = false;        // deliver touch events
    bool nativeResolution = false;  // draw the scene at the window's resolution, not 1280 x 720 scaled
    int32_t display = 0;            // the display the window opens on (0: the first); its modes are listed
};

} // namespace tyx::app
