// Kept apart from the tests: Xlib's macros (None, Bool) clash with GoogleTest.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace tyx::test {

// Sends the window the WM_PROTOCOLS / WM_DELETE_WINDOW client message that an X window manager
// sends when its close button is used. It returns false when SDL's window is not on X11. XSync
// makes sure the message has gone out before the caller goes on.
bool sendDeleteWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, info.info.x11.window, False, NoEventMask, &e);
    XSync(display, False);
    return true;
}

// Resizes the window over the whole default screen, as an X window manager could do on its own. It
// returns false when the window is not on X11.
bool coverScreenAsAWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const int screen = DefaultScreen(display);
    XMoveResizeWindow(display, info.info.x11.window, 0, 0, unsigned(DisplayWidth(display, screen)),
                      unsigned(DisplayHeight(display, screen)));
    XSync(display, False);
    return true;
}

} // namespace tyx::test
