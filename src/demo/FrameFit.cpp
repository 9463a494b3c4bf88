#include "demo/FrameFit.h"

#include <cmath>
#include <cstdint>

namespace tyx::demo {

FrameRect fitFrame(int width, int height, int frameWidth, int frameHeight, FrameFit fit) {
    FrameRect rect{0, 0, width, height};
    if (fit == FrameFit::Stretch || width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) return rect;
    // Compare width / height with frameWidth / frameHeight exactly.
    const int64_t wide = int64_t(width) * frameHeight;
    const int64_t tall = int64_t(height) * frameWidth;
    const bool outputWider = wide > tall;
    if (wide == tall) return rect;
    // Bars: the output's shorter side (relative to the frame) is kept;
    // crop: its longer side.
    if (outputWider == (fit == FrameFit::Bars)) {
        rect.width = int(std::lround(double(height) * frameWidth / frameHeight));
        rect.x = (width - rect.width) / 2;
    } else {
        rect.height = int(std::lround(double(width) * frameHeight / frameWidth));
        rect.y = (height - rect.height) / 2;
    }
    return rect;
}

} // namespace tyx::demo
