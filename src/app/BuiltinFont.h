#pragma once

#include "core/Ref.h"
#include "vg/Font.h"

namespace tyx::app {

// A 5 x 7 dot font built into the player, for text that must show whatever
// the demo holds: digits, capitals (small letters are drawn as capitals by
// DevOverlay) and common punctuation. Each glyph is one filled path of its
// dots (a run of dots in a row is one rectangle), 1 unit per dot, cell
// origin at the top left, y down; every glyph advances 6 units.
class BuiltinFont {
public:
    static constexpr int dotsWide = 5;
    static constexpr int dotsHigh = 7;
    static constexpr float advance = 6.0f;

    // A new font with every glyph of the set.
    static core::Ref<vg::Font> make();
    // Whether the set has `code` (the space included).
    static bool has(int32_t code);
};

} // namespace tyx::app
