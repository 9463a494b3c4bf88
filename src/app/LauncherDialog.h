#pragma once

#include <vector>

#include "app/ApplicationSettings.h"
#include "app/LauncherModel.h"

namespace tyx::app {

// The modal launcher dialog (GTK 3): the display's modes with the settings'
// size selected, fullscreen, always-on-top, vertical-sync and native
// resolution boxes, the multisampling and anisotropy sliders and the
// program's picture; it ends with Run or Cancel. Its logic is LauncherModel; this is only the widgets.
//
// Widgets carry names for those who look the dialog up from outside (tests):
// "launcher" (the dialog), "resolution", "fullscreen", "alwaysOnTop",
// "vsync", "native", "multisampling", "anisotropy", "multisamplingValue",
// "anisotropyValue", "picture", "run", "cancel".
namespace launcher {

enum Result : int {
    Unavailable = -1, // the dialog could not be created (no display)
    Cancel = 0,       // Cancel pressed or the dialog closed
    Run = 1,          // Run pressed: the settings hold the choice
};

// Runs the dialog over `settings`, which is changed only by Run. The modes
// listed are those of the settings' display.
int run(ApplicationSettings& settings);

// The modes of `display` (0: the first), in the order the display lists
// them; empty when no display can be opened or there is no such display.
std::vector<DisplayMode> displayModes(int display = 0);

} // namespace launcher

} // namespace tyx::app
