#pragma once

#include <string>

struct SDL_Window;

namespace tyx::app {

// What the display's OpenGL driver says about itself in a context made with
// no version or profile asked for: the context every driver can give.
struct GLDriverInfo {
    std::string vendor;
    std::string renderer;
    std::string version;
};

// Makes such a context on `window` (an OpenGL window), reads the three
// strings and deletes the context again; the current context is left
// unbound. SDL's GL attributes go back to their defaults. False when no
// context can be made.
bool probeDriver(SDL_Window* window, GLDriverInfo& info);

// The same on a hidden window of its own; SDL's video must be running.
bool probeDriver(GLDriverInfo& info);

} // namespace tyx::app
