/*
 * Adds text, image, colour-transform and scissor details to a node's report entry and formats them
 * back into a summary suffix. describeTextImageNode handles the first matching node type and
 * writes flat keys straight into the entry. It names fonts and images by looking their objects up
 * in the system's registries. formatTextImageNode recognises the kind by a marker key (text,
 * imageMode, colorEnabled, scissor), so those keys must stay in step between the two functions.
 */
#include "TextImageReport.h"

#include <cstdio>

#include "svg/System.h"
#include "svg/Model.h"
#include "svg/state/ColorTransform.h"
#include "svg/state/Image.h"
#include "svg/state/ScissorState.h"
#include "svg/text/PathText.h"
#include "svg/text/Text.h"
#include "vg/Font.h"
#include "vg/Image.h"

namespace tyx::tools {

using json = nlohmann::ordered_json;

namespace {

// Walks the whole table and keeps the first name whose entry points at object; later matches are
// ignored. A null object gives an empty string, and an object not in the table gives
// "(unregistered)".
template <class T> std::string registeredName(const core::NameTable<core::Ref<T>>& table, const T* object) {
    std::string found;
    if (!object) return found;
    table.forEach([&](const std::string& name, const core::Ref<T>& entry) {
        if (found.empty() && entry.get() == object) found = name;
    });
    return found.empty() ? "(unregistered)" : found;
}

// Values matching none of the listed operations print as "none". The raw value is stored beside
// the name, so the JSON keeps it either way.
const char* scissorOperationName(uint64_t operation) {
    switch (operation) {
    case svg::ScissorState::ClearMask: return "clear";
    case svg::ScissorState::BeginMask: return "begin";
    case svg::ScissorState::EndMask: return "end";
    case svg::ScissorState::Enable: return "enable";
    case svg::ScissorState::Disable: return "disable";
    default: return "none";
    }
}

json vec4(const math::Vec4& v) { return {v.x, v.y, v.z, v.w}; }

// %g keeps values short: 2.0 prints "2" and 0.5 prints "0.5".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Expects a four-element array as vec4 writes it, and prints it as "(x, y, z, w)".
std::string quadruple(const json& v) {
    return "(" + number(v[0].get<double>()) + ", " + number(v[1].get<double>()) + ", " + number(v[2].get<double>()) +
           ", " + number(v[3].get<double>()) + ")";
}

} // namespace

void describeTextImageNode(const svg::Node& node, const svg::System& system, json& entry) {
    if (const auto* text = dynamic_cast<const svg::Text*>(&node)) {
        entry["text"] = text->text;
        entry["font"] = registeredName(system.fonts(), text->font.get());
        entry["glyphs"] = text->glyphs.size();
    } else if (const auto* pathText = dynamic_cast<const svg::PathText*>(&node)) {
        entry["text"] = pathText->text;
        entry["font"] = registeredName(system.fonts(), pathText->font.get());
        entry["glyphs"] = pathText->glyphs.size();
        // An unset path model is stored as an empty string, so every path-text entry has pathModel
        // and the formatter always adds the along clause for it.
        entry["pathModel"] = pathText->pathModel ? pathText->pathModel->name() : std::string();
    } else if (const auto* image = dynamic_cast<const svg::Image*>(&node)) {
        // An image node without an image gets an empty name and no imageSize key; the formatter
        // then leaves out the pixel size.
        entry["image"] = image->image ? registeredName(system.images(), image->image.get()) : std::string();
        if (image->image) entry["imageSize"] = {image->image->width(), image->image->height()};
        entry["size"] = {image->size.x, image->size.y};
        // Stored as the enum's numeric value, which the formatter prints with dump().
        entry["imageMode"] = uint8_t(image->imageMode);
    } else if (const auto* color = dynamic_cast<const svg::ColorTransform*>(&node)) {
        entry["colorEnabled"] = color->colorEnabled;
        entry["colorScale"] = vec4(color->colorScale);
        entry["colorBias"] = vec4(color->colorBias);
    } else if (const auto* scissor = dynamic_cast<const svg::ScissorState*>(&node)) {
        entry["scissorOperation"] = scissor->scissorOperation;
        entry["scissor"] = scissorOperationName(scissor->scissorOperation);
    }
}

std::string formatTextImageNode(const json& entry) {
    // Text and path text share this branch; only path text has pathModel. The glyph count is
    // printed with dump(), so it shows as an integer.
    if (entry.contains("text")) {
        std::string line = " text \"" + entry["text"].get<std::string>() + "\" font \"" +
                           entry["font"].get<std::string>() + "\", " + entry["glyphs"].dump() + " glyphs";
        if (entry.contains("pathModel")) line += ", along \"" + entry["pathModel"].get<std::string>() + "\"";
        return line;
    }
    // imageMode marks an image node, because image may be empty and imageSize absent.
    if (entry.contains("imageMode")) {
        std::string line = " image \"" + entry["image"].get<std::string>() + "\"";
        if (entry.contains("imageSize")) line += " " + entry["imageSize"][0].dump() + " x " + entry["imageSize"][1].dump();
        return line + ", size " + number(entry["size"][0].get<double>()) + " x " +
               number(entry["size"][1].get<double>()) + ", mode " + entry["imageMode"].dump();
    }
    if (entry.contains("colorEnabled")) {
        if (!entry["colorEnabled"].get<bool>()) return " colour transform off";
        return " colour x " + quadruple(entry["colorScale"]) + " + " + quadruple(entry["colorBias"]);
    }
    if (entry.contains("scissor")) return " scissor " + entry["scissor"].get<std::string>();
    return {};
}

} // namespace tyx::tools
