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
    int bitsPerPixel = 0; // as the display reports it: 24 for 8-bit RGB, whether or not kept in 4 bytes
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
    // the display's order): lists the modes of at least 640 x 400 at the
    // settings' colour depth (of any shape: the picture keeps its own with
    // bars), skipping a mode of the size of a row already listed (another
    // refresh rate or pixel layout of it); selects
    // the row of the settings' size, else the last row of its width, else
    // none.
    void initiate(std::span<const DisplayMode> modes);

    // The fullscreen box was clicked and is now `checked`: a fullscreen
    // window is always topmost, so always-on-top is unchecked and disabled;
    // unchecking enables it again without checking it.
    void fullscreenClicked(bool checked);
    void setAlwaysOnTop(bool checked) { alwaysOnTopChecked = checked; }
    void setVsync(bool checked) { vsyncChecked = checked; }
    // A slider moved to `position`; positions are held to 0..4.
    void sliderMoved(Slider& slider, int position);

    // Run: stores the selected size (kept when no row is selected), the four
    // boxes and the two slider levels (a disabled slider gives level 1; the
    // multisampling level is the sample count of the player's target).
    void run();

    // Whether a mode of `bitsPerPixel` has the colour depth of `colorBits`.
    // Both count 8-bit RGB as 24 or as 32 (with its fourth, unused or alpha
    // byte): the display says 24 where the pixel format asks for 32.
    static bool sameColorDepth(int bitsPerPixel, int colorBits);
    // Another row was picked (-1: none).
    void selectRow(int row);
    void setNative(bool checked) { nativeChecked = checked; }

    // Index of `value` in `levels`, 0 when absent.
    static int levelIndex(int value);
    static std::string levelLabel(int position);
    static std::string rowText(const Row& row); // "%d * %d"

    const ApplicationSettings& settings() const { return settings_; }

    std::string title;
    std::vector<Row> rows;
    int selectedRow = -1;           // -1: none
    bool resolutionEnabled = true;
    bool nativeChecked = false; // draw at the window's resolution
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
