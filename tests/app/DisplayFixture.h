#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/TempDir.h"

struct SDL_Window;

namespace tyx::test {

// Tests that open real windows: skipped when no X display answers, with the
// log open on "demo.log" in a fresh folder that is also the working folder.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string logText() const;

    TempDir dir;

private:
    std::string previousDirectory_;
};

// Runs `action` on the launcher dialog once it is on screen, from inside the
// dialog's own modal loop; `action` gets the dialog widget. Call before the
// code that shows the dialog.
void whenLauncherShown(std::function<void(void* dialog)> action);

// Finds a widget by name below `root` (a GtkWidget), or null.
void* findWidget(void* root, const std::string& name);

// Sends the window manager's close request (WM_DELETE_WINDOW) to an SDL
// window on X11, as the window's close button does. False when the window is
// not an X11 window.
bool sendDeleteWindow(SDL_Window* window);

// Does what a window manager does for a fullscreen request: gives the X11
// window the whole screen. Under Xvfb without a window manager SDL believes
// the window covers the screen while the X window keeps its size. False when
// the window is not an X11 window.
bool coverScreenAsAWindowManager(SDL_Window* window);

} // namespace tyx::test
