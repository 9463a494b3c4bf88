#include "app/DrawableSize.h"

#include <cstdint>

namespace tyx::app {

namespace {

int scaled(int size, int window, int drawable) {
    if (size <= 0) return 0;
    if (window <= 0 || drawable <= 0) return size;
    if (size == window) return drawable;
    // Rounded to the nearest pixel.
    return int((int64_t(size) * drawable * 2 + window) / (int64_t(window) * 2));
}

} // namespace

PixelSize drawablePixels(int width, int height, int windowWidth, int windowHeight, int drawableWidth,
                         int drawableHeight) {
    return {scaled(width, windowWidth, drawableWidth), scaled(height, windowHeight, drawableHeight)};
}

} // namespace tyx::app
