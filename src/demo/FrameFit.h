#pragma once

#include <cstdint>

namespace tyx::demo {

// Where the finished frame goes in an output of another shape.
enum class FrameFit {
    Bars,    // the largest rectangle of the frame's shape (within a pixel) that fits, centred; equal black bars
    Crop,    // the smallest rectangle of the frame's shape (within a pixel) that covers the output, centred;
             // edges cut equally
    Stretch, // the whole output, whatever its shape
};

// A rectangle in output pixels (x, y from the lower left, as GL viewports).
struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The rectangle a frame of `frameWidth` x `frameHeight` takes in an output of
// `width` x `height` under `fit`. Sizes are rounded to whole pixels; a side
// that matches the output is exactly the output's. Empty sizes give the
// whole output.
//
// With bars or a cut, the frame's computed side is the whole number of the
// same parity as the output's side nearest to its exact size (at least 1), so
// that the bars or the cut are equal at both ends; the shape is then off by
// less than a pixel, and an output within a pixel of the frame's shape is
// covered whole (no one-pixel seam).
FrameRect fitFrame(int width, int height, int frameWidth, int frameHeight, FrameFit fit);

// A frame of `width` x `height` made small enough for targets of at most
// `maxSide` pixels a side and `maxPixels` pixels in all, keeping its shape
// (each side rounded down, at least 1); unchanged when it fits. `maxSide` or
// `maxPixels` of 0 or less set no bound.
FrameRect limitFrame(int width, int height, int maxSide, int64_t maxPixels);

} // namespace tyx::demo
