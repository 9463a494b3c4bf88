#pragma once

#include <set>
#include <string>
#include <vector>

#include "vg/Font.h"
#include "vg/Path.h"

namespace tyx::compose {

// How a font file becomes outline glyphs: the size of one em in user units
// and the stroke style every glyph path carries (a stroked text draws its
// glyphs with their path's own style).
struct FontStyle {
    float size = 32;
    float strokeWidth = 1;
    vg::JoinStyle join = vg::JoinStyle::Miter;
    vg::CapStyle cap = vg::CapStyle::Butt;
    float miterLimit = 4;

    bool operator<(const FontStyle& o) const;
};

// At most this many distinct characters become glyphs of one font.
constexpr size_t maxFontCharacters = 4096;

// Reads a TrueType or OpenType file through FreeType and makes one glyph
// for each of `codes` the file has: its outline (unhinted, y down, baseline
// at y 0, one em = style.size units) as a path in the non-zero rule, its
// unhinted advance, no bearing. Characters without an outline (a space) get
// the advance alone. Codes the file lacks are left out and listed in
// `missing`. False with `error` set when the file cannot be read as a font.
bool outlineGlyphs(const std::string& file, const FontStyle& style, const std::set<char32_t>& codes,
                   std::vector<vg::Glyph>& glyphs, std::vector<char32_t>& missing, std::string& error);

// A piece of a line of text and where its pen starts, in user units from
// the line's start.
struct TextRun {
    std::string text;
    float x = 0;
};

// Splits `text` where the font kerns a pair of neighbouring characters (the
// font's kerning table, unhinted, at `size` units per em), so that each piece
// can be drawn as a text of its own at its kerned position; `width` is the
// kerned advance of the whole line. Glyphs carry advances only, so kerning
// is reached this way. A character the font lacks advances as a space.
// False when the file cannot be read as a font.
bool kernedRuns(const std::string& file, float size, const std::string& text, std::vector<TextRun>& runs,
                float& width);

} // namespace tyx::compose
