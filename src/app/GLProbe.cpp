/*
 * Reads the driver's vendor, renderer and version strings through a short-lived OpenGL context
 * with default attributes, either on a given window or on a hidden window made just for it.
 */
#include "app/GLProbe.h"

#include <GL/gl.h>
#include <SDL.h>

namespace tyx::app {

namespace {

std::string glText(GLenum name) {
    // GLEW is not set up for a throw-away context: the entry point comes
    // from the driver directly.
    using GetString = const GLubyte* (*)(GLenum);
    // Looked up on each call; a missing entry point and a null string both give "".
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* text = getString ? getString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

bool probeDriver(SDL_Window* window, GLDriverInfo& info) {
    SDL_GL_ResetAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return false;
    // If the context cannot be made current, info is left untouched and the result is false,
    // though the context is still deleted.
    bool current = SDL_GL_MakeCurrent(window, context) == 0;
    if (current) {
        info.vendor = glText(GL_VENDOR);
        info.renderer = glText(GL_RENDERER);
        info.version = glText(GL_VERSION);
    }
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    return current;
}

bool probeDriver(GLDriverInfo& info) {
    SDL_GL_ResetAttributes();
    SDL_Window* window =
        SDL_CreateWindow("tyx GL probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (!window) return false;
    const bool ok = probeDriver(window, info);
    SDL_DestroyWindow(window);
    return ok;
}

} // namespace tyx::app
