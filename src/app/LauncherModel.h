#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/ApplicationSettings.h"

namespace tyx::app {

// One display mode as the display offers it.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // storage bits per pixel (32 for 8-bit RGB in 4 bytes)
};

// What the launcher dialog shows and does, without any toolkit: the toolkit
// layer copies this state into its widgets and forwards clicks and slider
// moves here.
//
// The dialog edits the settings record given at construction; the record must
// outlive the model. Nothing is stored into it before run().
class LauncherModel {
public:
    // Slider positions 0..4 map onto these levels.
    static constexpr std::array<int, 5> levels = {1, 2, 4, 8, 16};
    static constexpr int maxPosition = 4;
    // At most this many rows are listed.
    static constexpr size_t maxModes = 4096;

    struct Slider {
        int position = 0;
        bool enabled = true;
        std::string label = "1x"; // "%dx" with the level at `position`
    };
    struct Row {
        int width;
        int height;
    };

    explicit LauncherModel(ApplicationSettings& settings);

    // The dialog's start state from the settings and the display's modes (in
    // the display's order): lists the 16:9 modes of at least 640 x 400 at the
    // settings' colour depth, skipping a mode of the same size as the row
    // before it; selects the row of the settings' size, else the last row of
    // its width, else none.
    void initiate(std::span<const DisplayMode> modes);

    // The fullscreen box was clicked and is now `checked`: a fullscreen
    // window is always topmost, so always-on-top is unchecked and disabled;
    // unchecking enables it again without checking it.
    void fullscreenClicked(bool checked);
    void setAlwaysOnTop(bool checked) { alwaysOnTopChecked = checked; }
    void setVsync(bool checked) { vsyncChecked = checked; }
    // A slider moved to `position`; positions are held to 0..4.
    void sliderMoved(Slider& slider, int position);

    // Run: stores the selected size (kept when no row is selected), the three
    // boxes and the two slider levels (a disabled slider gives level 1).
    void run();

    // Index of `value` in `levels`, 0 when absent.
    static int levelIndex(int value);
    static std::string levelLabel(int position);
    static std::string rowText(const Row& row); // "%d * %d"

    const ApplicationSettings& settings() const { return settings_; }

    std::string title;
    std::vector<Row> rows;
    int selectedRow = -1;           // -1: none
    bool resolutionEnabled = false; // the resolution is shown, not chosen
    bool fullscreenChecked = false;
    bool alwaysOnTopChecked = false;
    bool alwaysOnTopEnabled = true;
    bool vsyncChecked = false;
    Slider multisampling;
    Slider anisotropy;

private:
    void initiateSlider(Slider& slider, int value);

    ApplicationSettings& settings_;
};

} // namespace tyx::app
