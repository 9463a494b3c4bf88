#include "OffscreenContext.h"

#include <cstdlib>

#include <GL/glew.h>
#include <SDL.h>

namespace tyx::tools {

OffscreenContext::~OffscreenContext() { close(); }

void OffscreenContext::close() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    context_ = nullptr;
    window_ = nullptr;
    videoStarted_ = false;
}

bool OffscreenContext::open(std::string& why) {
    // Mesa's software drivers give 4.6 only when asked, as the player's
    // display script asks; a setting of the caller's own is kept.
    setenv("MESA_GL_VERSION_OVERRIDE", "4.6", 0);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 0);
    // Without an X display the default driver only probes (and complains
    // on standard error): straight to the offscreen one then.
    std::string first;
    if (std::getenv("DISPLAY") && openWith(nullptr, first)) return true;
    std::string second;
    if (openWith("offscreen", second)) return true;
    why = (first.empty() ? "" : first + "; ") + "offscreen: " + second;
    return false;
}

bool OffscreenContext::openWith(const char* driver, std::string& why) {
    close();
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no video driver (") + SDL_GetError() + ")";
        return false;
    }
    videoStarted_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("tyx-inspect", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
        why = std::string("no window (") + SDL_GetError() + ")";
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_ || SDL_GL_MakeCurrent(window_, context_) != 0) {
        why = std::string("no OpenGL 4.6 core context (") + SDL_GetError() + ")";
        return false;
    }
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    while (glGetError() != GL_NO_ERROR) {
    }
    if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || !GLEW_VERSION_4_6) {
        why = "OpenGL 4.6 is not available";
        return false;
    }
    return true;
}

} // namespace tyx::tools
