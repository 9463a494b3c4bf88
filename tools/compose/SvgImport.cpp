#include "compose/SvgImport.h"

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "compose/PathData.h"
#include "compose/SvgValues.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::compose {

using core::Ref;
using math::Mat3;
using math::Vec2;
using math::Vec4;

namespace {

SvgPaint blackPaint() {
    SvgPaint paint;
    paint.kind = SvgPaint::Kind::Color;
    return paint;
}

// Inherited presentation properties (opacity is not inherited in SVG; its
// product down the tree is kept here to fold group opacity into shapes).
struct Style {
    SvgPaint fill = blackPaint();
    SvgPaint stroke;
    Vec4 color{0, 0, 0, 1};
    float fillOpacity = 1, strokeOpacity = 1, opacity = 1;
    float strokeWidth = 1;
    uint8_t capStyle = 0, joinStyle = 0, fillRule = 1;
    float miterLimit = 4;
    std::vector<float> dashArray;
    float dashOffset = 0;
    bool visible = true;
    bool displayed = true;
};

// Elements that draw nothing themselves and are not reported.
const std::set<std::string> silentElements = {"defs",           "title",          "desc", "metadata",
                                              "linearGradient", "radialGradient", "stop"};
// Attributes read elsewhere or without effect on drawing.
const std::set<std::string> plainAttributes = {"id",
                                               "d",
                                               "x",
                                               "y",
                                               "width",
                                               "height",
                                               "rx",
                                               "ry",
                                               "cx",
                                               "cy",
                                               "r",
                                               "x1",
                                               "y1",
                                               "x2",
                                               "y2",
                                               "points",
                                               "transform",
                                               "style",
                                               "viewBox",
                                               "preserveAspectRatio",
                                               "version",
                                               "xmlns",
                                               "baseProfile",
                                               "class",
                                               "fill-rule",
                                               "clip-rule",
                                               "shape-rendering",
                                               "color-rendering",
                                               "pathLength",
                                               "enable-background"};

// Deeper element nesting is refused: the document is walked recursively.
constexpr int maxNesting = 256;

bool identity(const Mat3& m) { return m == Mat3::identity(); }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

class SvgImporter {
public:
    SvgImporter(const std::string& text, const std::string& file, Diagnostics& diagnostics)
        : text_(text), file_(file), diagnostics_(diagnostics) {}

    Ref<svg::Group> run(const std::string& name, const std::string& onlyId);

private:
    std::string line(const pugi::xml_node& node) const {
        return std::to_string(lineOfOffset(text_, node.offset_debug()));
    }
    void warn(const pugi::xml_node& node, const std::string& text) { diagnostics_.warning(file_, line(node), text); }
    void fail(const pugi::xml_node& node, const std::string& text) { diagnostics_.error(file_, line(node), text); }

    bool collectIds(const pugi::xml_node& node, int depth);
    void readStyle(const pugi::xml_node& node, Style& style);
    void applyProperty(const pugi::xml_node& node, const std::string& name, std::string_view value, Style& style);
    Mat3 ownTransform(const pugi::xml_node& node);
    Mat3 viewBoxMatrix(const pugi::xml_node& root);
    void visitChildren(const pugi::xml_node& parent, svg::Node* target, const Style& style, const Mat3& folded);
    void visitElement(const pugi::xml_node& node, svg::Node* target, const Style& inherited, const Mat3& folded);
    bool shapeData(const pugi::xml_node& node, PathData& data);
    float number(const pugi::xml_node& node, const char* attribute, float fallback, float percentOf = 0);
    void addShape(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix);
    Ref<vg::Paint> makePaint(const pugi::xml_node& node, const SvgPaint& paint, const Style& style, float alpha,
                             svg::Model& model, Mat3& paintMatrix);
    Ref<vg::Paint> gradientPaint(const pugi::xml_node& user, const pugi::xml_node& gradient, float alpha,
                                 const math::Box2& bounds, Mat3& paintMatrix);
    pugi::xml_attribute inheritedAttribute(const pugi::xml_node& gradient, const char* name);
    pugi::xml_node stopsOf(const pugi::xml_node& gradient);
    std::vector<vg::ColorStop> readStops(const pugi::xml_node& gradient, float alpha);

    const std::string& text_;
    const std::string& file_;
    Diagnostics& diagnostics_;
    std::unordered_map<std::string, pugi::xml_node> ids_;
    std::string onlyId_;
    bool emitting_ = true;
    bool found_ = false;
    Vec2 viewport_{1280, 720};
};

// Also checks the nesting depth, before anything else walks the tree.
bool SvgImporter::collectIds(const pugi::xml_node& node, int depth) {
    if (depth > maxNesting) {
        fail(node, "elements are nested more than " + std::to_string(maxNesting) + " deep");
        return false;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (const char* id = child.attribute("id").value(); *id) ids_.emplace(id, child);
        if (!collectIds(child, depth + 1)) return false;
    }
    return true;
}

void SvgImporter::applyProperty(const pugi::xml_node& node, const std::string& name, std::string_view value,
                                Style& style) {
    value = trim(value);
    if (value == "inherit") return;
    auto opacity = [&](float& target) {
        float v = 0;
        bool percent = false;
        if (parseLength(value, v, percent))
            target = clamp01(v);
        else
            warn(node, "cannot read " + name + " \"" + std::string(value) + "\"");
    };
    auto paint = [&](SvgPaint& target) {
        if (!parsePaint(value, target)) warn(node, "cannot read " + name + " \"" + std::string(value) + "\"");
    };
    if (name == "fill")
        paint(style.fill);
    else if (name == "stroke")
        paint(style.stroke);
    else if (name == "color") {
        if (!parseColor(value, style.color)) warn(node, "cannot read color \"" + std::string(value) + "\"");
    } else if (name == "fill-opacity")
        opacity(style.fillOpacity);
    else if (name == "stroke-opacity")
        opacity(style.strokeOpacity);
    else if (name == "opacity") {
        float v = 1;
        opacity(v);
        style.opacity *= v;
    } else if (name == "stroke-width") {
        float v = 0;
        bool percent = false;
        if (parseLength(value, v, percent) && v >= 0)
            style.strokeWidth =
                percent ? v * std::sqrt((viewport_.x * viewport_.x + viewport_.y * viewport_.y) / 2) : v;
        else
            warn(node, "cannot read stroke-width \"" + std::string(value) + "\"");
    } else if (name == "stroke-linecap") {
        if (value == "butt")
            style.capStyle = 0;
        else if (value == "round")
            style.capStyle = 1;
        else if (value == "square")
            style.capStyle = 2;
        else
            warn(node, "unknown stroke-linecap \"" + std::string(value) + "\"");
    } else if (name == "stroke-linejoin") {
        if (value == "miter" || value == "miter-clip")
            style.joinStyle = 0;
        else if (value == "round")
            style.joinStyle = 1;
        else if (value == "bevel")
            style.joinStyle = 2;
        else
            warn(node, "unsupported stroke-linejoin \"" + std::string(value) + "\"; miter is used");
        if (value == "miter-clip") warn(node, "stroke-linejoin miter-clip is drawn as miter");
    } else if (name == "stroke-miterlimit") {
        float v = 0;
        size_t at = 0;
        if (readNumber(value, at, v) && v >= 1)
            style.miterLimit = v;
        else
            warn(node, "cannot read stroke-miterlimit \"" + std::string(value) + "\"");
    } else if (name == "stroke-dasharray") {
        std::vector<float> lengths;
        bool negative = false;
        if (value == "none") {
            style.dashArray.clear();
        } else if (parseNumberList(value, lengths)) {
            for (float v : lengths)
                negative = negative || v < 0;
            if (negative) {
                warn(node, "a negative dash length makes the stroke solid");
                style.dashArray.clear();
            } else {
                // An odd list is repeated to make it even.
                if (lengths.size() % 2) lengths.insert(lengths.end(), lengths.begin(), lengths.end());
                style.dashArray = lengths;
            }
        } else {
            warn(node, "cannot read stroke-dasharray \"" + std::string(value) + "\"");
        }
    } else if (name == "stroke-dashoffset") {
        float v = 0;
        bool percent = false;
        if (parseLength(value, v, percent))
            style.dashOffset = v;
        else
            warn(node, "cannot read stroke-dashoffset \"" + std::string(value) + "\"");
    } else if (name == "fill-rule") {
        if (value == "evenodd")
            style.fillRule = 0;
        else if (value == "nonzero")
            style.fillRule = 1;
        else
            warn(node, "unknown fill-rule \"" + std::string(value) + "\"");
    } else if (name == "display") {
        style.displayed = value != "none";
    } else if (name == "visibility") {
        style.visible = value == "visible";
    } else if (name == "clip-path" || name == "mask" || name == "filter" || name.rfind("marker", 0) == 0) {
        if (value != "none") warn(node, name + " is not supported; ignored");
    } else {
        warn(node, "unsupported style property \"" + name + "\"; ignored");
    }
}

void SvgImporter::readStyle(const pugi::xml_node& node, Style& style) {
    static const std::set<std::string> properties = {"fill",
                                                     "stroke",
                                                     "color",
                                                     "fill-opacity",
                                                     "stroke-opacity",
                                                     "opacity",
                                                     "stroke-width",
                                                     "stroke-linecap",
                                                     "stroke-linejoin",
                                                     "stroke-miterlimit",
                                                     "stroke-dasharray",
                                                     "stroke-dashoffset",
                                                     "fill-rule",
                                                     "display",
                                                     "visibility",
                                                     "clip-path",
                                                     "mask",
                                                     "filter",
                                                     "marker-start",
                                                     "marker-mid",
                                                     "marker-end",
                                                     "marker"};
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string name = a.name();
        if (properties.count(name))
            applyProperty(node, name, a.value(), style);
        else if (!plainAttributes.count(name) && name.find(':') == std::string::npos && name.rfind("data-", 0) != 0)
            warn(node, "unsupported attribute \"" + name + "\" on <" + node.name() + ">; ignored");
    }
    // Declarations of the style attribute come last: they override.
    const std::string declarations = node.attribute("style").value();
    std::istringstream list(declarations);
    std::string declaration;
    while (std::getline(list, declaration, ';')) {
        if (trim(declaration).empty()) continue;
        const size_t colon = declaration.find(':');
        if (colon == std::string::npos) {
            warn(node, "cannot read style declaration \"" + std::string(trim(declaration)) + "\"");
            continue;
        }
        applyProperty(node, std::string(trim(std::string_view(declaration).substr(0, colon))),
                      std::string_view(declaration).substr(colon + 1), style);
    }
}

Mat3 SvgImporter::ownTransform(const pugi::xml_node& node) {
    Mat3 m;
    std::string error;
    if (pugi::xml_attribute a = node.attribute("transform"); a && !parseTransform(a.value(), m, error))
        fail(node, "bad transform: " + error);
    return m;
}

// The viewBox into the viewport (preserveAspectRatio xMidYMid meet, or none).
Mat3 SvgImporter::viewBoxMatrix(const pugi::xml_node& root) {
    float width = 0, height = 0;
    bool percent = false;
    const bool hasWidth = parseLength(root.attribute("width").value(), width, percent) && !percent;
    const bool hasHeight = parseLength(root.attribute("height").value(), height, percent) && !percent;
    std::vector<float> box;
    if (!root.attribute("viewBox") || !parseNumberList(root.attribute("viewBox").value(), box) || box.size() != 4 ||
        box[2] <= 0 || box[3] <= 0) {
        if (root.attribute("viewBox")) warn(root, "cannot read viewBox; ignored");
        if (hasWidth && hasHeight) viewport_ = {width, height};
        return Mat3();
    }
    viewport_ = {box[2], box[3]};
    if (!hasWidth || !hasHeight) return Mat3::translation(-box[0], -box[1]);
    float sx = width / box[2], sy = height / box[3];
    const std::string aspect(trim(root.attribute("preserveAspectRatio").value()));
    float tx = 0, ty = 0;
    if (aspect != "none") {
        if (!aspect.empty() && aspect != "xMidYMid" && aspect != "xMidYMid meet")
            warn(root, "preserveAspectRatio \"" + aspect + "\" is not supported; xMidYMid meet is used");
        sx = sy = std::min(sx, sy);
        tx = (width - box[2] * sx) * 0.5f;
        ty = (height - box[3] * sy) * 0.5f;
    }
    return Mat3::translation(tx, ty) * Mat3::scaling(sx, sy) * Mat3::translation(-box[0], -box[1]);
}

Ref<svg::Group> SvgImporter::run(const std::string& name, const std::string& onlyId) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text_.data(), text_.size());
    if (!result) {
        diagnostics_.error(file_, std::to_string(lineOfOffset(text_, long(result.offset))),
                           std::string("XML error: ") + result.description());
        return nullptr;
    }
    const pugi::xml_node root = document.document_element();
    if (std::string(root.name()) != "svg") {
        diagnostics_.error(file_, line(root), "the root element is <" + std::string(root.name()) + ">, not <svg>");
        return nullptr;
    }
    if (!collectIds(root, 0)) return nullptr;
    onlyId_ = onlyId;
    emitting_ = onlyId.empty();
    const int errorsBefore = diagnostics_.errorCount();
    Ref<svg::Group> group(new svg::Group);
    group->setName(name);
    const Mat3 view = viewBoxMatrix(root);
    if (!identity(view)) {
        group->transform().flags |= svg::NodeTransform::HasPreMatrix;
        group->transform().preMatrix = view;
    }
    Style style;
    readStyle(root, style);
    visitChildren(root, group.get(), style, Mat3());
    if (!onlyId.empty() && !found_) diagnostics_.error(file_, "", "no element with id \"" + onlyId + "\"");
    if (diagnostics_.errorCount() != errorsBefore) return nullptr;
    return group;
}

void SvgImporter::visitChildren(const pugi::xml_node& parent, svg::Node* target, const Style& style,
                                const Mat3& folded) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) visitElement(child, target, style, folded);
}

void SvgImporter::visitElement(const pugi::xml_node& node, svg::Node* target, const Style& inherited,
                               const Mat3& folded) {
    const std::string tag = node.name();
    if (silentElements.count(tag) || tag.find(':') != std::string::npos) return;
    static const std::set<std::string> shapes = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
    const bool container = tag == "g" || tag == "svg" || tag == "a";
    if (!container && !shapes.count(tag)) {
        // One warning for the element; its attributes are not looked at.
        warn(node, "element <" + tag + "> is not supported; skipped");
        if (!emitting_ && onlyId_ == node.attribute("id").value()) found_ = true;
        return;
    }
    Style style = inherited;
    readStyle(node, style);
    if (!style.displayed) return;
    const bool isTarget = !emitting_ && onlyId_ == node.attribute("id").value();
    if (isTarget) {
        emitting_ = found_ = true;
    }
    // Ancestors above the imported element only contribute their matrices.
    const Mat3 matrix = emitting_ ? (isTarget ? folded : Mat3()) * ownTransform(node) : folded * ownTransform(node);
    if (container) {
        if (tag == "svg") warn(node, "a nested <svg> is drawn as a group (its viewport is not applied)");
        if (!emitting_) {
            visitChildren(node, target, style, matrix);
        } else {
            Ref<svg::Group> group(new svg::Group);
            const char* id = node.attribute("id").value();
            group->setName(*id ? id : tag);
            if (!identity(matrix)) {
                group->transform().flags |= svg::NodeTransform::HasPreMatrix;
                group->transform().preMatrix = matrix;
            }
            if (!style.visible) group->setFlag(svg::Node::Visible, false);
            target->appendChild(group);
            visitChildren(node, group.get(), style, Mat3());
        }
    } else if (emitting_) {
        addShape(node, *target, style, matrix);
    }
    if (isTarget) emitting_ = false;
}

float SvgImporter::number(const pugi::xml_node& node, const char* attribute, float fallback, float percentOf) {
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a) return fallback;
    float value = 0;
    bool percent = false;
    if (!parseLength(a.value(), value, percent)) {
        fail(node, std::string("cannot read ") + attribute + " \"" + a.value() + "\"");
        return fallback;
    }
    return percent ? value * percentOf : value;
}

// Rounded rectangle corners, circles and ellipses use quarter arcs with the
// sweep flag 1 (clockwise on screen), as SVG defines their outlines.
bool SvgImporter::shapeData(const pugi::xml_node& node, PathData& data) {
    const std::string tag = node.name();
    const float w = viewport_.x, h = viewport_.y, diagonal = std::sqrt((w * w + h * h) / 2);
    auto add = [&](uint8_t command, std::initializer_list<float> values) {
        data.commands.push_back(command);
        data.coordinates.insert(data.coordinates.end(), values);
    };
    const uint8_t quarter = vg::Path::SCCWArcTo;
    if (tag == "path") {
        PathDataError error;
        if (!parsePathData(node.attribute("d").value(), data, error)) {
            fail(node, "malformed path data at character " + std::to_string(error.offset) + ": " + error.text);
            return false;
        }
    } else if (tag == "rect") {
        const float x = number(node, "x", 0, w), y = number(node, "y", 0, h);
        const float rw = number(node, "width", 0, w), rh = number(node, "height", 0, h);
        if (rw <= 0 || rh <= 0) return false;
        float rx = number(node, "rx", -1, w), ry = number(node, "ry", -1, h);
        if (rx < 0) rx = ry;
        if (ry < 0) ry = rx;
        rx = std::min(std::max(rx, 0.0f), rw / 2);
        ry = std::min(std::max(ry, 0.0f), rh / 2);
        if (rx <= 0 || ry <= 0) {
            add(vg::Path::MoveTo, {x, y});
            add(vg::Path::HLineTo, {x + rw});
            add(vg::Path::VLineTo, {y + rh});
            add(vg::Path::HLineTo, {x});
        } else {
            add(vg::Path::MoveTo, {x + rx, y});
            add(vg::Path::HLineTo, {x + rw - rx});
            add(quarter, {rx, ry, 0, x + rw, y + ry});
            add(vg::Path::VLineTo, {y + rh - ry});
            add(quarter, {rx, ry, 0, x + rw - rx, y + rh});
            add(vg::Path::HLineTo, {x + rx});
            add(quarter, {rx, ry, 0, x, y + rh - ry});
            add(vg::Path::VLineTo, {y + ry});
            add(quarter, {rx, ry, 0, x + rx, y});
        }
        add(vg::Path::ClosePath, {});
    } else if (tag == "circle" || tag == "ellipse") {
        const float cx = number(node, "cx", 0, w), cy = number(node, "cy", 0, h);
        float rx = 0, ry = 0;
        if (tag == "circle")
            rx = ry = number(node, "r", 0, diagonal);
        else
            rx = number(node, "rx", 0, w), ry = number(node, "ry", 0, h);
        if (rx <= 0 || ry <= 0) return false;
        add(vg::Path::MoveTo, {cx + rx, cy});
        add(quarter, {rx, ry, 0, cx, cy + ry});
        add(quarter, {rx, ry, 0, cx - rx, cy});
        add(quarter, {rx, ry, 0, cx, cy - ry});
        add(quarter, {rx, ry, 0, cx + rx, cy});
        add(vg::Path::ClosePath, {});
    } else if (tag == "line") {
        add(vg::Path::MoveTo, {number(node, "x1", 0, w), number(node, "y1", 0, h)});
        add(vg::Path::LineTo, {number(node, "x2", 0, w), number(node, "y2", 0, h)});
    } else {
        std::vector<float> points;
        if (!parseNumberList(node.attribute("points").value(), points)) {
            fail(node, "cannot read the points of <" + tag + ">");
            return false;
        }
        if (points.size() % 2) {
            warn(node, "odd number of coordinates in points; the last one is dropped");
            points.pop_back();
        }
        for (size_t i = 0; i + 1 < points.size(); i += 2)
            add(i == 0 ? vg::Path::MoveTo : vg::Path::LineTo, {points[i], points[i + 1]});
        if (tag == "polygon" && !points.empty()) add(vg::Path::ClosePath, {});
    }
    return !data.commands.empty();
}

void SvgImporter::addShape(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix) {
    PathData data;
    if (!shapeData(node, data)) return;
    Ref<vg::Path> path(new vg::Path);
    path->setData(data.commands, data.coordinates);
    Ref<svg::Model> model(new svg::Model);
    const char* id = node.attribute("id").value();
    model->setName(*id ? id : node.name());
    model->setPath(path);
    if (!identity(matrix)) {
        model->transform().flags |= svg::NodeTransform::HasPreMatrix;
        model->transform().preMatrix = matrix;
    }
    if (!style.visible) model->setFlag(svg::Node::Visible, false);
    model->fillRule = vg::FillRule(style.fillRule);
    model->capStyle = vg::CapStyle(style.capStyle);
    model->joinStyle = vg::JoinStyle(style.joinStyle);
    model->miterLimit = style.miterLimit;
    model->strokeWidth = style.strokeWidth;
    model->dashPhase = style.dashOffset;
    model->dashPhaseReset = true; // SVG starts the dash array again on every subpath
    float dashTotal = 0;
    for (float length : style.dashArray)
        dashTotal += length;
    if (dashTotal > 0) {
        model->dashPattern = Ref<vg::DashPattern>(new vg::DashPattern);
        model->dashPattern->setDashLengths(style.dashArray);
    }
    // Lines are never filled: their fill would have no area.
    if (std::string(node.name()) != "line") {
        Mat3 paintMatrix;
        model->fillPaint = makePaint(node, style.fill, style, style.fillOpacity * style.opacity, *model, paintMatrix);
        if (model->fillPaint && !identity(paintMatrix)) {
            model->transform().fillPaintMatrix = paintMatrix;
            model->transform().flags |= svg::NodeTransform::FillPaintChain;
        }
    }
    if (style.strokeWidth > 0) {
        Mat3 paintMatrix;
        model->strokePaint =
            makePaint(node, style.stroke, style, style.strokeOpacity * style.opacity, *model, paintMatrix);
        if (model->strokePaint && !identity(paintMatrix)) {
            model->transform().strokePaintMatrix = paintMatrix;
            model->transform().flags |= svg::NodeTransform::StrokePaintChain;
        }
    }
    // The path carries the same style, so that it reads alike on its own.
    path->setFillRule(model->fillRule);
    path->setCapStyle(model->capStyle);
    path->setJoinStyle(model->joinStyle);
    path->setMiterLimit(model->miterLimit);
    path->setStrokeWidth(model->strokeWidth);
    path->setDashPhase(model->dashPhase);
    path->setDashPhaseReset(model->dashPhaseReset);
    // A copy, not the model's own pattern: an object shared by two owners
    // would come back from the file as two.
    if (model->dashPattern) path->setDashPattern(model->dashPattern->clone());
    target.appendChild(model);
}

Ref<vg::Paint> SvgImporter::makePaint(const pugi::xml_node& node, const SvgPaint& paint, const Style& style,
                                      float alpha, svg::Model& model, Mat3& paintMatrix) {
    auto solid = [&](Vec4 color) {
        Ref<vg::Paint> p(new vg::Paint);
        p->setPaintType(0);
        p->setColor({color.x, color.y, color.z, color.w * alpha});
        return p;
    };
    switch (paint.kind) {
    case SvgPaint::Kind::None: return nullptr;
    case SvgPaint::Kind::Color: return solid(paint.color);
    case SvgPaint::Kind::CurrentColor: return solid(style.color);
    case SvgPaint::Kind::Url: break;
    }
    const auto found = ids_.find(paint.url);
    const std::string tag = found == ids_.end() ? "" : found->second.name();
    if (tag != "linearGradient" && tag != "radialGradient") {
        if (tag.empty())
            warn(node, "no gradient with id \"" + paint.url + "\"");
        else
            warn(node, "paint server <" + tag + "> is not supported");
        const SvgPaint fallback = paint.fallbackOf();
        return fallback.kind == SvgPaint::Kind::Color ? solid(fallback.color) : nullptr;
    }
    return gradientPaint(node, found->second, alpha, model.localBounds(), paintMatrix);
}

// An attribute of a gradient or, when absent, of the gradients it refers to
// through href (followed at most 32 steps and never in a loop).
pugi::xml_attribute SvgImporter::inheritedAttribute(const pugi::xml_node& gradient, const char* name) {
    pugi::xml_node current = gradient;
    std::set<const void*> seen;
    for (int step = 0; current && step < 32 && seen.insert(current.internal_object()).second; ++step) {
        if (pugi::xml_attribute a = current.attribute(name)) return a;
        std::string ref = current.attribute("href").value();
        if (ref.empty()) ref = current.attribute("xlink:href").value();
        if (ref.size() < 2 || ref[0] != '#') break;
        const auto found = ids_.find(ref.substr(1));
        if (found == ids_.end()) break;
        const std::string tag = found->second.name();
        if (tag != "linearGradient" && tag != "radialGradient") break;
        current = found->second;
    }
    return {};
}

// The first gradient along the href chain that has stops of its own.
pugi::xml_node SvgImporter::stopsOf(const pugi::xml_node& gradient) {
    pugi::xml_node current = gradient;
    std::set<const void*> seen;
    for (int step = 0; current && step < 32 && seen.insert(current.internal_object()).second; ++step) {
        if (current.child("stop")) return current;
        std::string ref = current.attribute("href").value();
        if (ref.empty()) ref = current.attribute("xlink:href").value();
        if (ref.size() < 2 || ref[0] != '#') break;
        const auto found = ids_.find(ref.substr(1));
        if (found == ids_.end()) break;
        current = found->second;
    }
    return gradient;
}

std::vector<vg::ColorStop> SvgImporter::readStops(const pugi::xml_node& gradient, float alpha) {
    std::vector<vg::ColorStop> stops;
    float last = 0;
    for (pugi::xml_node stop = stopsOf(gradient).child("stop"); stop; stop = stop.next_sibling("stop")) {
        Vec4 color{0, 0, 0, 1};
        float opacity = 1, offset = 0;
        bool percent = false;
        auto property = [&](const std::string& name, std::string_view value) {
            value = trim(value);
            if (name == "stop-color" && !parseColor(value, color))
                warn(stop, "cannot read stop-color \"" + std::string(value) + "\"");
            if (name == "stop-opacity" && !parseLength(value, opacity, percent))
                warn(stop, "cannot read stop-opacity \"" + std::string(value) + "\"");
        };
        property("stop-color", stop.attribute("stop-color").as_string("black"));
        property("stop-opacity", stop.attribute("stop-opacity").as_string("1"));
        std::istringstream list(stop.attribute("style").value());
        std::string declaration;
        while (std::getline(list, declaration, ';')) {
            const size_t colon = declaration.find(':');
            if (colon != std::string::npos)
                property(std::string(trim(std::string_view(declaration).substr(0, colon))),
                         std::string_view(declaration).substr(colon + 1));
        }
        if (!parseLength(stop.attribute("offset").as_string("0"), offset, percent))
            warn(stop, "cannot read offset \"" + std::string(stop.attribute("offset").value()) + "\"");
        // Offsets are clamped to [0, 1] and never go back.
        offset = std::max(clamp01(offset), last);
        last = offset;
        stops.push_back({{color.x, color.y, color.z, color.w * clamp01(opacity) * alpha}, offset});
    }
    return stops;
}

Ref<vg::Paint> SvgImporter::gradientPaint(const pugi::xml_node& user, const pugi::xml_node& gradient, float alpha,
                                          const math::Box2& bounds, Mat3& paintMatrix) {
    const bool linear = std::string(gradient.name()) == "linearGradient";
    const bool boxUnits =
        std::string(inheritedAttribute(gradient, "gradientUnits").as_string("objectBoundingBox")) != "userSpaceOnUse";
    std::vector<vg::ColorStop> stops = readStops(gradient, alpha);
    if (stops.empty()) return nullptr; // SVG draws nothing with a gradient without stops
    if (stops.size() == 1) {
        Ref<vg::Paint> p(new vg::Paint);
        p->setColor(stops[0].color);
        return p;
    }
    const float w = boxUnits ? 1 : viewport_.x, h = boxUnits ? 1 : viewport_.y;
    const float diagonal = boxUnits ? 1 : std::sqrt((w * w + h * h) / 2);
    auto value = [&](const char* name, float fallback, float percentOf) {
        const pugi::xml_attribute a = inheritedAttribute(gradient, name);
        if (!a) return fallback;
        float v = 0;
        bool percent = false;
        if (!parseLength(a.value(), v, percent)) {
            warn(gradient, std::string("cannot read ") + name + " \"" + a.value() + "\"");
            return fallback;
        }
        return percent ? v * percentOf : v;
    };
    Mat3 gradientTransform;
    if (pugi::xml_attribute a = inheritedAttribute(gradient, "gradientTransform")) {
        std::string error;
        if (!parseTransform(a.value(), gradientTransform, error)) warn(gradient, "bad gradientTransform: " + error);
    }
    Mat3 box;
    if (boxUnits) {
        const Vec2 size = bounds.max - bounds.min;
        if (!(size.x > 0 && size.y > 0)) {
            warn(user, "a bounding-box gradient on a shape without area draws nothing");
            return nullptr;
        }
        box = Mat3::translation(bounds.min.x, bounds.min.y) * Mat3::scaling(size.x, size.y);
    }
    paintMatrix = box * gradientTransform;

    Ref<vg::ColorRamp> ramp(new vg::ColorRamp);
    ramp->setStops(std::move(stops));
    const std::string spread = inheritedAttribute(gradient, "spreadMethod").as_string("pad");
    if (spread == "reflect")
        ramp->setSpreadMode(vg::ColorRamp::Reflect);
    else if (spread == "repeat")
        ramp->setSpreadMode(vg::ColorRamp::Repeat);
    else if (spread != "pad")
        warn(gradient, "unknown spreadMethod \"" + spread + "\"; pad is used");
    Ref<vg::Paint> p(new vg::Paint);
    p->setColor({1, 1, 1, 1});
    p->setColorRamp(ramp);
    if (linear) {
        p->setPaintType(vg::Paint::Linear);
        p->setStart({value("x1", 0, w), value("y1", 0, h)});
        p->setEnd({value("x2", w, w), value("y2", 0, h)});
    } else {
        const float cx = value("cx", 0.5f * w, w), cy = value("cy", 0.5f * h, h);
        const float r = value("r", 0.5f * diagonal, diagonal);
        if (r <= 0) return nullptr;
        if (value("fr", 0, diagonal) != 0) warn(gradient, "fr (focal radius) is not supported; 0 is used");
        p->setPaintType(vg::Paint::Radial);
        p->setRadialGradient({cx, cy}, {value("fx", cx, w), value("fy", cy, h)}, r);
    }
    return p;
}

} // namespace

Ref<svg::Group> importSvgText(const std::string& text, const std::string& file, const std::string& name,
                              Diagnostics& diagnostics, const std::string& onlyId) {
    return SvgImporter(text, file, diagnostics).run(name, onlyId);
}

Ref<svg::Group> importSvgFile(const std::string& file, const std::string& name, Diagnostics& diagnostics,
                              const std::string& onlyId) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        diagnostics.error(file, "", "cannot open the SVG file");
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return importSvgText(text.str(), file, name, diagnostics, onlyId);
}

} // namespace tyx::compose
