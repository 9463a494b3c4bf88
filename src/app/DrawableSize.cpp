/*
 * Converts sizes in window coordinates to drawable pixels by the drawable/window ratio, and clamps
 * sizes to an optional bound.
 */
#include "app/DrawableSize.h"

#include <cstdint>

namespace tyx::app {

namespace {

int scaled(int size, int window, int drawable) {
    if (size <= 0) return 0;
    if (window <= 0 || drawable <= 0) return size;
    // Apart from an exact match, the result is (2 * size * drawable + window) / (2 * window)
    // computed in 64 bits, which adds half a pixel before dividing: size 5, window 3, drawable 4
    // gives 43 / 6 = 7.
    if (size == window) return drawable;
    // Rounded to the nearest pixel.
    return int((int64_t(size) * drawable * 2 + window) / (int64_t(window) * 2));
}

} // namespace

PixelSize drawablePixels(int width, int height, int windowWidth, int windowHeight, int drawableWidth,
                         int drawableHeight) {
    return {scaled(width, windowWidth, drawableWidth), scaled(height, windowHeight, drawableHeight)};
}

PixelSize limitPixels(PixelSize size, PixelSize most) {
    auto side = [](int value, int limit) { return limit > 0 && value > limit ? limit : value; };
    return {side(size.width, most.width), side(size.height, most.height)};
}

} // namespace tyx::app
