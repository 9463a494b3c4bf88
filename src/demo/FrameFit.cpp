#include "demo/FrameFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tyx::demo {

namespace {

// floor(a / b) for b > 0, whatever the sign of a.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The whole number nearest to num / den (den > 0) that has the parity of
// `side` and is at least 1; of two equally near, the larger. With the
// parity of the output's side, the pixels left over (bars or cut) split
// evenly between the two ends.
int sameParityNearest(int64_t num, int64_t den, int side) {
    const int64_t parity = side & 1;
    // n = parity + 2m with m = round((num / den - parity) / 2).
    const int64_t a = num - parity * den;
    const int64_t m = floorDiv(2 * a + 2 * den, 4 * den);
    const int64_t n = parity + 2 * m;
    return int(n >= 1 ? n : n + 2);
}

} // namespace

FrameRect fitFrame(int width, int height, int frameWidth, int frameHeight, FrameFit fit) {
    FrameRect rect{0, 0, width, height};
    if (fit == FrameFit::Stretch || width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) return rect;
    // Compare width / height with frameWidth / frameHeight exactly.
    const int64_t wide = int64_t(width) * frameHeight;
    const int64_t tall = int64_t(height) * frameWidth;
    if (wide == tall) return rect;
    // Bars: the output's shorter side (relative to the frame) is kept;
    // crop: its longer side.
    if ((wide > tall) == (fit == FrameFit::Bars)) {
        rect.width = sameParityNearest(tall, frameHeight, width);
        rect.x = (width - rect.width) / 2;
    } else {
        rect.height = sameParityNearest(wide, frameWidth, height);
        rect.y = (height - rect.height) / 2;
    }
    return rect;
}

FrameRect limitFrame(int width, int height, int maxSide, int64_t maxPixels) {
    FrameRect rect{0, 0, width, height};
    if (width <= 0 || height <= 0) return rect;
    double scale = 1;
    if (maxSide > 0) scale = std::min({scale, double(maxSide) / width, double(maxSide) / height});
    if (maxPixels > 0) scale = std::min(scale, std::sqrt(double(maxPixels) / (double(width) * height)));
    if (scale >= 1) return rect;
    rect.width = std::max(1, int(std::floor(width * scale)));
    rect.height = std::max(1, int(std::floor(height * scale)));
    // Rounding may leave the product a hair over the bound.
    while (maxPixels > 0 && int64_t(rect.width) * rect.height > maxPixels && rect.width > 1 && rect.height > 1) {
        --rect.width;
        rect.height = std::max(1, int(std::floor(double(rect.width) * height / width)));
    }
    return rect;
}

} // namespace tyx::demo
