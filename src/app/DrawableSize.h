#pragma once

namespace tyx::app {

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The drawable's pixel size for a size in window coordinates (a size event's
// data): scaled by drawable / window, as high-DPI displays give the drawable
// more pixels than the window has coordinates. When the size is the window's
// own, the result is exactly the drawable's size. An empty size (a minimised
// window) stays empty; without a usable window size the size is taken as
// pixels.
PixelSize drawablePixels(int width, int height, int windowWidth, int windowHeight, int drawableWidth,
                         int drawableHeight);

// `size` with each side at most the same side of `most` (a side of `most`
// of 0 or less sets no bound). An empty side stays empty.
PixelSize limitPixels(PixelSize size, PixelSize most);

} // namespace tyx::app
