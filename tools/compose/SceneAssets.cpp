/*
 * Holds the fonts and images shared by the scenes of one build. While scenes are read, font()
 * records one request per font file and style, and useCharacters() adds to each request the set of
 * characters that must be outlined. finish() then outlines the glyphs for each request and
 * registers the fonts. Only when that reports no errors does it run the afterFonts() layout
 * callbacks and register the images. Images are decoded from PNG or JPEG bytes and given a
 * one-pixel border of copied edge pixels, with their quads set to the interior.
 */
#include "compose/SceneAssets.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "compose/FileBytes.h"
#include "compose/SvgValues.h"
#include "rend/TextureLoader.h"
#include "svg/System.h"
#include "vg/Font.h"
#include "vg/Image.h"

namespace tyx::compose {

using core::Ref;

namespace {

// Writes the code point as at least four upper-case hex digits, so 0x41 gives "U+0041" and 0x1F600
// gives "U+1F600"; 16 bytes hold any 32-bit value in this form.
std::string characterName(char32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(code));
    return text;
}

// Tells JPEG from PNG by its first two bytes only; anything else, including input of three bytes
// or fewer, goes to the PNG decoder.
bool isJpeg(const std::vector<uint8_t>& bytes) { return bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

// JPEG decodes from files only: bytes in memory go through a temporary.
bool decodeJpegBytes(const std::vector<uint8_t>& bytes, rend::DecodedImage& out) {
    // The name depends only on the process id, so each call writes to and then removes the same
    // file.
    const std::filesystem::path temporary =
        std::filesystem::temp_directory_path() / ("tyx-compose-" + std::to_string(::getpid()) + ".jpg");
    {
        std::ofstream file(temporary, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Checks the stream after the write, so a file that cannot be created or written fails
        // here before the decoder runs.
        if (!file) return false;
    }
    const bool ok = rend::JPEGLoader().decodeFromFile(temporary.string(), out);
    std::error_code ignored;
    // Removal errors go into `ignored` so that a leftover temporary file does not turn a
    // successful decode into a failure.
    std::filesystem::remove(temporary, ignored);
    return ok;
}

// Maps the decoded pixel format to an image format, pads the pixels and sets the texture
// coordinates to the unpadded interior. Returns null with `error` set when the format is not one
// of the four handled or the sizes do not agree.
Ref<vg::Image> imageOf(rend::DecodedImage& decoded, math::Vec2 size, std::string& error) {
    uint16_t format = vg::Image::None;
    switch (decoded.format) {
    case rend::pixel_format::R8: format = vg::Image::Grey; break;
    case rend::pixel_format::RG8: format = vg::Image::GreyAlpha; break;
    case rend::pixel_format::RGB8: format = vg::Image::Rgb; break;
    case rend::pixel_format::RGBA8: format = vg::Image::Rgba; break;
    default: error = "unsupported pixel format"; return nullptr;
    }
    // Images repeat when drawn, so linear filtering would blend each edge
    // with the opposite one: a border of copied edge pixels, left outside
    // the quad's texture coordinates, keeps the edges as they are.
    const int64_t w = decoded.width, h = decoded.height;
    // Bytes per pixel are derived from the buffer length: 3x2 RGBA pixels are 24 bytes, so texel =
    // 24 / 6 = 4. The max() keeps a zero size from dividing by zero, and the next line rejects
    // that case.
    const size_t texel = decoded.pixels.size() / size_t(std::max<int64_t>(1, w * h));
    // Rejects a buffer whose length is not exactly w*h*texel, which the integer division above
    // could otherwise hide.
    if (w < 1 || h < 1 || texel < 1 || texel > 4 || size_t(w * h) * texel != decoded.pixels.size()) {
        error = "the decoded pixels do not match the image size";
        return nullptr;
    }
    // The padded image is one pixel larger on every side: 3x2 becomes 5x4.
    const int64_t pw = w + 2, ph = h + 2;
    std::vector<uint8_t> padded(size_t(pw * ph) * texel);
    for (int64_t y = 0; y < ph; ++y)
        for (int64_t x = 0; x < pw; ++x) {
            // Clamping the source coordinates makes each border pixel a copy of the nearest edge
            // pixel, and each corner a copy of the nearest corner.
            const int64_t sx = std::clamp<int64_t>(x - 1, 0, w - 1), sy = std::clamp<int64_t>(y - 1, 0, h - 1);
            std::copy_n(decoded.pixels.data() + size_t(sy * w + sx) * texel, texel,
                        padded.data() + size_t(y * pw + x) * texel);
        }
    Ref<vg::Image> image(new vg::Image);
    image->setPixels(format, int32_t(pw), int32_t(ph), std::move(padded));
    if (!image->pixelsMatchSize()) {
        error = "the decoded pixels do not match the image size";
        return nullptr;
    }
    image->setImageFilter(vg::Image::linearImageFilter);
    // A (0, 0) size means the pixel size; only both components zero selects it.
    if (size.x == 0 && size.y == 0) size = {float(w), float(h)};
    // The pixel rows run bottom-up: the last row is the picture's top.
    const float u0 = 1.0f / float(pw), u1 = float(w + 1) / float(pw);
    const float v0 = 1.0f / float(ph), v1 = float(h + 1) / float(ph);
    image->setQuad({0, 0}, {u0, v1}, size, {u1, v0});
    return image;
}

} // namespace

bool SceneAssets::defineFont(const std::string& name, FontDefinition definition) {
    // False when the name is already defined; the first definition is kept.
    return definitions_.emplace(name, std::move(definition)).second;
}

const SceneAssets::FontDefinition* SceneAssets::fontDefinition(const std::string& name) const {
    const auto found = definitions_.find(name);
    return found == definitions_.end() ? nullptr : &found->second;
}

// Tries each family of the list in turn and returns the first definition whose family or name
// equals it. An empty entry, such as the one between two adjacent commas, matches nothing.
const SceneAssets::FontDefinition* SceneAssets::fontFamily(const std::string& families) const {
    size_t start = 0;
    // Using `<=` lets a trailing empty entry be looked at. `start` then passes the end after the
    // last comma, which ends the loop.
    while (start <= families.size()) {
        const size_t comma = std::min(families.find(',', start), families.size());
        std::string family(trim(std::string_view(families).substr(start, comma - start)));
        // Only matching quotes around the whole entry are removed: 'Serif' becomes Serif, while
        // 'Serif" is kept as it is.
        if (family.size() >= 2 && (family.front() == '\'' || family.front() == '"') && family.back() == family.front())
            family = family.substr(1, family.size() - 2);
        for (const auto& [name, definition] : definitions_)
            if (!family.empty() && (definition.family == family || name == family)) return &definition;
        start = comma + 1;
    }
    return nullptr;
}

vg::Font* SceneAssets::font(const std::string& file, const FontStyle& style, const std::string& name,
                            const Source& source) {
    // A file and style already requested return the existing font whatever `name` is. Styles count
    // as equal when neither orders before the other.
    for (FontRequest& request : fonts_)
        if (request.file == file && !(request.style < style) && !(style < request.style)) return request.font.get();
    std::string unique = name;
    // Finds the first free name: "Title", then "Title 2", "Title 3", and so on.
    for (int i = 2; std::any_of(fonts_.begin(), fonts_.end(), [&](const FontRequest& r) { return r.name == unique; });
         ++i)
        unique = name + " " + std::to_string(i);
    FontRequest& request = fonts_.emplace_back();
    request.file = file;
    request.style = style;
    request.name = unique;
    request.source = source;
    // The new font has no glyphs yet; finish() gives it its glyphs and registers it under
    // `unique`.
    request.font = Ref<vg::Font>(new vg::Font);
    return request.font.get();
}

std::string SceneAssets::fontFile(const vg::Font* font) const {
    for (const FontRequest& request : fonts_)
        if (request.font.get() == font) return request.file;
    return {};
}

void SceneAssets::useCharacters(vg::Font* font, const std::string& text) {
    // Adds the characters to every request holding this font. A font that font() did not make is
    // ignored.
    for (FontRequest& request : fonts_) {
        if (request.font.get() != font) continue;
        std::string_view rest = text;
        char32_t code = 0;
        // Decoding stops at the first position where the decoder takes no bytes, so any text after
        // that point adds nothing.
        for (int taken; (taken = vg::decodeUtf8Character(rest, code)) > 0; rest.remove_prefix(size_t(taken)))
            request.codes.insert(code);
    }
}

// Only the first family of the list is looked up, with the same quote stripping as fontFamily().
std::string SceneAssets::systemFontFile(const std::string& families, int weight, bool italic) {
    std::string family(trim(std::string_view(families).substr(0, families.find(','))));
    if (family.size() >= 2 && (family.front() == '\'' || family.front() == '"') && family.back() == family.front())
        family = family.substr(1, family.size() - 2);
    if (family.empty() || !FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // CSS weights are clamped to 1 through 1000 before fontconfig converts them to its own scale.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration and default substitution must run before FcFontMatch so that the match uses
    // the system's aliases and defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    // Both patterns are destroyed on every path after creation. `file` holds its own copy of the
    // path string.
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

bool SceneAssets::addImage(const std::string& name, Ref<vg::Image> image) {
    const auto found = images_.find(name);
    // Adding the same image again under its name succeeds without change; a different image under
    // a taken name fails.
    if (found != images_.end()) return found->second.get() == image.get();
    images_.emplace(name, std::move(image));
    return true;
}

vg::Image* SceneAssets::findImage(const std::string& name) const {
    const auto found = images_.find(name);
    return found == images_.end() ? nullptr : found->second.get();
}

// Returns `base` when free, otherwise the first free name of "base 2", "base 3", and so on.
std::string SceneAssets::freeImageName(const std::string& base) const {
    if (!images_.count(base)) return base;
    for (int i = 2;; ++i)
        if (std::string name = base + " " + std::to_string(i); !images_.count(name)) return name;
}

Ref<vg::Image> SceneAssets::decodeImage(const std::vector<uint8_t>& bytes, math::Vec2 size, std::string& error) {
    rend::DecodedImage decoded;
    const bool ok = isJpeg(bytes) ? decodeJpegBytes(bytes, decoded)
                                  : rend::PNGLoader(true).decodeFromMemory(bytes.data(), bytes.size(), decoded);
    if (!ok) {
        error = "not a PNG or JPEG image that can be decoded";
        return nullptr;
    }
    return imageOf(decoded, size, error);
}

bool SceneAssets::readImageBytes(const std::string& file, std::vector<uint8_t>& bytes, std::string& error) {
    std::string why;
    // `why` completes the message begun with "it", so readFileBytes' text reads as a clause.
    if (readFileBytes(file, maxImageFileBytes, bytes, why)) return true;
    error = "cannot open the image file \"" + file + "\": it " + why;
    return false;
}

Ref<vg::Image> SceneAssets::readImageFile(const std::string& file, math::Vec2 size, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readImageBytes(file, bytes, error)) return nullptr;
    return decodeImage(bytes, size, error);
}

// Returns false when this call reported any error. Errors reported before the call are not
// counted.
bool SceneAssets::finish(svg::System& system) {
    const int errors = diagnostics_.errorCount();
    for (FontRequest& request : fonts_) {
        std::vector<vg::Glyph> glyphs;
        std::vector<char32_t> missing;
        std::string error;
        // A font whose file cannot be outlined is reported and skipped, so it gets no glyphs and
        // is never registered.
        if (!outlineGlyphs(request.file, request.style, request.codes, glyphs, missing, error)) {
            diagnostics_.error(request.source.file, request.source.where,
                               "the font file \"" + request.file + "\" cannot be used: " + error);
            continue;
        }
        if (request.codes.size() > maxFontCharacters)
            diagnostics_.warning(request.source.file, request.source.where,
                                 "the texts use more than " + std::to_string(maxFontCharacters) +
                                     " characters of one font; the rest are left out");
        if (!missing.empty()) {
            std::string list;
            // Lists at most eight missing characters and marks any further ones with "...".
            for (size_t i = 0; i < missing.size() && i < 8; ++i)
                list += (i ? ", " : "") + characterName(missing[i]);
            if (missing.size() > 8) list += ", ...";
            diagnostics_.warning(request.source.file, request.source.where,
                                 "the font \"" + request.file + "\" has no glyph for " + list +
                                     " (drawn as a space where the font has one)");
        }
        if (!request.font->setGlyphs(std::move(glyphs)))
            diagnostics_.error(request.source.file, request.source.where, "the glyphs do not fit the font's table");
        if (!system.registerFont(request.name, request.font))
            diagnostics_.error(request.source.file, request.source.where,
                               "the font \"" + request.name + "\" cannot be registered");
    }
    // When any font failed, the layouts and images are skipped. This keeps texts from being laid
    // out with fonts that have no glyphs.
    if (diagnostics_.errorCount() != errors) return false;
    // The layouts run in the order afterFonts() received them, after every font has its glyphs.
    // Images are registered afterwards, so a layout may still add images.
    for (auto& layOut : layouts_)
        layOut();
    for (auto& [name, image] : images_)
        if (!system.registerImage(name, image))
            diagnostics_.error("", "", "the image \"" + name + "\" cannot be registered");
    return diagnostics_.errorCount() == errors;
}

} // namespace tyx::compose
