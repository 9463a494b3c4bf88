// Node types of the description that draw text and images or change the
// drawing state: text, pathText, image, colorTransform, clip and scissor.

#include <filesystem>

#include "compose/SceneAssets.h"
#include "compose/SceneReader.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/state/ColorTransform.h"
#include "svg/state/ColorTransformController.h"
#include "svg/state/Image.h"
#include "svg/state/ScissorState.h"
#include "svg/text/PathText.h"
#include "svg/text/PathTextController.h"
#include "svg/text/Text.h"
#include "vg/Context.h"
#include "vg/Font.h"
#include "vg/Image.h"
#include "vg/Paint.h"

namespace tyx::compose {

using core::Ref;
using math::Vec2;

namespace {

// Keys that every node type of this file accepts besides its own. Each read*Node appends them to
// its list for checkKeys, and readTextImageNode has readCommon read them once the type-specific
// part succeeds.
#define TYX_COMMON_KEYS "name", "translate", "rotate", "scale", "skew", "pivot", "visible", "enabled", "controllers"

// Builds one named scissor-state node carrying a single stencil operation. readClipNode uses it
// for the five nodes that bracket a clip, and readScissorNode uses it for one stand-alone
// operation.
Ref<svg::ScissorState> scissorNode(const char* name, uint64_t operation) {
    Ref<svg::ScissorState> node(new svg::ScissorState);
    node->setName(name);
    node->scissorOperation = operation;
    return node;
}

} // namespace

// The dispatch in readTextImageNode sends every type it does not match earlier to readScissorNode.
// It must therefore be called only for a type accepted here.
bool SceneReader::isTextImageType(const std::string& type) {
    return type == "text" || type == "pathText" || type == "image" || type == "colorTransform" || type == "clip" ||
           type == "scissor";
}

Ref<svg::Node> SceneReader::readTextImageNode(const std::string& type, const Json& j, const std::string& path) {
    Ref<svg::Node> node;
    if (type == "text")
        node = readTextNode(j, path);
    else if (type == "pathText")
        node = readPathTextNode(j, path);
    else if (type == "image")
        node = readImageNode(j, path);
    else if (type == "colorTransform")
        node = readColorTransformNode(j, path);
    else if (type == "clip")
        node = readClipNode(j, path);
    else
        node = readScissorNode(j, path);
    // readCommon runs only after the type reader has returned a node. A failure in either step
    // returns null, so the caller never gets a half-read node.
    if (!node || !readCommon(j, path, *node)) return nullptr;
    return node;
}

// "font" (a font of the description) and "text"; the characters join the
// font's glyphs.
vg::Font* SceneReader::readFontAndText(const Json& j, const std::string& path, std::string& text) {
    std::string name;
    // Both keys must be present, and the message names the pair whichever one is missing.
    if (!j.contains("font") || !j.contains("text")) {
        json_.fail(path, "a text needs \"font\" and \"text\"");
        return nullptr;
    }
    if (!json_.string(j["font"], JsonReader::at(path, "font"), name) ||
        !json_.string(j["text"], JsonReader::at(path, "text"), text))
        return nullptr;
    // A reader without assets_ reports every font name as unknown.
    const SceneAssets::FontDefinition* definition = assets_ ? assets_->fontDefinition(name) : nullptr;
    if (!definition) {
        json_.fail(JsonReader::at(path, "font"), "no font named \"" + name + "\" in \"fonts\"");
        return nullptr;
    }
    // The font comes from the definition's file, style and source. useCharacters then records the
    // characters of `text` that it must provide, and layout waits for afterFonts until those
    // glyphs exist.
    vg::Font* font = assets_->font(definition->file, definition->style, name, definition->source);
    assets_->useCharacters(font, text);
    return font;
}

// fill / stroke (a text with neither is filled black) and blend.
bool SceneReader::readTextPaints(const Json& j, const std::string& path, Ref<vg::Paint>& fill, Ref<vg::Paint>& stroke,
                                 uint8_t& blendMode) {
    // Errors are counted across both reads, so a bad fill still lets the stroke be read and
    // reported before the method gives up.
    const int errors = json_.diagnostics().errorCount();
    if (j.contains("fill")) fill = readPaint(j["fill"], JsonReader::at(path, "fill"));
    if (j.contains("stroke")) stroke = readPaint(j["stroke"], JsonReader::at(path, "stroke"));
    if (json_.diagnostics().errorCount() != errors) return false;
    // The black default applies only when neither key is given. The check below then fails only
    // when the given paints both came back empty without adding an error.
    if (!j.contains("fill") && !j.contains("stroke")) fill = readPaint("black", path);
    if (!fill && !stroke) {
        json_.fail(path, "a text needs a fill or a stroke");
        return false;
    }
    return readBlendMode(j, path, blendMode);
}

bool SceneReader::readBlendMode(const Json& j, const std::string& path, uint8_t& blendMode) {
    if (!j.contains("blend")) return true;
    // When "blend" is absent, blendMode keeps the caller's value. Otherwise the integer must lie
    // in 1 .. 18: 0 or 19 fails, and 3 is stored as uint8_t 3.
    int64_t mode = 1;
    if (!json_.integer(j["blend"], JsonReader::at(path, "blend"), mode)) return false;
    if (mode < 1 || mode > 18) {
        json_.fail(JsonReader::at(path, "blend"), "a blend mode is 1 .. 18");
        return false;
    }
    blendMode = uint8_t(mode);
    return true;
}

Ref<svg::Node> SceneReader::readTextNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path, {"type", "font", "text", "fill", "stroke", "blend", TYX_COMMON_KEYS});
    Ref<svg::Text> node(new svg::Text);
    node->setName("text");
    // readFontAndText writes the characters straight into node->text and returns null after
    // reporting any problem.
    vg::Font* font = readFontAndText(j, path, node->text);
    if (!font || !readTextPaints(j, path, node->fillPaint, node->strokePaint, node->blendMode)) return nullptr;
    node->font = font;
    // Laid out once the font has its glyphs; a pivot given here wins over
    // the centre the layout picks.
    const bool ownPivot = j.contains("pivot");
    // The lambda holds a Ref, so the node outlives this call until fonts are ready. The pivot is
    // saved inside the callback, not here, because readCommon sets it only after this method
    // returns.
    assets_->afterFonts([node, ownPivot] {
        const Vec2 pivot = node->transform().pivot;
        node->computeBounds();
        if (ownPivot) node->transform().pivot = pivot;
    });
    return node;
}

Ref<svg::Node> SceneReader::readPathTextNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path,
                    {"type", "font", "text", "path", "start", "size", "spacing", "baseline", "scaleAlong", "forward",
                     "fill", "stroke", "blend", TYX_COMMON_KEYS});
    Ref<svg::PathText> node(new svg::PathText);
    node->setName("pathText");
    vg::Font* font = readFontAndText(j, path, node->text);
    if (!font || !readTextPaints(j, path, node->fillPaint, node->strokePaint, node->blendMode)) return nullptr;
    node->font = font;
    if (!j.contains("path")) {
        json_.fail(path, "a path text needs \"path\", the name of a model");
        return nullptr;
    }
    bool forward = true;
    if (j.contains("forward") && !json_.boolean(j["forward"], JsonReader::at(path, "forward"), forward)) return nullptr;
    // A path text sets its glyphs backwards from the start, each turned half
    // a turn; a negative glyph scale reads forwards and upright.
    const double sizeSign = forward ? -1 : 1;
    // This is the default scale when "size" is absent: -1 when forward, +1 otherwise.
    node->glyphScale = float(sizeSign);
    Ref<svg::PathTextController> controller(new svg::PathTextController);
    struct Field {
        const char* key;
        float* value;
        Ref<math::Envelope>* envelope;
        double scale;
    };
    // Each key is either a number or an envelope. A number goes to the node's static value,
    // multiplied by `scale`; an envelope is read with that scale and stored on the controller.
    // Example: "size": 1.5 with forward true gives glyphScale = 1.5 × -1 = -1.5.
    const Field fields[] = {{"start", &node->startDistance, &controller->startDistance, 1},
                            {"size", &node->glyphScale, &controller->glyphScale, sizeSign},
                            {"spacing", &node->letterSpacing, &controller->letterSpacing, 1},
                            {"baseline", &node->baselineShift, &controller->baselineShift, 1}};
    for (const Field& f : fields) {
        if (!j.contains(f.key)) continue;
        const std::string fpath = JsonReader::at(path, f.key);
        if (j[f.key].is_number()) {
            if (!json_.number(j[f.key], fpath, *f.value)) return nullptr;
            *f.value = float(*f.value * f.scale);
        } else if (!(*f.envelope = json_.envelope(j[f.key], fpath, f.scale))) {
            return nullptr;
        }
    }
    // The controller is attached only when complete() accepts it.
    if (controller->complete()) node->addController(controller);
    if (j.contains("scaleAlong")) {
        // Its times are distances along the path, not times.
        const double unit = json_.defaultFactor();
        json_.setDefaultUnit(1);
        node->scaleEnvelope = json_.envelope(j["scaleAlong"], JsonReader::at(path, "scaleAlong"), 1, false);
        json_.setDefaultUnit(unit);
        if (!node->scaleEnvelope) return nullptr;
    }
    // The callback keeps its own reference, so the node stays valid whenever refer invokes it.
    Ref<svg::PathText> keep = node;
    refer(j["path"], JsonReader::at(path, "path"), [this, keep, path](svg::Node& target) {
        auto* model = dynamic_cast<svg::Model*>(&target);
        // Only a Model with a non-null path qualifies. Otherwise an error is reported and
        // pathModel stays unset.
        if (!model || !model->path) {
            json_.fail(JsonReader::at(path, "path"), "\"" + target.name() + "\" is not a model with a path");
            return;
        }
        keep->pathModel = model;
    });
    assets_->afterFonts([node] { node->computeBounds(); });
    return node;
}

// An image of "images" or a file of its own, decoded once per file.
vg::Image* SceneReader::readImageSource(const Json& j, const std::string& path) {
    // Exactly one of the two keys is required: having both fails just as having neither does.
    if (j.contains("image") == j.contains("file")) {
        json_.fail(path, "an image node needs one of \"image\" (a name in \"images\") and \"file\"");
        return nullptr;
    }
    std::string name;
    if (j.contains("image")) {
        if (!json_.string(j["image"], JsonReader::at(path, "image"), name)) return nullptr;
        // A named image must already be among the assets; an unknown name gives an error and null.
        vg::Image* image = assets_->findImage(name);
        if (!image) json_.fail(JsonReader::at(path, "image"), "no image named \"" + name + "\" in \"images\"");
        return image;
    }
    std::string file;
    if (!json_.string(j["file"], JsonReader::at(path, "file"), file)) return nullptr;
    // The resolved path is the cache key, so nodes naming the same file share one decoded image.
    // The dependency entry and any "size" are used only for the first decode, because a cache hit
    // returns before them.
    const std::string resolved = resolve(file);
    if (vg::Image* image = assets_->findImage(resolved)) return image;
    dependencies_.push_back(resolved);
    Vec2 size{0, 0};
    if (j.contains("size") && !json_.vec2(j["size"], JsonReader::at(path, "size"), size)) return nullptr;
    std::string error;
    // On failure readImageFile fills `error`, which is reported against the "file" key.
    Ref<vg::Image> image = SceneAssets::readImageFile(resolved, size, error);
    if (!image) {
        json_.fail(JsonReader::at(path, "file"), error);
        return nullptr;
    }
    assets_->addImage(resolved, image);
    return image.get();
}

Ref<svg::Node> SceneReader::readImageNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path, {"type", "image", "file", "size", "mode", "paint", "blend", TYX_COMMON_KEYS});
    Ref<svg::Image> node(new svg::Image);
    node->setName("image");
    // Without assets_ no source is read and the node fails.
    vg::Image* image = assets_ ? readImageSource(j, path) : nullptr;
    if (!image) return nullptr;
    node->image = image;
    const auto& quad = image->quad();
    // The size is the extent between quad corners 0 and 2, taken as absolute values so a flipped
    // quad still has a positive size. Example: corners (0, 10) and (64, 0) give 64 × 10.
    node->size = {std::abs(quad[2].x - quad[0].x), std::abs(quad[2].y - quad[0].y)};
    if (j.contains("mode")) {
        std::string mode;
        if (!json_.string(j["mode"], JsonReader::at(path, "mode"), mode)) return nullptr;
        if (mode == "normal")
            node->imageMode = vg::Context::ImageNormal;
        else if (mode == "multiply")
            node->imageMode = vg::Context::ImageMultiply;
        else if (mode == "stencil")
            node->imageMode = vg::Context::ImageStencil;
        else {
            json_.fail(JsonReader::at(path, "mode"), "unknown image mode \"" + mode + "\" (normal, multiply, stencil)");
            return nullptr;
        }
    }
    if (j.contains("paint") && !(node->paint = readPaint(j["paint"], JsonReader::at(path, "paint")))) return nullptr;
    // Normal mode may take a paint but needs none; multiply and stencil fail without one.
    if (node->imageMode != vg::Context::ImageNormal && !node->paint) {
        json_.fail(path, "the multiply and stencil modes need a \"paint\"");
        return nullptr;
    }
    if (!readBlendMode(j, path, node->blendMode)) return nullptr;
    // Bounds are computed only once image, size and mode are set.
    node->computeBounds();
    return node;
}

// "colorScale" and "colorBias": four channels (r, g, b, a), each a number
// or an envelope; "fade": one number or envelope for all four scale channels
// (a fade of premultiplied colour); "enabled".
Ref<svg::Node> SceneReader::readColorTransformNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path, {"type", "colorScale", "colorBias", "fade", "enabled", TYX_COMMON_KEYS});
    Ref<svg::ColorTransform> node(new svg::ColorTransform);
    node->setName("colorTransform");
    // Enabled unless "enabled" says false.
    node->colorEnabled = true;
    if (j.contains("enabled") &&
        !json_.boolean(j["enabled"], JsonReader::at(path, "enabled"), node->colorEnabled))
        return nullptr;
    Ref<svg::ColorTransformController> controller(new svg::ColorTransformController);
    bool animated = false;
    // A number fills the static channel. Anything else is read as an envelope and marks the node
    // as animated; a failed envelope returns false, which ends the whole read.
    auto channel = [&](const Json& value, const std::string& where, float& field, Ref<math::Envelope>& envelope) {
        if (value.is_number()) return json_.number(value, where, field);
        envelope = json_.envelope(value, where);
        animated = true;
        return bool(envelope);
    };
    struct Group {
        const char* key;
        math::Vec4* value;
        std::array<Ref<math::Envelope>, 4>* envelopes;
    };
    for (const Group& g : {Group{"colorScale", &node->colorScale, &controller->scale},
                           Group{"colorBias", &node->colorBias, &controller->bias}}) {
        if (!j.contains(g.key)) continue;
        const std::string gpath = JsonReader::at(path, g.key);
        const Json& list = j[g.key];
        // Exactly four entries are required: [1, 1, 1] fails, as does a non-array.
        if (!list.is_array() || list.size() != 4) {
            json_.fail(gpath, std::string(g.key) + " is [red, green, blue, alpha]");
            return nullptr;
        }
        // List positions 0 .. 3 map to x, y, z, w, that is red, green, blue, alpha.
        float* fields[] = {&g.value->x, &g.value->y, &g.value->z, &g.value->w};
        for (size_t i = 0; i < 4; ++i)
            if (!channel(list[i], JsonReader::at(gpath, i), *fields[i], (*g.envelopes)[i])) return nullptr;
    }
    if (j.contains("fade")) {
        float fade = 1;
        Ref<math::Envelope> envelope;
        if (!channel(j["fade"], JsonReader::at(path, "fade"), fade, envelope)) return nullptr;
        // "fade" is read after "colorScale", so it overrides all four scale channels. Its envelope
        // copies also replace any scale envelopes set above.
        node->colorScale = {fade, fade, fade, fade};
        // A copy for each channel: an object owned twice would come back
        // from the file as two, and the file would not read back the same.
        if (envelope)
            for (auto& e : controller->scale)
                e = svg::copyEnvelope(envelope);
    }
    // The controller is attached only when at least one channel was an envelope.
    if (animated) node->addController(controller);
    return node;
}

// A clip: the "mask" nodes define a stencil mask and the "children" are
// drawn through it, as scissor-state nodes around them in draw order.
Ref<svg::Node> SceneReader::readClipNode(const Json& j, const std::string& path) {
    // The resulting group runs in draw order: clear mask, begin mask, the mask nodes, end mask,
    // clip on, the children, clip off.
    json_.checkKeys(j, path, {"type", "mask", "children", TYX_COMMON_KEYS});
    if (!j.contains("mask")) {
        json_.fail(path, "a clip needs \"mask\" (nodes)");
        return nullptr;
    }
    Ref<svg::Group> group(new svg::Group);
    group->setName("clip");
    Ref<svg::Group> mask(new svg::Group);
    mask->setName("mask");
    // The mask is read before anything is appended, so a failure returns without a partly built
    // group.
    if (!readChildren(j["mask"], JsonReader::at(path, "mask"), *mask)) return nullptr;
    group->appendChild(scissorNode("clear mask", svg::ScissorState::ClearMask));
    group->appendChild(scissorNode("begin mask", svg::ScissorState::BeginMask));
    group->appendChild(mask);
    group->appendChild(scissorNode("end mask", svg::ScissorState::EndMask));
    group->appendChild(scissorNode("clip on", svg::ScissorState::Enable));
    // "children" is optional. The children go directly into the clip group, between clip on and
    // clip off; without them the group only builds the mask and switches clipping on and off.
    if (j.contains("children") && !readChildren(j["children"], JsonReader::at(path, "children"), *group))
        return nullptr;
    group->appendChild(scissorNode("clip off", svg::ScissorState::Disable));
    return group;
}

Ref<svg::Node> SceneReader::readScissorNode(const Json& j, const std::string& path) {
    json_.checkKeys(j, path, {"type", "operation", TYX_COMMON_KEYS});
    std::string operation;
    // A present but non-string operation has already been reported by json_.string, so only a
    // missing key adds its own message.
    if (!j.contains("operation") || !json_.string(j["operation"], JsonReader::at(path, "operation"), operation)) {
        if (!j.contains("operation")) json_.fail(path, "a scissor node needs \"operation\"");
        return nullptr;
    }
    const char* names[] = {"clear", "begin", "end", "enable", "disable"};
    // The operation code is the name's position plus one: "clear" gives 1, "end" gives 3 and
    // "disable" gives 5.
    for (uint64_t i = 0; i < 5; ++i)
        if (operation == names[i]) return scissorNode("scissor", i + 1);
    json_.fail(JsonReader::at(path, "operation"),
               "unknown scissor operation \"" + operation + "\" (clear, begin, end, enable, disable)");
    return nullptr;
}

} // namespace tyx::compose
