/*
 * Builds the launcher dialog's state from the settings and the display's modes, and writes the
 * user's choice back to the settings only when run() is called. initiate() fills the rows, the
 * boxes and the two sliders. The toolkit layer then calls fullscreenClicked, sliderMoved and
 * selectRow as the user acts, and reads the public fields back into its widgets. run() copies the
 * chosen row and slider levels into the settings record held by reference.
 */
#include "app/LauncherModel.h"

#include <algorithm>
#include <cstdio>

namespace tyx::app {

LauncherModel::LauncherModel(ApplicationSettings& settings) : settings_(settings) {}

void LauncherModel::initiate(std::span<const DisplayMode> modes) {
    rows.clear();
    for (const DisplayMode& mode : modes) {
        // The cap counts listed rows, not modes scanned, so duplicate or filtered modes beyond
        // 4096 entries are still looked at.
        if (rows.size() >= maxModes) break;
        // With settings colorBits 24, a 1920x1080 mode reported at 32 bits passes, because
        // sameColorDepth treats 32 as 24; a 16-bit mode does not.
        if (mode.width < 640 || mode.height < 400 || !sameColorDepth(mode.bitsPerPixel, settings_.colorBits)) continue;
        // Modes that differ only in refresh rate or pixel layout are one row,
        // wherever the display lists them.
        auto sameSize = [&](const Row& row) { return row.width == mode.width && row.height == mode.height; };
        // The first mode of a size keeps its place in the list; later ones of that size are
        // dropped.
        if (std::any_of(rows.begin(), rows.end(), sameSize)) continue;
        rows.push_back({mode.width, mode.height});
    }
    selectedRow = -1;
    for (size_t i = 0; i < rows.size() && selectedRow < 0; ++i)
        if (rows[i].width == settings_.width && rows[i].height == settings_.height) selectedRow = int(i);
    // Fallback to the last row of the same width: with settings 1280x800 and rows 1280x720 and
    // 1280x1024, the 1280x1024 row is chosen. `i-- > 0` also ends cleanly on an empty list.
    if (selectedRow < 0) {
        for (size_t i = rows.size(); i-- > 0;)
            if (rows[i].width == settings_.width) {
                selectedRow = int(i);
                break;
            }
    }
    // With no rows nothing is selected, so run() keeps the settings' own width and height.
    resolutionEnabled = !rows.empty();
    nativeChecked = settings_.nativeResolution;

    alwaysOnTopChecked = settings_.alwaysOnTop;
    alwaysOnTopEnabled = true;
    fullscreenChecked = settings_.fullscreen;
    if (fullscreenChecked) alwaysOnTopEnabled = false;
    vsyncChecked = settings_.vsync;
    title = settings_.title;

    multisampling = Slider{};
    // A slider starting disabled sits at position 0, so run() stores level 1 for it, for
    // anisotropy too; a value missing from `levels` (say 3) also starts at 1x.
    if (settings_.samples == 1)
        multisampling.enabled = false;
    else
        initiateSlider(multisampling, settings_.samples);
    anisotropy = Slider{};
    if (settings_.anisotropy == 0)
        anisotropy.enabled = false;
    else
        initiateSlider(anisotropy, settings_.anisotropy);
}

void LauncherModel::initiateSlider(Slider& slider, int value) {
    slider.position = levelIndex(value);
    slider.label = levelLabel(slider.position);
}

void LauncherModel::fullscreenClicked(bool checked) {
    fullscreenChecked = checked;
    if (checked) {
        alwaysOnTopChecked = false;
        alwaysOnTopEnabled = false;
    } else {
        alwaysOnTopEnabled = true;
    }
}

void LauncherModel::sliderMoved(Slider& slider, int position) {
    // Above 4 is set back to 4; below 0 would index before the level table.
    slider.position = std::clamp(position, 0, maxPosition);
    slider.label = levelLabel(slider.position);
}

void LauncherModel::run() {
    // A row index outside the list, including -1, leaves the size untouched.
    if (selectedRow >= 0 && size_t(selectedRow) < rows.size()) {
        settings_.width = rows[size_t(selectedRow)].width;
        settings_.height = rows[size_t(selectedRow)].height;
    }
    settings_.fullscreen = fullscreenChecked;
    settings_.alwaysOnTop = alwaysOnTopChecked;
    settings_.vsync = vsyncChecked;
    settings_.nativeResolution = nativeChecked;
    settings_.samples = levels[size_t(multisampling.position)];
    settings_.anisotropy = levels[size_t(anisotropy.position)];
}

bool LauncherModel::sameColorDepth(int bitsPerPixel, int colorBits) {
    // Only 32 is folded, so 32 matches 24, but 16 matches neither.
    auto depth = [](int bits) { return bits == 32 ? 24 : bits; };
    return depth(bitsPerPixel) == depth(colorBits);
}

// Any out-of-range row is stored as -1, so run() never indexes past `rows`.
void LauncherModel::selectRow(int row) { selectedRow = row >= 0 && size_t(row) < rows.size() ? row : -1; }

int LauncherModel::levelIndex(int value) {
    auto it = std::find(levels.begin(), levels.end(), value);
    return it == levels.end() ? 0 : int(it - levels.begin());
}

std::string LauncherModel::levelLabel(int position) {
    char text[16];
    // The clamp keeps even a stray position inside the five-entry table; position 3 gives "8x".
    std::snprintf(text, sizeof text, "%dx", levels[size_t(std::clamp(position, 0, maxPosition))]);
    return text;
}

std::string LauncherModel::rowText(const Row& row) {
    char text[32];
    std::snprintf(text, sizeof text, "%d * %d", row.width, row.height);
    return text;
}

} // namespace tyx::app
