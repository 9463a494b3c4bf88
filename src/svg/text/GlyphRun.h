#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/Box2.h"
#include "math/Vec.h"

namespace tyx::vg {
class Context;
class Font;
class Paint;
} // namespace tyx::vg

namespace tyx::svg {

struct NodeTransform;

// Shared pieces of the text nodes: turning a string into glyph codes and pen
// positions, the box of a run, and the paint setup before drawing glyphs.

// More glyphs than this in one text node are refused when read: each is
// placed and drawn every frame.
constexpr uint64_t maxTextGlyphs = 65536;

// The codes of `text` in `font` (a character the font lacks becomes a space)
// into `glyphs`, and the pen positions into `positions`: from (0, 0), each
// glyph at the pen, which then moves by the glyph's advance. Positioning
// stops at the first code without a glyph; the last entry is the pen after
// the glyphs placed. False (both lists emptied) when the text cannot be
// converted.
bool layOutGlyphs(const vg::Font& font, const std::string& text, std::vector<int32_t>& glyphs,
                  std::vector<math::Vec2>& positions);

// The union of the boxes of the placed glyphs, each where it is drawn (its
// position less its bearing): the outline's bounds, else the bitmap's
// extent, else the box of (0, 0) and the advance; boxes without area are
// left out. Empty when nothing has area.
math::Box2 glyphRunBounds(const vg::Font& font, const std::vector<int32_t>& glyphs,
                          const std::vector<math::Vec2>& positions);

// Sets the fill and stroke paints that are present, with the paint world
// matrices of `transform`, and the blend mode. Returns the glyph drawing
// mode: 1 fill, 2 stroke, 3 both, 0 nothing (no paint).
int setGlyphPaints(vg::Context& context, const NodeTransform& transform, vg::Paint* fillPaint,
                   vg::Paint* strokePaint, uint8_t blendMode);

} // namespace tyx::svg
