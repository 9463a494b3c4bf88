#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/Ref.h"
#include "vg/Font.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::vg {
class Context;
}

namespace tyx::app {

// A few lines of text over the top left of the picture, on a dark box,
// drawn with the player's own drawing context and the built-in font. The
// text is set line by line each frame; setting and drawing do not allocate
// once the lines have had their longest text.
class DevOverlay {
public:
    static constexpr size_t maxLines = 6;
    static constexpr size_t lineCapacity = 100; // characters; longer text is cut
    static constexpr float dotSize = 2.0f;      // surface units per font dot
    static constexpr float margin = 8.0f;

    DevOverlay();

    bool visible = true;

    // Line `index` (< maxLines) shows `text`: small letters as capitals,
    // characters outside the font as "?". Lines not set since clear() are
    // not drawn.
    void setLine(size_t index, const char* text);
    void clear();
    // The text of a line as drawn (capitals, "?"), for tests and the log.
    const char* line(size_t index) const { return index < maxLines ? text_[index].data() : ""; }

    // Draws over the current target's rectangle (x, y, width, height) in
    // pixels, which shows the 1280 x 720 surface: the frame's place in the
    // window. Does nothing when hidden.
    void draw(vg::Context& context, int x, int y, int width, int height);

private:
    void fitBox(size_t lines, size_t longest);

    core::Ref<vg::Font> font_;
    core::Ref<vg::Paint> textPaint_;
    core::Ref<vg::Paint> boxPaint_;
    core::Ref<vg::Path> box_;
    size_t boxLines_ = 0, boxColumns_ = 0;
    std::array<std::array<int32_t, lineCapacity>, maxLines> codes_{};
    std::array<std::array<char, lineCapacity + 1>, maxLines> text_{};
    std::array<size_t, maxLines> lengths_{};
    size_t lineCount_ = 0;
};

} // namespace tyx::app
