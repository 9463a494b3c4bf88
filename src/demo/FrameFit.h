#pragma once

namespace tyx::demo {

// Where the finished frame goes in an output of another shape.
enum class FrameFit {
    Bars,    // the largest rectangle of the frame's shape that fits, centred; black bars around it
    Crop,    // the smallest rectangle of the frame's shape that covers the output, centred; edges cut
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
FrameRect fitFrame(int width, int height, int frameWidth, int frameHeight, FrameFit fit);

} // namespace tyx::demo
