/*
 * Reads the "fonts" and "images" blocks of a description into SceneAssets, checking each entry and
 * reporting problems through the JsonReader at the JSON path of the offending value. An entry may
 * be a bare string, taken as {"file": string}, or an object. A failing entry reports its error and
 * is skipped, and the loop goes on, so one bad asset does not hide the errors of the others. Each
 * resolved file is pushed onto dependencies before it is checked, so a missing file still counts
 * as an input of the build.
 */
#include "compose/AssetReader.h"

#include <filesystem>

#include "compose/SceneAssets.h"
#include "compose/SceneReader.h"
#include "vg/Image.h"

namespace tyx::compose {

namespace {

// Glyphs are made at this size at most (in user units per em): larger sizes
// are better reached by scaling the text node.
constexpr float maxFontSize = 2048;

// Maps a string value to its index in names: "round" in {"miter", "round", "bevel"} gives 1. An
// unknown string fails at path and quotes the value. out is written only on a match.
bool choice(JsonReader& json, const Json& j, const std::string& path, std::initializer_list<const char*> names,
            uint8_t& out) {
    std::string value;
    if (!json.string(j, path, value)) return false;
    uint8_t i = 0;
    for (const char* name : names) {
        if (value == name) {
            out = i;
            return true;
        }
        ++i;
    }
    json.fail(path, "unknown value \"" + value + "\"");
    return false;
}

} // namespace

void readFonts(JsonReader& json, const Json& j, const std::string& path, const SceneReader& scenes,
               SceneAssets& assets, std::vector<std::string>& dependencies) {
    if (!json.isObject(j, path)) return;
    for (const auto& item : j.items()) {
        const std::string fpath = JsonReader::at(path, item.key());
        // A bare string becomes {"file": string}, so the same checks serve both forms.
        const Json settings = item.value().is_string() ? Json{{"file", item.value()}} : item.value();
        if (!json.isObject(settings, fpath)) continue;
        json.checkKeys(settings, fpath, {"file", "size", "strokeWidth", "join", "cap", "miterLimit", "family"});
        // Error paths point into the JSON as written: the shorthand has no members, so every key
        // reports at the entry itself.
        auto key = [&](const char* name) { return item.value().is_string() ? fpath : JsonReader::at(fpath, name); };
        SceneAssets::FontDefinition definition;
        // family is read before the file test because a font without a file is allowed only when a
        // family was given.
        if (settings.contains("family") && !json.string(settings["family"], key("family"), definition.family))
            continue;
        // Without a file, the system font of the family (through fontconfig).
        if (!settings.contains("file") && definition.family.empty()) {
            json.fail(fpath, "a font needs a \"file\" or a \"family\"");
            continue;
        }
        std::string file;
        if (settings.contains("file")) {
            if (!json.string(settings["file"], key("file"), file)) continue;
            definition.file = scenes.resolve(file);
        } else {
            // An empty result from systemFontFile is reported below as "no system font for this
            // family".
            definition.file = SceneAssets::systemFontFile(definition.family, 400, false);
        }
        // Later errors about this font can point at whichever key named it: file when present,
        // otherwise family.
        definition.source = {json.file(), settings.contains("file") ? key("file") : key("family")};
        // Pushed before the existence check, so a missing file is still a dependency.
        dependencies.push_back(definition.file);
        if (!std::filesystem::is_regular_file(definition.file)) {
            json.fail(definition.source.where, definition.file.empty()
                                                   ? "no system font for this family"
                                                   : "the font file \"" + definition.file + "\" does not exist");
            continue;
        }
        // Values not given keep FontStyle's defaults; the range checks below test the final values
        // either way.
        FontStyle& style = definition.style;
        bool ok = true;
        // Because ok short-circuits, once one value fails the later values are not read, and only
        // the first error in this group is reported.
        if (settings.contains("size")) ok = ok && json.number(settings["size"], key("size"), style.size);
        if (settings.contains("strokeWidth"))
            ok = ok && json.number(settings["strokeWidth"], key("strokeWidth"), style.strokeWidth);
        if (settings.contains("miterLimit"))
            ok = ok && json.number(settings["miterLimit"], key("miterLimit"), style.miterLimit);
        if (settings.contains("join"))
            ok = ok && choice(json, settings["join"], key("join"), {"miter", "round", "bevel"},
                              reinterpret_cast<uint8_t&>(style.join));
        if (settings.contains("cap"))
            ok = ok && choice(json, settings["cap"], key("cap"), {"butt", "round", "square"},
                              reinterpret_cast<uint8_t&>(style.cap));
        if (!ok) continue;
        // Written as !(a && b) so that a NaN size also fails: every comparison with NaN is false.
        if (!(style.size > 0 && style.size <= maxFontSize)) {
            json.fail(key("size"), "a font size is above 0 and at most " + std::to_string(int(maxFontSize)));
            continue;
        }
        if (!(style.strokeWidth >= 0) || !(style.miterLimit >= 1)) {
            json.fail(fpath, "the stroke width cannot be negative and the miter limit is at least 1");
            continue;
        }
        // Only a font that passed every check is defined under its name.
        assets.defineFont(item.key(), std::move(definition));
    }
}

void readImages(JsonReader& json, const Json& j, const std::string& path, const SceneReader& scenes,
                SceneAssets& assets, std::vector<std::string>& dependencies) {
    if (!json.isObject(j, path)) return;
    for (const auto& item : j.items()) {
        const std::string ipath = JsonReader::at(path, item.key());
        // Same shorthand as for fonts: a bare string is {"file": string}.
        const Json settings = item.value().is_string() ? Json{{"file", item.value()}} : item.value();
        if (!json.isObject(settings, ipath)) continue;
        json.checkKeys(settings, ipath, {"file", "size"});
        auto key = [&](const char* name) { return item.value().is_string() ? ipath : JsonReader::at(ipath, name); };
        std::string file;
        math::Vec2 size{0, 0};
        // The shorthand always has a file, so this only catches objects without one.
        if (!settings.contains("file")) {
            json.fail(ipath, "an image needs a \"file\"");
            continue;
        }
        if (!json.string(settings["file"], key("file"), file)) continue;
        if (settings.contains("size") && !json.vec2(settings["size"], key("size"), size)) continue;
        // The dependency and any error name the resolved path, the one actually opened.
        const std::string resolved = scenes.resolve(file);
        dependencies.push_back(resolved);
        std::string error;
        // On failure readImageFile returns null and fills error, which is reported at the file
        // key.
        core::Ref<vg::Image> image = SceneAssets::readImageFile(resolved, size, error);
        if (!image) {
            json.fail(key("file"), error);
            continue;
        }
        // A false return from addImage is reported as the name being taken.
        if (!assets.addImage(item.key(), image)) json.fail(ipath, "an image named \"" + item.key() + "\" exists");
    }
}

} // namespace tyx::compose
