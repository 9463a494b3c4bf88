#include "OffscreenContext.h"

#include <cstdlib>
#include <string_view>

#include <dlfcn.h>
#include <link.h>

#include <GL/glew.h>
#include <SDL.h>

namespace tyx::tools {

OffscreenContext::~OffscreenContext() { close(); }

namespace {

// The GL driver's libraries stay mapped until the process ends: their
// allocations that live until then (kept by the driver, not by us) are then
// named by library in a leak checker's report instead of by a module that
// is gone, and can be told apart from ours.
int keepDriverLibrary(dl_phdr_info* info, size_t, void*) {
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    for (const char* part : {"EGL", "GLX", "libGL", "gallium", "_dri", "glapi", "mesa"}) {
        if (name.find(part) != std::string_view::npos) {
            dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    return 0;
}

} // namespace

void OffscreenContext::close() {
    if (videoStarted_) dl_iterate_phdr(keepDriverLibrary, nullptr);
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    context_ = nullptr;
    window_ = nullptr;
    videoStarted_ = false;
}

bool OffscreenContext::open(std::string& why) {
    // The display's own driver first, then SDL's offscreen one (EGL without
    // a display). A software driver that gives less than 4.6 unless its
    // environment asks for more is the caller's to set up, as for the player.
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
