#pragma once

#include <string>

struct SDL_Window;

namespace tyx::tools {

// A current OpenGL 4.6 core context that shows nothing, for compiling
// shaders: a hidden window on the X display when there is one, else SDL's
// offscreen driver (EGL, no display needed). Closed by the destructor.
class OffscreenContext {
public:
    OffscreenContext() = default;
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // False with the reason when no context can be made this way.
    bool open(std::string& why);

private:
    bool openWith(const char* driver, std::string& why);
    void close();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr; // SDL_GLContext
    bool videoStarted_ = false;
};

} // namespace tyx::tools
