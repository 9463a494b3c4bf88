/*
 * Keeps a few lines of capitalised text in fixed arrays and draws them as built-in font glyphs
 * over a translucent black box at the surface's top left. setLine fills two parallel copies of a
 * line and raises lineCount_: chars for line() and int32 codes for drawGlyphs. clear() empties
 * them. draw finds the longest line and lets fitBox rebuild the box path only when the size
 * changed. It then draws the box and the text inside the context's overlay, and restores the blend
 * mode and paint afterwards.
 */
#include "app/DevOverlay.h"

#include <algorithm>
#include <span>

#include "app/BuiltinFont.h"
#include "math/Mat3.h"
#include "vg/Context.h"

namespace tyx::app {

namespace {

// Font height plus three dots of spacing, in surface units: (dotsHigh + 3) * 2.
constexpr float lineHeight = (BuiltinFont::dotsHigh + 3) * DevOverlay::dotSize;

} // namespace

DevOverlay::DevOverlay() : font_(BuiltinFont::make()), textPaint_(new vg::Paint), boxPaint_(new vg::Paint), box_(new vg::Path) {
    textPaint_->setColor({1.0f, 1.0f, 0.6f, 1.0f});
    boxPaint_->setColor({0.0f, 0.0f, 0.0f, 0.7f});
    box_->setFillRule(vg::FillRule::NonZero);
}

void DevOverlay::clear() {
    lineCount_ = 0;
    lengths_.fill(0);
    for (auto& text : text_)
        text[0] = 0;
}

void DevOverlay::setLine(size_t index, const char* text) {
    if (index >= maxLines || !text) return;
    size_t n = 0;
    for (; n < lineCapacity && text[n]; ++n) {
        char c = text[n];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!BuiltinFont::has(c)) c = '?';
        text_[index][n] = c;
        codes_[index][n] = c;
    }
    text_[index][n] = 0;
    lengths_[index] = n;
    lineCount_ = std::max(lineCount_, index + 1);
}

void DevOverlay::fitBox(size_t lines, size_t longest) {
    // The path is rebuilt only when the line count or the longest length has changed since the
    // last call.
    if (lines == boxLines_ && longest == boxColumns_) return;
    boxLines_ = lines;
    boxColumns_ = longest;
    const float right = margin * 2 + float(longest) * BuiltinFont::advance * dotSize;
    const float bottom = margin * 2 + float(lines) * lineHeight;
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo, vg::Path::LineTo, vg::Path::LineTo,
                                vg::Path::ClosePath};
    const float coordinates[] = {0, 0, right, 0, right, bottom, 0, bottom};
    box_->setData(commands, coordinates);
}

void DevOverlay::draw(vg::Context& context, int x, int y, int width, int height) {
    if (!visible || lineCount_ == 0 || width <= 0 || height <= 0) return;
    size_t longest = 0;
    for (size_t i = 0; i < lineCount_; ++i)
        longest = std::max(longest, lengths_[i]);
    fitBox(lineCount_, longest);
    context.beginOverlay(x, y, width, height);
    const uint8_t blendMode = context.blendMode();
    context.setBlendMode(1);
    context.pathUserToSurface = math::Mat3::identity();
    context.setPaint(vg::Context::FillMode, boxPaint_.get());
    context.drawPath(box_.get(), vg::Context::FillMode);
    context.setPaint(vg::Context::FillMode, textPaint_.get());
    for (size_t i = 0; i < lineCount_; ++i) {
        context.glyphUserToSurface = math::Mat3::translation(margin, margin + float(i) * lineHeight) *
                                     math::Mat3::scaling(dotSize, dotSize);
        context.drawGlyphs(font_.get(), std::span<const int32_t>(codes_[i].data(), lengths_[i]),
                           vg::Context::FillMode);
    }
    context.setPaint(vg::Context::FillMode, nullptr);
    context.setBlendMode(blendMode);
    context.endOverlay();
}

} // namespace tyx::app
