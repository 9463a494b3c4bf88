#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compose/Diagnostics.h"
#include "compose/FontOutlines.h"
#include "core/Ref.h"

namespace tyx::svg {
class System;
}
namespace tyx::vg {
class Font;
class Image;
} // namespace tyx::vg

namespace tyx::compose {

// The fonts and images that the scenes of one build share.
//
// Fonts are made at the end: while the scenes are read, texts ask for a font
// (a font file at a size and stroke style) and say which characters they
// use; finish() then converts each font file into outline glyphs for exactly
// those characters, lays the texts out (the callbacks given with
// afterFonts()) and registers fonts and images with the scene system.
class SceneAssets {
public:
    explicit SceneAssets(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

    // Where a message about an asset goes: a file and a line or JSON path.
    struct Source {
        std::string file;
        std::string where;
    };

    // A font of the description: `name` for text nodes, `family` (may be
    // empty) for SVG text whose font-family names it.
    struct FontDefinition {
        std::string file; // resolved
        FontStyle style;
        std::string family;
        Source source;
    };
    bool defineFont(const std::string& name, FontDefinition definition);
    const FontDefinition* fontDefinition(const std::string& name) const;
    // The definition whose family is one of the comma-separated families of
    // an SVG font-family list (quotes allowed); null when none matches.
    const FontDefinition* fontFamily(const std::string& families) const;

    // The font file fontconfig picks for an SVG font-family list (its first
    // family) in the weight (CSS: 400 normal, 700 bold) and slant given;
    // empty when there is none.
    static std::string systemFontFile(const std::string& families, int weight, bool italic);

    // The font of `file` in `style` (one per file and style), its glyphs to
    // come from finish(). `name` is its name in the system when it is made
    // here (made unique with a number; a later request keeps the first).
    vg::Font* font(const std::string& file, const FontStyle& style, const std::string& name, const Source& source);
    // The file a font of font() is made from (empty for another font).
    std::string fontFile(const vg::Font* font) const;
    // Records that `text` is drawn with `font`.
    void useCharacters(vg::Font* font, const std::string& text);
    // Runs once every font has its glyphs (in the order given).
    void afterFonts(std::function<void()> layOut) { layouts_.push_back(std::move(layOut)); }

    // Registers `image` under `name` at finish(); false (and nothing
    // registered) when the name is taken by another image.
    bool addImage(const std::string& name, core::Ref<vg::Image> image);
    vg::Image* findImage(const std::string& name) const;
    // A name not yet taken, from `base`.
    std::string freeImageName(const std::string& base) const;

    // Decodes PNG or JPEG bytes (PNG colours premultiplied by alpha) into an
    // image whose quad is (0, 0) to `size` (the pixel size when size is
    // (0, 0)), upright on the surface. Null with `error` set otherwise.
    static core::Ref<vg::Image> decodeImage(const std::vector<uint8_t>& bytes, math::Vec2 size, std::string& error);
    static core::Ref<vg::Image> readImageFile(const std::string& file, math::Vec2 size, std::string& error);
    // Reads a whole image file: a regular file of at most maxImageFileBytes.
    static constexpr uint64_t maxImageFileBytes = uint64_t(64) << 20;
    static bool readImageBytes(const std::string& file, std::vector<uint8_t>& bytes, std::string& error);

    // Makes the glyphs, lays the texts out and registers everything. False
    // when an error was reported.
    bool finish(svg::System& system);

private:
    struct FontRequest {
        std::string file;
        FontStyle style;
        std::string name;
        Source source;
        core::Ref<vg::Font> font;
        std::set<char32_t> codes;
    };

    Diagnostics& diagnostics_;
    std::map<std::string, FontDefinition> definitions_;
    std::vector<FontRequest> fonts_;
    std::vector<std::function<void()>> layouts_;
    std::map<std::string, core::Ref<vg::Image>> images_;
};

} // namespace tyx::compose
