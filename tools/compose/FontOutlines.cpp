/*
 * Turns a font file into outline glyph paths, and splits a line of text into kerned runs, both
 * through FreeType. outlineGlyphs scales one em to style.size units at 72 dots per inch. For each
 * requested code it loads an unhinted outline, and FT_Outline_Decompose feeds that outline to an
 * OutlineSink through four callbacks; glyphPath then builds a styled vg::Path from the collected
 * commands and coordinates. kernedRuns opens its own library and face, walks the UTF-8 text and
 * starts a new run wherever the kerning table moves the pen. The library and the face are held by
 * unique_ptrs, so each early return releases them, the face before the library.
 */
#include "compose/FontOutlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <tuple>

namespace tyx::compose {

// Compares the five fields in order, as a tuple: size first, then strokeWidth and so on. Two
// styles are equivalent only when all five are equal, so a FontStyle can key an ordered container.
bool FontStyle::operator<(const FontStyle& o) const {
    return std::tie(size, strokeWidth, join, cap, miterLimit) <
           std::tie(o.size, o.strokeWidth, o.join, o.cap, o.miterLimit);
}

namespace {

// Outline commands collected from FreeType, in user units (26.6 fixed point
// over 64, y flipped to point down).
struct OutlineSink {
    // One byte per command, in the order FreeType reports them; coordinates gets two floats for
    // each point a command carries.
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
    // True between a move and its close, so close() adds ClosePath only for a contour that was
    // actually started.
    bool open = false;

    // Divides the 26.6 value by 64 and negates y: x 128 becomes 2.0, and y 640 becomes -10.0, so
    // ink above the baseline has negative y.
    void point(const FT_Vector* v) {
        coordinates.push_back(float(v->x) / 64.0f);
        coordinates.push_back(-float(v->y) / 64.0f);
    }
    void close() {
        if (open) commands.push_back(vg::Path::ClosePath);
        open = false;
    }
};

OutlineSink& sinkOf(void* user) { return *static_cast<OutlineSink*>(user); }

// Each contour starts with a move, so closing here ends the previous contour; the last contour is
// closed by glyphPath after decomposition. A return of 0 lets FreeType go on.
int moveTo(const FT_Vector* to, void* user) {
    OutlineSink& s = sinkOf(user);
    s.close();
    s.commands.push_back(vg::Path::MoveTo);
    s.point(to);
    s.open = true;
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    sinkOf(user).commands.push_back(vg::Path::LineTo);
    sinkOf(user).point(to);
    return 0;
}

// FreeType's conic is a quadratic Bézier with one control point, so it maps to QuadTo.
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    sinkOf(user).commands.push_back(vg::Path::QuadTo);
    sinkOf(user).point(control);
    sinkOf(user).point(to);
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    sinkOf(user).commands.push_back(vg::Path::CubicTo);
    sinkOf(user).point(control1);
    sinkOf(user).point(control2);
    sinkOf(user).point(to);
    return 0;
}

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

core::Ref<vg::Path> glyphPath(FT_Outline& outline, const FontStyle& style) {
    // With shift and delta 0, FreeType passes points unscaled, in 26.6 units, which point()
    // divides itself.
    static const FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
    OutlineSink sink;
    // A failed decomposition, or an outline with no contours such as a space, gives a null path;
    // the glyph then carries its advance alone.
    if (FT_Outline_Decompose(&outline, &funcs, &sink) != 0) return nullptr;
    sink.close();
    if (sink.commands.empty()) return nullptr;
    core::Ref<vg::Path> path(new vg::Path);
    if (!path->setData(sink.commands, sink.coordinates)) return nullptr;
    path->setFillRule(vg::FillRule::NonZero);
    path->setStrokeWidth(style.strokeWidth);
    path->setJoinStyle(style.join);
    path->setCapStyle(style.cap);
    path->setMiterLimit(style.miterLimit);
    path->setCacheMode(vg::CacheMode::MultiScale);
    return path;
}

} // namespace

bool outlineGlyphs(const std::string& file, const FontStyle& style, const std::set<char32_t>& codes,
                   std::vector<vg::Glyph>& glyphs, std::vector<char32_t>& missing, std::string& error) {
    // Both outputs are cleared before anything can fail, so on a false return they are empty.
    glyphs.clear();
    missing.clear();
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), file.c_str(), 0, &rawFace) != 0) {
        error = "not a font FreeType can read";
        return false;
    }
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawFace);
    // A bitmap-only face has nothing to outline.
    if (!FT_IS_SCALABLE(face.get())) {
        error = "the font has no outlines";
        return false;
    }
    // One em = size units: the size in points at 72 dots per inch.
    if (FT_Set_Char_Size(face.get(), 0, FT_F26Dot6(style.size * 64.0f + 0.5f), 72, 72) != 0) {
        error = "the font cannot be scaled to " + std::to_string(style.size);
        return false;
    }
    size_t count = 0;
    for (char32_t code : codes) {
        // codes is a std::set, so this loop runs in ascending order without duplicates. Codes past
        // the first maxFontCharacters are dropped without being listed in missing.
        if (++count > maxFontCharacters) break;
        const FT_UInt index = FT_Get_Char_Index(face.get(), FT_ULong(code));
        // Index 0 means the face has no glyph for the code. A glyph that fails to load, or is not
        // an outline, is also reported as missing.
        if (index == 0 || FT_Load_Glyph(face.get(), index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            missing.push_back(code);
            continue;
        }
        vg::Glyph glyph;
        glyph.code = int32_t(code);
        // linearHoriAdvance is unhinted 16.16 fixed point: 1048576 / 65536 gives an advance of 16
        // units.
        glyph.advance = {float(face->glyph->linearHoriAdvance) / 65536.0f, 0};
        glyph.path = glyphPath(face->glyph->outline, style);
        glyphs.push_back(std::move(glyph));
    }
    return true;
}

bool kernedRuns(const std::string& file, float size, const std::string& text, std::vector<TextRun>& runs,
                float& width) {
    runs.clear();
    width = 0;
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) return false;
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), file.c_str(), 0, &rawFace) != 0) return false;
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawFace);
    // The size is rounded to 26.6 units: 32 gives 32 × 64 + 0.5 = 2048.5, truncated to 2048.
    if (FT_Set_Char_Size(face.get(), 0, FT_F26Dot6(size * 64.0f + 0.5f), 72, 72) != 0) return false;
    const bool kerns = FT_HAS_KERNING(face.get());
    const FT_UInt space = FT_Get_Char_Index(face.get(), ' ');
    // The first run starts at x 0 and exists even when the text is empty.
    runs.push_back({});
    float pen = 0;
    FT_UInt previous = 0;
    std::string_view rest = text;
    char32_t code = 0;
    // taken is the byte length of the decoded character. The loop stops at the first result that
    // is not positive, and any bytes left after it go into no run.
    for (int taken; (taken = vg::decodeUtf8Character(rest, code)) > 0; rest.remove_prefix(size_t(taken))) {
        FT_UInt index = FT_Get_Char_Index(face.get(), FT_ULong(code));
        // A character the face lacks borrows the space glyph. If the face has no space either, the
        // index stays 0, so the character gets no kerning and no advance.
        if (index == 0) index = space;
        FT_Vector kern{0, 0};
        // Kerning applies only between two real glyphs. FT_KERNING_UNFITTED returns 26.6 values
        // that are not rounded to the pixel grid.
        if (kerns && previous && index)
            FT_Get_Kerning(face.get(), previous, index, FT_KERNING_UNFITTED, &kern);
        // A non-zero kern opens a new run at the kerned pen, for example pen 20 with kern -64
        // gives a run at x 19. The check on the current run's text keeps it from splitting off an
        // empty run.
        if (kern.x != 0 && !runs.back().text.empty()) {
            pen += float(kern.x) / 64.0f;
            runs.push_back({{}, pen});
        }
        // The run receives the character's own UTF-8 bytes, even when the space glyph stood in for
        // it.
        runs.back().text.append(rest.substr(0, size_t(taken)));
        // If the glyph fails to load, the pen does not move for this character.
        if (index && FT_Load_Glyph(face.get(), index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            pen += float(face->glyph->linearHoriAdvance) / 65536.0f;
        previous = index;
    }
    width = pen;
    return true;
}

} // namespace tyx::compose
