#include "compose/SvgImport.h"

#include <cctype>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "compose/FileBytes.h"
#include "compose/FontOutlines.h"
#include "compose/PathData.h"
#include "compose/SceneAssets.h"
#include "compose/SvgEntities.h"
#include "compose/SvgMarkers.h"
#include "compose/SvgStyleSheet.h"
#include "compose/SvgValues.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/state/ColorTransform.h"
#include "svg/state/Image.h"
#include "svg/state/ScissorState.h"
#include "svg/text/PathText.h"
#include "svg/text/Text.h"
#include "vg/Image.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"
#include "vg/Path.h"
#include "vg/PathGeometryBuilder.h"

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

// A font-weight value as a number (100 to 900): normal, bold, a number, or
// bolder and lighter, relative to the inherited weight as CSS steps them.
// Anything else keeps the inherited weight.
int fontWeight(std::string_view value, int inherited) {
    if (value == "normal") return 400;
    if (value == "bold") return 700;
    if (value == "bolder") return inherited < 350 ? 400 : inherited < 550 ? 700 : 900;
    if (value == "lighter") return inherited < 100 ? inherited : inherited < 550 ? 100 : inherited < 750 ? 400 : 700;
    float v = 0;
    size_t at = 0;
    if (readNumber(value, at, v) && at == value.size() && v >= 1 && v <= 1000) return int(v);
    return inherited;
}

// Inherited presentation properties (opacity is not inherited in SVG; its
// product down the tree is kept here to fold group opacity into shapes).
struct Style {
    SvgPaint fill = blackPaint();
    SvgPaint stroke;
    // What context-fill and context-stroke stand for: the paints of the
    // shape a marker is drawn on, or of the <use> that copies; none
    // elsewhere.
    SvgPaint contextFill, contextStroke;
    Vec4 color{0, 0, 0, 1};
    float fillOpacity = 1, strokeOpacity = 1, opacity = 1;
    float strokeWidth = 1;
    uint8_t capStyle = 0, joinStyle = 0, fillRule = 1;
    float miterLimit = 4;
    std::vector<float> dashArray;
    float dashOffset = 0;
    bool visible = true;
    bool displayed = true;
    std::string fontFamily = "sans-serif";
    float fontSize = 12; // librsvg's initial font size (not CSS's medium)
    uint8_t textAnchor = 0; // start, middle, end
    bool bold = false, italic = false;
    int weight = 400; // CSS font weight (bold: 600 and above)
    // paint-order: the stroke drawn below the fill.
    bool strokeFirst = false;
    // Not inherited: this element's own opacity, clip path (an id) and
    // overflow (whether a nested viewport clips its content).
    float ownOpacity = 1;
    std::string clipPath;
    std::string mask; // a mask drawn as a clip path, when it is one
    bool overflowVisible = false;
    // The overflow given to the element: 0 none, 1 visible or auto, 2
    // hidden or scroll.
    int overflowGiven = 0;
    // Inherited: the ids of the markers drawn on the vertices of paths,
    // lines, polylines and polygons.
    std::string markerStart, markerMid, markerEnd;
};

// A run of a text's characters in one style, from one pen place (in the
// text's user space), measured into kerned runs.
struct TextPiece {
    pugi::xml_node node; // the element whose characters these are
    Style style;
    vg::Font* font = nullptr;
    std::vector<TextRun> runs;
    Vec2 at;
    float width = 0; // the advance of its characters
    size_t chunk = 0;
};

// A text chunk: from one absolute position to the pen after its last
// character, moved back by its anchor (0 start, 1 middle, 2 end) times half
// its advance.
struct TextChunk {
    float start = 0, end = 0;
    uint8_t anchor = 0;
    bool started = false; // whether a character has been placed in it
};

struct TextLayout {
    std::vector<TextPiece> pieces;
    std::vector<TextChunk> chunks;
    Vec2 pen{0, 0};
    Vec2 shift{0, 0}; // dx and dy waiting for the next character
    size_t characters = 0;
    bool warnedPieces = false;
};

// One text is laid out in at most this many pieces: each is measured with
// the font file and becomes a node or more.
constexpr size_t maxTextPieces = 4096;

// Elements that draw nothing themselves and are not reported.
// Symbols draw only through <use>; style sheets are read before the walk.
const std::set<std::string> silentElements = {"defs",     "title",          "desc",           "metadata", "style",
                                              "symbol",   "linearGradient", "radialGradient", "stop",     "clipPath",
                                              "marker",   "mask",           "pattern"};
// Attributes read elsewhere or without effect on drawing.
const std::set<std::string> plainAttributes = {"id",
                                               "dx",
                                               "dy",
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
                                               "enable-background",
                                               "href",
                                               "startOffset",
                                               "clipPathUnits",
                                               "requiredFeatures",
                                               "requiredExtensions",
                                               "systemLanguage",
                                               "markerWidth",
                                               "markerHeight",
                                               "markerUnits",
                                               "refX",
                                               "refY",
                                               "orient",
                                               // Links, accessibility and document metadata.
                                               "target",
                                               "rel",
                                               "download",
                                               "hreflang",
                                               "referrerpolicy",
                                               "ping",
                                               "lang",
                                               "tabindex",
                                               "role",
                                               "focusable",
                                               "title",
                                               "zoomAndPan",
                                               "contentScriptType",
                                               "contentStyleType"};

// Properties editors write that change nothing in the picture (line-height
// counts only in flowed text, which editors also lay out as positioned
// lines; the rest are hints, editor state or apply to what is not drawn).
const std::set<std::string> harmlessProperties = {"line-height",
                                                  "clip-rule", // read where clip paths are made
                                                  "mask-type",
                                                  "enable-background",
                                                  "color-interpolation",
                                                  "color-interpolation-filters",
                                                  "color-rendering",
                                                  "image-rendering",
                                                  "shape-rendering",
                                                  "text-rendering",
                                                  "font-variant-ligatures",
                                                  "font-variant-numeric",
                                                  "font-variant-east-asian",
                                                  "font-variant-position",
                                                  "font-feature-settings",
                                                  "font-variation-settings",
                                                  "font-kerning",
                                                  "text-align",
                                                  "text-decoration-style",
                                                  "text-decoration-color",
                                                  "solid-color",
                                                  "solid-opacity",
                                                  "stop-color",
                                                  "stop-opacity",
                                                  "isolation",
                                                  "white-space",
                                                  "inline-size",
                                                  "shape-inside",
                                                  "shape-padding",
                                                  "shape-subtract",
                                                  "shape-margin"};

// Properties ignored without a word while they hold a value that draws as
// the importer does (the first is the initial value); any other value
// changes the picture and is reported.
const std::unordered_map<std::string, std::vector<std::string>> defaultOnlyProperties = {
    {"letter-spacing", {"normal", "0", "0px"}},
    {"word-spacing", {"normal", "0", "0px"}},
    {"text-decoration", {"none"}},
    {"text-decoration-line", {"none"}},
    {"baseline-shift", {"baseline", "0", "0px"}},
    {"dominant-baseline", {"auto", "alphabetic"}},
    {"alignment-baseline", {"auto", "baseline", "alphabetic"}},
    {"writing-mode", {"horizontal-tb", "lr-tb", "lr"}},
    {"direction", {"ltr"}},
    {"unicode-bidi", {"normal"}},
    {"mix-blend-mode", {"normal"}},
    {"font-variant", {"normal"}},
    {"font-variant-caps", {"normal"}},
    {"font-stretch", {"normal", "100%"}},
    {"text-transform", {"none"}},
    {"text-indent", {"0", "0px"}},
    {"text-orientation", {"mixed"}},
    {"vector-effect", {"none"}},
    {"font-size-adjust", {"none"}},
};

// Larger SVG files are refused before parsing; the bound matches what
// entities may expand to.
constexpr uint64_t maxSvgFileBytes = uint64_t(64) << 20;
// Deeper element nesting is refused: the document is walked recursively.
constexpr int maxNesting = 256;
// <use> copies content: its nesting, the depth of the walk through copies
// and the elements copied in all are bounded, so that references nested to
// copy each other many times over (each level multiplying the last) end
// quickly instead of running away in time and memory.
constexpr int maxUseNesting = 32;
constexpr int maxWalkDepth = 512;
constexpr int maxCopiedElements = 20000;
// Markers drawn in all: each is a copy of its marker's content.
constexpr size_t maxMarkerInstances = 20000;
// Tiles of one pattern fill: each is a copy of the pattern's content; the
// nodes all pattern fills of a file copy are bounded too.
constexpr int maxPatternTiles = 4096;
constexpr size_t maxPatternNodes = 200000;

bool identity(const Mat3& m) { return m == Mat3::identity(); }

Ref<svg::ScissorState> scissorNode(const std::string& name, uint64_t operation);
void fillMaskedGroup(svg::Group& wrapper, const std::string& name, Ref<svg::Group> mask);

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

class SvgImporter {
public:
    // What a <marker> element says, read once: the style its content
    // inherits, its size, orientation and units, its view box and the
    // reference point (in the content's coordinates).
    struct MarkerSetup {
        Style style;
        float width = 3, height = 3;
        MarkerOrient orient;
        bool userSpace = false;
        bool hasViewBox = false;
        float box[4] = {0, 0, 0, 0};
        Vec2 scale{1, 1}; // view box to marker size
        Vec2 ref{0, 0};
        Vec2 inner{3, 3}; // the size percentages inside refer to
    };

    SvgImporter(const std::string& text, const std::string& file, Diagnostics& diagnostics, SceneAssets* assets)
        : text_(text), file_(file), diagnostics_(diagnostics), assets_(assets) {}

    Ref<svg::Group> run(const std::string& name, const std::string& onlyId);

private:
    std::string line(const pugi::xml_node& node) const {
        return std::to_string(lineOfOffset(text_, node.offset_debug()));
    }
    void warn(const pugi::xml_node& node, const std::string& text) {
        if (!quiet_) diagnostics_.warning(file_, line(node), text);
    }
    void fail(const pugi::xml_node& node, const std::string& text) { diagnostics_.error(file_, line(node), text); }

    bool collectIds(const pugi::xml_node& node, int depth);
    void readStyleSheets();
    // The declarations of the style sheets and the style attribute that
    // apply to `node`, in cascade order (a later one wins).
    std::vector<SvgStyleSheet::Declaration> declarationsOf(const pugi::xml_node& node);
    void readStyle(const pugi::xml_node& node, Style& style);
    void applyProperty(const pugi::xml_node& node, const std::string& name, std::string_view value, Style& style);
    Mat3 ownTransform(const pugi::xml_node& node);
    Mat3 viewBoxMatrix(const pugi::xml_node& root, float fontSize);
    void visitChildren(const pugi::xml_node& parent, svg::Node* target, const Style& style, const Mat3& folded);
    // `user` is the <use> element that copies `node` here, when one does.
    void visitElement(const pugi::xml_node& node, svg::Node* target, const Style& inherited, const Mat3& folded,
                      const pugi::xml_node& user = {});
    bool enterElement(const pugi::xml_node& node);
    pugi::xml_node useTarget(const pugi::xml_node& use);
    pugi::xml_node switchChoice(const pugi::xml_node& node);
    bool viewport(const pugi::xml_node& node, const pugi::xml_node& user, math::Box2& rect, Mat3& view,
                  Vec2& inner);
    SvgAspect aspectOf(const pugi::xml_node& node);
    void placeViewport(const pugi::xml_node& node, svg::Node& target, Ref<svg::Group> content,
                       const math::Box2& rect, const Mat3& matrix, const Mat3& view, bool clipped, int clipsBefore,
                       const char* what);
    bool shapeData(const pugi::xml_node& node, PathData& data);
    float number(const pugi::xml_node& node, const char* attribute, float fallback, float percentOf = 0);
    float radius(const pugi::xml_node& node, const char* attribute, float percentOf);
    // What a percentage of a length that is neither horizontal nor
    // vertical refers to: the viewport's diagonal over the square root of 2.
    float diagonal() const { return std::sqrt((viewport_.x * viewport_.x + viewport_.y * viewport_.y) / 2); }
    void addShape(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix);
    void addShapeModels(const pugi::xml_node& node, const PathData& data, svg::Node& target, const Style& style,
                        const Mat3& matrix);
    pugi::xml_node patternOf(const SvgPaint& paint);
    pugi::xml_node patternSource(const pugi::xml_node& pattern, const char* attribute);
    bool addPatternFill(const pugi::xml_node& node, const pugi::xml_node& pattern, const PathData& data,
                        const Style& style, const Mat3& matrix, const std::string& name, svg::Node& target);
    // Markers on the vertices of a shape's path data.
    void addMarkers(const pugi::xml_node& node, const PathData& data, svg::Node& target, const Style& style,
                    const Mat3& matrix);
    pugi::xml_node markerElement(const pugi::xml_node& node, const std::string& id);
    const MarkerSetup& markerSetup(const pugi::xml_node& marker);
    void placeMarker(const pugi::xml_node& marker, const MarkerVertex& vertex, svg::Node& target,
                     const Style& shapeStyle, const Mat3& matrix);
    // A model of the shape drawing its fill, its stroke or both.
    Ref<svg::Model> shapeModel(const pugi::xml_node& node, const PathData& data, const Style& style,
                               const Mat3& matrix, const std::string& name, bool fill, bool stroke);
    Ref<vg::Paint> makePaint(const pugi::xml_node& node, const SvgPaint& paint, const Style& style, float alpha,
                             svg::Model& model, Mat3& paintMatrix);
    // A gradient's paint for a shape with `bounds`. Null when it draws
    // nothing; with `withoutArea`, a bounding-box gradient on a shape
    // without area sets it instead of warning.
    Ref<vg::Paint> gradientPaint(const pugi::xml_node& user, const pugi::xml_node& gradient, float alpha,
                                 const math::Box2& bounds, Mat3& paintMatrix, bool* withoutArea = nullptr);
    pugi::xml_attribute inheritedAttribute(const pugi::xml_node& gradient, const char* name);
    pugi::xml_node stopsOf(const pugi::xml_node& gradient);
    std::vector<vg::ColorStop> readStops(const pugi::xml_node& gradient, float alpha);
    Vec4 currentColorOf(const pugi::xml_node& node);

    // Text, images, clip paths and group opacity (with scene assets).
    svg::Node* beginClip(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix,
                         Ref<svg::Group>& wrapper);
    void endClip(Ref<svg::Group>& wrapper);
    svg::Node* nestedClip(const pugi::xml_node& node, svg::Node& target, const pugi::xml_node& clipPath,
                          const std::string& id, const Mat3& matrix, Ref<svg::Group>& wrapper);
    // Warns when the parts of a group faded by its opacity overlap.
    void warnGroupOverlap(const pugi::xml_node& node, const svg::Group& group);
    void checkMaskRegion(const pugi::xml_node& mask, const svg::Group& wrapper, const Mat3& matrix,
                         const pugi::xml_node& node);
    bool maskIsClip(const pugi::xml_node& mask, float& fade, std::string& why);
    svg::Node* beginMask(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix,
                         Ref<svg::Group>& wrapper);
    svg::Node* startClip(const pugi::xml_node& node, svg::Node& target, const pugi::xml_node& source,
                         const std::string& id, const Mat3& matrix, bool boxUnits, Ref<svg::Group>& wrapper);
    std::string clipRuleOf(const std::vector<pugi::xml_node>& chain);
    void addClipShapes(const pugi::xml_node& clipPath, const Mat3& clipMatrix, svg::Group& mask);
    void beginFade(svg::Node& target, const std::string& name, float opacity, float& saved);
    void endFade(svg::Node& target, const std::string& name, float saved);
    std::string textContent(const pugi::xml_node& node);
    bool firstCoordinate(const pugi::xml_node& node, const char* attribute, float percentOf, float fontSize,
                         float& value);
    void textPosition(const pugi::xml_node& node, const Style& style, TextLayout& layout, bool first);
    void layOutChildren(const pugi::xml_node& parent, const Style& style, bool preserve, TextLayout& layout);
    void layOutSpan(const pugi::xml_node& node, const Style& inherited, bool preserve, TextLayout& layout);
    void addTextPiece(const pugi::xml_node& node, const Style& style, const std::string& text, TextLayout& layout);
    Ref<svg::Node> textLine(const TextPiece& piece, const std::string& name, const Mat3& place,
                            Ref<vg::Paint> fill, Ref<vg::Paint> stroke);
    void addTextPieceNodes(const TextPiece& piece, const std::string& name, const Mat3& place, Vec2 origin,
                           svg::Node& target);
    bool gradientFill(const SvgPaint& paint);
    void addGradientText(const TextPiece& piece, const std::string& name, const Mat3& place, Vec2 origin,
                         svg::Node& target);
    vg::Font* textFont(const pugi::xml_node& node, const Style& style, const std::string& text);
    Ref<vg::Paint> textPaint(const pugi::xml_node& node, const SvgPaint& paint, const Style& style, float alpha);
    void addText(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix);
    void addTextPath(const pugi::xml_node& node, const pugi::xml_node& textPath, svg::Node& target,
                     const Style& style, const Mat3& matrix, vg::Font* font, Ref<vg::Paint> fill,
                     Ref<vg::Paint> stroke, const std::string& text);
    void addImage(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix);
    bool dataTypeMatches(const pugi::xml_node& node, std::string_view type, const std::vector<uint8_t>& bytes);
    bool imageBytes(const pugi::xml_node& node, std::vector<uint8_t>& bytes);

    const std::string& text_;
    const std::string& file_;
    Diagnostics& diagnostics_;
    std::unordered_map<std::string, pugi::xml_node> ids_;
    std::string onlyId_;
    bool emitting_ = true;
    bool found_ = false;
    Vec2 viewport_{1280, 720};
    // From the user space of the group being filled to the root's
    // viewport: what librsvg measures bounding boxes on.
    Mat3 ctm_;
    // The glyphs of every piece of the text being laid out, with where
    // each piece starts, when a span's gradient needs the whole text's box.
    using TextInk = std::vector<std::pair<Ref<svg::Node>, Vec2>>;
    std::shared_ptr<TextInk> textInk_;
    // The font size of the element walked: what em and ex refer to.
    float fontSize_ = 12;
    SceneAssets* assets_ = nullptr;
    int clipDepth_ = 0;
    int clipsMade_ = 0;
    size_t patternNodes_ = 0; // nodes pattern fills have copied
    // A clip path in objectBoundingBox units waits for the clipped content
    // (made into `content`) to know its box.
    struct BoxClip {
        pugi::xml_node clipPath;
        Mat3 elementMatrix;
        Ref<svg::Group> content;
        std::string id, name;
    } boxClip_;
    // The outermost clip path in user space when its mask is one straight
    // rectangle on the canvas (as editors clip to the artboard): a clip
    // path inside it whose mask lies within the rectangle is their
    // intersection, and is drawn; the rectangle's mask is made again after
    // it (`nestedClip_`, its wrapper), for what follows.
    struct OuterClip {
        bool rectangle = false;
        math::Box2 canvas;
        pugi::xml_node clipPath;
        Mat3 canvasMatrix; // the clip path's shapes to the canvas
        std::string name;
    } outerClip_;
    svg::Group* nestedClip_ = nullptr;
    // A mask drawn as a clip path with a fade, and the fade before it.
    bool maskFade_ = false;
    float maskFadeSaved_ = 1;
    SvgStyleSheet sheet_;
    std::vector<pugi::xml_node> styleElements_;
    // The <use> elements being copied (outermost first), the depth of the
    // walk and the elements copied so far.
    std::vector<const void*> activeUses_;
    int walkDepth_ = 0;
    int copied_ = 0;
    bool warnedCopies_ = false;
    // The fade of the colour transform in force (1 when none is).
    float fade_ = 1;
    // The font files fontconfig chose, by family and style.
    std::unordered_map<std::string, std::string> systemFonts_;
    // Warnings are held back while the style of a marker's ancestors is
    // read again (they were given when those elements were walked).
    int quiet_ = 0;
    bool sheetTransforms_ = false; // whether a style sheet may set the transform property
    // Markers: whether their content is being drawn (markers inside are
    // not), the instances drawn and the style each marker's content starts
    // from.
    bool inMarker_ = false;
    size_t markersDrawn_ = 0;
    bool warnedMarkers_ = false;
    bool warnedMarkerClip_ = false;
    std::unordered_map<const void*, MarkerSetup> markerSetups_;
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
        if (std::string(child.name()) == "style") styleElements_.push_back(child);
        if (!collectIds(child, depth + 1)) return false;
    }
    return true;
}

// Whether CSS text may declare the transform property: the word stands
// there other than as the end of another name (text-transform).
bool mentionsTransform(std::string_view css) {
    for (size_t at = css.find("transform"); at != std::string_view::npos; at = css.find("transform", at + 1))
        if (at == 0 || (css[at - 1] != '-' && !std::isalnum(static_cast<unsigned char>(css[at - 1])))) return true;
    return false;
}

// Every <style> element counts wherever it stands, in document order; one
// of another type than CSS is skipped.
void SvgImporter::readStyleSheets() {
    for (const pugi::xml_node& style : styleElements_) {
        const std::string type(trim(style.attribute("type").as_string("text/css")));
        if (!type.empty() && type != "text/css") {
            warn(style, "a style sheet of type \"" + type + "\" is not supported; skipped");
            continue;
        }
        for (pugi::xml_node part = style.first_child(); part; part = part.next_sibling()) {
            if (part.type() != pugi::node_pcdata && part.type() != pugi::node_cdata) continue;
            const std::string_view css = part.value();
            const ptrdiff_t start = part.offset_debug();
            sheetTransforms_ = sheetTransforms_ || mentionsTransform(css);
            sheet_.add(css, [&](size_t offset, const std::string& message) {
                const long at = start >= 0 ? long(start) + long(offset) : style.offset_debug();
                diagnostics_.warning(file_, std::to_string(lineOfOffset(text_, at)), message);
            });
        }
    }
}

std::vector<SvgStyleSheet::Declaration> SvgImporter::declarationsOf(const pugi::xml_node& node) {
    std::vector<const SvgStyleSheet::Declaration*> sheet;
    if (!sheet_.matching(node, sheet))
        warn(node, "matching the style sheet takes too long; the rest of the file is drawn without it");
    std::vector<SvgStyleSheet::Declaration> own;
    SvgStyleSheet::parseDeclarations(node.attribute("style").value(), 0, own,
                                     [&](size_t, const std::string& message) { warn(node, message); });
    // Normal declarations of the sheet, then of the style attribute, then
    // the important ones in the same order.
    std::vector<SvgStyleSheet::Declaration> all;
    for (bool important : {false, true}) {
        for (const SvgStyleSheet::Declaration* d : sheet)
            if (d->important == important) all.push_back(*d);
        for (const SvgStyleSheet::Declaration& d : own)
            if (d.important == important) all.push_back(d);
    }
    return all;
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
        if (value == "context-fill")
            target = style.contextFill;
        else if (value == "context-stroke")
            target = style.contextStroke;
        else if (!parsePaint(value, target))
            warn(node, "cannot read " + name + " \"" + std::string(value) + "\"");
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
        style.ownOpacity *= v;
    } else if (name == "stroke-width") {
        float v = 0;
        bool percent = false;
        // A negative width is read, as librsvg reads it, and draws no stroke.
        if (parseLength(value, v, percent, style.fontSize))
            style.strokeWidth = std::max(0.0f, percent ? v * diagonal() : v);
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
        // miter-clip and arcs are drawn as miter, as librsvg (cairo) draws them.
        if (value == "miter" || value == "miter-clip" || value == "arcs")
            style.joinStyle = 0;
        else if (value == "round")
            style.joinStyle = 1;
        else if (value == "bevel")
            style.joinStyle = 2;
        else
            warn(node, "unknown stroke-linejoin \"" + std::string(value) + "\"");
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
        } else if (parseLengthList(value, lengths, diagonal(), style.fontSize)) {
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
        if (parseLength(value, v, percent, style.fontSize))
            style.dashOffset = percent ? v * diagonal() : v;
        else
            warn(node, "cannot read stroke-dashoffset \"" + std::string(value) + "\"");
    } else if (name == "fill-rule") {
        if (value == "evenodd")
            style.fillRule = 0;
        else if (value == "nonzero")
            style.fillRule = 1;
        else
            warn(node, "unknown fill-rule \"" + std::string(value) + "\"");
    } else if (name == "overflow") {
        if (value == "visible" || value == "auto")
            style.overflowVisible = true, style.overflowGiven = 1;
        else if (value == "hidden" || value == "scroll")
            style.overflowVisible = false, style.overflowGiven = 2;
        else
            warn(node, "unknown overflow \"" + std::string(value) + "\"");
    } else if (name == "display") {
        // Every display value but none draws; an unknown one is left out,
        // as librsvg leaves it (the element stays displayed).
        static const std::set<std::string_view> shown = {
            "inline",       "block",          "list-item",          "run-in",          "compact",
            "marker",       "table",          "inline-table",       "table-row-group", "table-header-group",
            "table-footer-group", "table-row", "table-column-group", "table-column",    "table-cell",
            "table-caption", "inline-block",  "flex",               "inline-flex",     "grid",
            "inline-grid",  "contents"};
        if (value == "none")
            style.displayed = false;
        else if (shown.count(value))
            style.displayed = true;
        else
            warn(node, "unknown display \"" + std::string(value) + "\"");
    } else if (name == "visibility") {
        // An unknown value keeps the inherited visibility, as in librsvg.
        if (value == "visible")
            style.visible = true;
        else if (value == "hidden" || value == "collapse")
            style.visible = false;
        else
            warn(node, "unknown visibility \"" + std::string(value) + "\"");
    } else if (name == "mask" && assets_) {
        if (value == "none") {
            style.mask.clear();
        } else if (!parseUrlReference(value, style.mask)) {
            warn(node, "cannot read mask \"" + std::string(value) + "\"");
        }
    } else if (name == "clip-path" && assets_) {
        if (value == "none") {
            style.clipPath.clear();
        } else if (!parseUrlReference(value, style.clipPath)) {
            warn(node, "cannot read clip-path \"" + std::string(value) + "\"");
        }
    } else if (name == "font") {
        // The shorthand: [style] [variant] [weight] [stretch] size[/line-height] family;
        // what it leaves out goes back to normal.
        std::vector<std::string> words = splitWords(value);
        bool italic = false;
        int weight = 400;
        size_t i = 0;
        for (; i < words.size(); ++i) {
            const std::string& w = words[i];
            if (w == "italic" || w == "oblique")
                italic = true;
            else if (w == "bold" || w == "bolder" || w == "lighter" || (w.size() == 3 && w[1] == '0' && w[2] == '0'))
                weight = fontWeight(w, style.weight);
            else if (w != "normal" && w != "small-caps" && w.find("condensed") == std::string::npos &&
                     w.find("expanded") == std::string::npos)
                break;
        }
        float size = 0;
        bool percent = false;
        const std::string sizeWord = i < words.size() ? words[i].substr(0, words[i].find('/')) : "";
        if (sizeWord.empty() || !parseLength(sizeWord, size, percent, style.fontSize) || !(size > 0) || i + 1 >= words.size()) {
            warn(node, "cannot read font \"" + std::string(value) + "\"");
            return;
        }
        // A line height standing apart ("20px / 1.2") is skipped too.
        size_t family = i + 1;
        if (words[i].find('/') == std::string::npos && words[family].rfind("/", 0) == 0)
            family += words[family] == "/" ? 2 : 1;
        std::string families;
        for (size_t k = family; k < words.size(); ++k)
            families += (families.empty() ? "" : " ") + words[k];
        if (families.empty()) {
            warn(node, "cannot read font \"" + std::string(value) + "\"");
            return;
        }
        style.italic = italic;
        style.weight = weight;
        style.bold = weight >= 600;
        style.fontSize = percent ? style.fontSize * size : size;
        style.fontFamily = families;
    } else if (name == "font-family") {
        style.fontFamily = std::string(value);
    } else if (name == "font-size") {
        float v = 0;
        bool percent = false;
        // The keywords as librsvg sizes them: medium is 12pt, each step
        // 1.2 times the one below; larger and smaller step from the parent.
        static const std::unordered_map<std::string_view, int> steps = {
            {"xx-small", -3}, {"x-small", -2}, {"small", -1}, {"medium", 0},
            {"large", 1},     {"x-large", 2},  {"xx-large", 3}};
        if (const auto step = steps.find(value); step != steps.end())
            style.fontSize = 16.0f * std::pow(1.2f, float(step->second));
        else if (value == "larger")
            style.fontSize *= 1.2f;
        else if (value == "smaller")
            style.fontSize /= 1.2f;
        else if (parseLength(value, v, percent, style.fontSize) && v >= 0)
            style.fontSize = percent ? style.fontSize * v : v; // 0: text draws nothing
        else
            warn(node, "cannot read font-size \"" + std::string(value) + "\"");
    } else if (name == "text-anchor") {
        if (value == "start")
            style.textAnchor = 0;
        else if (value == "middle")
            style.textAnchor = 1;
        else if (value == "end")
            style.textAnchor = 2;
        else
            warn(node, "unknown text-anchor \"" + std::string(value) + "\"");
    } else if (name == "font-weight") {
        style.weight = fontWeight(value, style.weight);
        style.bold = style.weight >= 600;
    } else if (name == "font-style") {
        style.italic = value == "italic" || value == "oblique";
    } else if (name == "paint-order") {
        if (!parsePaintOrder(value, style.strokeFirst))
            warn(node, "cannot read paint-order \"" + std::string(value) + "\"");
    } else if (name == "marker-start" || name == "marker-mid" || name == "marker-end" || name == "marker") {
        std::string id;
        if (value != "none") {
            if (!parseUrlReference(value, id)) {
                warn(node, "cannot read " + name + " \"" + std::string(value) + "\"");
                return;
            }
        }
        if (name == "marker-start" || name == "marker") style.markerStart = id;
        if (name == "marker-mid" || name == "marker") style.markerMid = id;
        if (name == "marker-end" || name == "marker") style.markerEnd = id;
    } else if (name == "clip-path" || name == "mask" || name == "filter") {
        if (value != "none") warn(node, name + " is not supported; ignored");
    } else if (name == "transform") {
        // Read with the element's transform attribute (ownTransform).
    } else if (harmlessProperties.count(name) || name.rfind("-inkscape-", 0) == 0) {
    } else if (const auto found = defaultOnlyProperties.find(name); found != defaultOnlyProperties.end()) {
        if (std::find(found->second.begin(), found->second.end(), value) == found->second.end())
            warn(node, name + " \"" + std::string(value) + "\" is not supported; " + found->second[0] + " is used");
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
                                                     "marker",
                                                     "font-family",
                                                     "font-size",
                                                     "text-anchor",
                                                     "font-weight",
                                                     "font-style",
                                                     "overflow",
                                                     "paint-order"};
    // The font size comes first: lengths in em and ex on the same element
    // refer to it, wherever it is written.
    auto fontSizing = [](const std::string& name) { return name == "font-size" || name == "font"; };
    const std::vector<SvgStyleSheet::Declaration> declarations = declarationsOf(node);
    if (const pugi::xml_attribute a = node.attribute("font-size")) applyProperty(node, "font-size", a.value(), style);
    for (const SvgStyleSheet::Declaration& d : declarations)
        if (fontSizing(d.name)) applyProperty(node, d.name, d.value, style);
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string name = a.name();
        if (name == "marker")
            warn(node, "the marker shorthand is a style property, not an attribute; ignored");
        else if (name == "font-size")
            continue;
        else if (properties.count(name) || harmlessProperties.count(name) || defaultOnlyProperties.count(name))
            applyProperty(node, name, a.value(), style);
        else if (!plainAttributes.count(name) && name.find(':') == std::string::npos && name.rfind("data-", 0) != 0 &&
                 name.rfind("aria-", 0) != 0 && name.rfind("on", 0) != 0)
            warn(node, "unsupported attribute \"" + name + "\" on <" + node.name() + ">; ignored");
    }
    // Style sheets and the style attribute come after: they override.
    for (const SvgStyleSheet::Declaration& d : declarations)
        if (!fontSizing(d.name)) applyProperty(node, d.name, d.value, style);
}

Mat3 SvgImporter::ownTransform(const pugi::xml_node& node) {
    Mat3 m;
    std::string error;
    // An unreadable transform is left out, as librsvg leaves it.
    if (pugi::xml_attribute a = node.attribute("transform")) {
        if (!parseTransform(a.value(), m, error)) warn(node, "bad transform: " + error + "; ignored");
        return m;
    }
    // Without the attribute, the transform property of the style sheet or
    // the style attribute (the last one given) counts. (The declarations
    // are read again by readStyle, which reports what is wrong in them.)
    if (!sheetTransforms_ && !mentionsTransform(node.attribute("style").value())) return m;
    ++quiet_;
    const std::vector<SvgStyleSheet::Declaration> declarations = declarationsOf(node);
    --quiet_;
    for (auto d = declarations.rbegin(); d != declarations.rend(); ++d)
        if (d->name == "transform") {
            if (!parseCssTransform(d->value, m, error)) warn(node, "bad transform property: " + error + "; ignored");
            break;
        }
    return m;
}

// The viewBox into the viewport, by preserveAspectRatio. With only one of
// width and height the other follows the view box's proportions; with
// neither, the view box is drawn at its own size.
Mat3 SvgImporter::viewBoxMatrix(const pugi::xml_node& root, float fontSize) {
    float width = 0, height = 0;
    bool percent = false;
    const bool hasWidth =
        parseLength(root.attribute("width").value(), width, percent, fontSize) && !percent && width > 0;
    const bool hasHeight =
        parseLength(root.attribute("height").value(), height, percent, fontSize) && !percent && height > 0;
    std::vector<float> box;
    if (!root.attribute("viewBox") || !parseNumberList(root.attribute("viewBox").value(), box) || box.size() != 4 ||
        !(box[2] > 0) || !(box[3] > 0)) {
        if (root.attribute("viewBox")) warn(root, "cannot read viewBox; ignored");
        if (hasWidth && hasHeight) viewport_ = {width, height};
        return Mat3();
    }
    viewport_ = {box[2], box[3]};
    if (!hasWidth && !hasHeight) return Mat3::translation(-box[0], -box[1]);
    if (!hasWidth) width = height * box[2] / box[3];
    if (!hasHeight) height = width * box[3] / box[2];
    return viewBoxTransform(box.data(), {width, height}, aspectOf(root));
}

SvgAspect SvgImporter::aspectOf(const pugi::xml_node& node) {
    SvgAspect aspect;
    if (pugi::xml_attribute a = node.attribute("preserveAspectRatio"); a && !parseAspectRatio(a.value(), aspect))
        warn(node, "cannot read preserveAspectRatio \"" + std::string(a.value()) + "\"; xMidYMid meet is used");
    return aspect;
}

namespace {

constexpr std::string_view svgNamespace = "http://www.w3.org/2000/svg";

// Names every element by its namespace, as librsvg reads them: an element
// in the SVG namespace under another prefix ("svg:rect") takes its local
// name, and one in another namespace without a prefix gets one, so that it
// is skipped like the prefixed elements of editors. An element whose
// namespace is not declared at all counts as SVG (librsvg draws such
// files). Deeper than the nesting bound the walk stops (the import fails
// there anyway).
void nameByNamespace(pugi::xml_node node, std::vector<std::pair<std::string, std::string>>& scope, int depth) {
    if (depth > maxNesting + 1) return;
    const size_t mark = scope.size();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name == "xmlns")
            scope.emplace_back("", a.value());
        else if (name.rfind("xmlns:", 0) == 0)
            scope.emplace_back(std::string(name.substr(6)), a.value());
    }
    const std::string name = node.name();
    const size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? "" : name.substr(0, colon);
    const auto declared = std::find_if(scope.rbegin(), scope.rend(), [&](const auto& d) { return d.first == prefix; });
    const bool svg = declared == scope.rend() ? prefix.empty() : declared->second == svgNamespace;
    if (svg && colon != std::string::npos)
        node.set_name(name.substr(colon + 1).c_str());
    else if (!svg && colon == std::string::npos)
        node.set_name(("foreign:" + name).c_str());
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) nameByNamespace(child, scope, depth + 1);
    scope.resize(mark);
}

} // namespace

Ref<svg::Group> SvgImporter::run(const std::string& name, const std::string& onlyId) {
    pugi::xml_document document;
    // Character data of white space alone is kept: between text spans it
    // is a space of the line.
    constexpr unsigned parseOptions = pugi::parse_default | pugi::parse_ws_pcdata;
    const pugi::xml_parse_result result = document.load_buffer(text_.data(), text_.size(), parseOptions);
    if (!result) {
        diagnostics_.error(file_, std::to_string(lineOfOffset(text_, long(result.offset))),
                           std::string("XML error: ") + result.description());
        return nullptr;
    }
    const pugi::xml_node root = document.document_element();
    std::vector<std::pair<std::string, std::string>> scope;
    nameByNamespace(root, scope, 0);
    if (std::string(root.name()) != "svg") {
        diagnostics_.error(file_, line(root), "the root element is <" + std::string(root.name()) + ">, not <svg>");
        return nullptr;
    }
    if (!collectIds(root, 0)) return nullptr;
    readStyleSheets();
    onlyId_ = onlyId;
    emitting_ = onlyId.empty();
    const int errorsBefore = diagnostics_.errorCount();
    Ref<svg::Group> group(new svg::Group);
    group->setName(name);
    // A transform on the root applies outside its view box, as librsvg
    // applies it (its x and y are not used).
    // The root's width and height in em and ex are of its own font size.
    Style rootFont;
    ++quiet_;
    readStyle(root, rootFont);
    --quiet_;
    const Mat3 view = ownTransform(root) * viewBoxMatrix(root, rootFont.fontSize);
    if (!identity(view)) {
        group->transform().flags |= svg::NodeTransform::HasPreMatrix;
        group->transform().preMatrix = view;
    }
    Style style;
    readStyle(root, style);
    ctm_ = view;
    // The root's opacity, as a group's.
    float saved = fade_;
    const bool fades = assets_ && style.ownOpacity < 1;
    Style children = style;
    if (fades) {
        children.opacity = 1;
        beginFade(*group, name + " opacity", style.ownOpacity, saved);
    }
    visitChildren(root, group.get(), children, Mat3());
    if (emitting_ && style.ownOpacity < 1) warnGroupOverlap(root, *group);
    if (fades) endFade(*group, name + " opacity end", saved);
    if (!onlyId.empty() && !found_) diagnostics_.error(file_, "", "no element with id \"" + onlyId + "\"");
    if (diagnostics_.errorCount() != errorsBefore) return nullptr;
    return group;
}

void SvgImporter::visitChildren(const pugi::xml_node& parent, svg::Node* target, const Style& style,
                                const Mat3& folded) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) visitElement(child, target, style, folded);
}

// A <switch> draws its first child element whose conditions hold, as
// librsvg decides them: no extension is supported (requiredExtensions
// fails), every feature is (requiredFeatures holds), and systemLanguage is
// taken to match no language (as librsvg under the C locale).
pugi::xml_node SvgImporter::switchChoice(const pugi::xml_node& node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && !child.attribute("requiredExtensions") &&
            !child.attribute("systemLanguage"))
            return child;
    return {};
}

// Counts the element into the depth of the walk and, inside copies, into
// the elements copied; false (with a warning) past either bound.
bool SvgImporter::enterElement(const pugi::xml_node& node) {
    if (walkDepth_ >= maxWalkDepth) {
        warn(node, "elements with the copies of <use> are nested more than " + std::to_string(maxWalkDepth) +
                       " deep; skipped");
        return false;
    }
    if (!activeUses_.empty() && ++copied_ > maxCopiedElements) {
        if (!warnedCopies_)
            warn(node, "<use> copies more than " + std::to_string(maxCopiedElements) +
                           " elements in all; the rest is skipped");
        warnedCopies_ = true;
        return false;
    }
    return true;
}

// The element a <use> copies, or none (with a warning): a reference
// outside the file, to nothing, through a loop of uses or nested too deep.
pugi::xml_node SvgImporter::useTarget(const pugi::xml_node& use) {
    const pugi::xml_attribute plain = use.attribute("href");
    const std::string href(trim(plain ? plain.value() : use.attribute("xlink:href").value()));
    if (href.empty()) {
        warn(use, "<use> without href; skipped");
        return {};
    }
    if (href[0] != '#') {
        warn(use, "<use> of \"" + href + "\": only elements of the same file can be used; skipped");
        return {};
    }
    const auto found = ids_.find(href.substr(1));
    if (found == ids_.end()) {
        warn(use, "<use>: no element with id \"" + href.substr(1) + "\"; skipped");
        return {};
    }
    if (std::find(activeUses_.begin(), activeUses_.end(), use.internal_object()) != activeUses_.end()) {
        warn(use, "<use> of \"" + href + "\" copies itself; the inner copy is skipped");
        return {};
    }
    if (int(activeUses_.size()) >= maxUseNesting) {
        warn(use, "<use> copies are nested more than " + std::to_string(maxUseNesting) + " deep; skipped");
        return {};
    }
    return found->second;
}

// The viewport of a nested <svg> or of a <symbol> a <use> copies: its
// rectangle in the user space around it, the matrix from the content into
// it (view box and preserveAspectRatio) and the size percentages inside
// refer to. A symbol takes its size from the <use> when that has one (and
// its place from the use's x and y). False when it has no area.
bool SvgImporter::viewport(const pugi::xml_node& node, const pugi::xml_node& user, math::Box2& rect, Mat3& view,
                           Vec2& inner) {
    const bool symbol = std::string(node.name()) == "symbol";
    const float x = symbol ? 0 : number(node, "x", 0, viewport_.x);
    const float y = symbol ? 0 : number(node, "y", 0, viewport_.y);
    auto size = [&](const char* name, float percentOf) {
        if (symbol && user && user.attribute(name)) return number(user, name, percentOf, percentOf);
        return number(node, name, percentOf, percentOf);
    };
    const float w = size("width", viewport_.x), h = size("height", viewport_.y);
    if (!(w > 0 && h > 0)) return false;
    rect = math::Box2({x, y}, {x + w, y + h});
    view = Mat3::translation(x, y);
    inner = {w, h};
    std::vector<float> box;
    if (pugi::xml_attribute a = node.attribute("viewBox")) {
        const bool read = parseNumberList(a.value(), box) && box.size() == 4;
        if (read && box[2] > 0 && box[3] > 0) {
            view = view * viewBoxTransform(box.data(), {w, h}, aspectOf(node));
            inner = {box[2], box[3]};
        } else if (read && box[2] >= 0 && box[3] >= 0) {
            return false; // a view box without area draws nothing, as in librsvg
        } else {
            warn(node, "cannot read viewBox; ignored");
        }
    }
    return true;
}

namespace {

// Whether everything under `node` (its children drawn through `m`) lies
// inside `rect`; false when that is not known (text, whose glyphs come
// later).
bool drawnWithin(const svg::Node& node, const Mat3& m, const math::Box2& rect) {
    for (const svg::Node* child = node.firstChild(); child; child = child->nextSibling()) {
        const Mat3 cm = child->transform().flags & svg::NodeTransform::HasPreMatrix ? m * child->transform().preMatrix : m;
        math::Box2 b;
        if (const auto* model = dynamic_cast<const svg::Model*>(child)) {
            b = model->localBounds();
            // The stroke reaches out by half its width, miters further.
            const float miter = model->joinStyle == vg::JoinStyle::Miter ? std::max(model->miterLimit, 1.5f) : 1.5f;
            const float reach = model->strokePaint ? model->strokeWidth * 0.5f * miter : 0;
            b = math::Box2(b.min - Vec2(reach, reach), b.max + Vec2(reach, reach));
        } else if (const auto* picture = dynamic_cast<const svg::Image*>(child)) {
            b = picture->localBounds();
        } else if (dynamic_cast<const svg::Group*>(child)) {
            if (!drawnWithin(*child, cm, rect)) return false;
            continue;
        } else if (dynamic_cast<const svg::ScissorState*>(child) || dynamic_cast<const svg::ColorTransform*>(child)) {
            continue;
        } else {
            return false;
        }
        if (!child->firstChild() && b.min.x > b.max.x) continue; // nothing drawn
        for (Vec2 corner : {b.min, b.max, Vec2(b.min.x, b.max.y), Vec2(b.max.x, b.min.y)}) {
            const Vec2 p = cm.transformPoint(corner);
            constexpr float slack = 1e-3f;
            if (p.x < rect.min.x - slack || p.y < rect.min.y - slack || p.x > rect.max.x + slack ||
                p.y > rect.max.y + slack)
                return false;
        }
    }
    return true;
}

void geometryBounds(const svg::Node& node, const Mat3& m, math::Box2& box, bool strokes = false);

// Adds the box of what `node` draws (with what it holds), drawn through `m`
// and its own matrix, to `box`: a shape's box (grown by half its stroke
// width when `strokes` is set) or an image's, mapped and boxed.
void nodeBounds(const svg::Node& node, const Mat3& m, math::Box2& box, bool strokes) {
    const Mat3 cm = node.transform().flags & svg::NodeTransform::HasPreMatrix ? m * node.transform().preMatrix : m;
    math::Box2 b;
    if (const auto* model = dynamic_cast<const svg::Model*>(&node)) {
        b = model->localBounds();
        const float reach = strokes && model->strokePaint ? model->strokeWidth * 0.5f : 0;
        if (!b.isEmpty()) b = math::Box2(b.min - Vec2(reach, reach), b.max + Vec2(reach, reach));
    } else if (const auto* picture = dynamic_cast<const svg::Image*>(&node)) {
        b = picture->localBounds();
    } else {
        geometryBounds(node, cm, box, strokes);
        return;
    }
    if (b.isEmpty()) return;
    for (Vec2 corner : {b.min, b.max, Vec2(b.min.x, b.max.y), Vec2(b.max.x, b.min.y)})
        box.add(cm.transformPoint(corner));
}

// The box of everything under `node`, its children drawn through `m`.
void geometryBounds(const svg::Node& node, const Mat3& m, math::Box2& box, bool strokes) {
    for (const svg::Node* child = node.firstChild(); child; child = child->nextSibling())
        nodeBounds(*child, m, box, strokes);
}

// The nodes in the tree under `node`, itself included.
size_t nodeCount(const svg::Node& node) {
    size_t n = 1;
    for (const svg::Node* child = node.firstChild(); child; child = child->nextSibling())
        n += nodeCount(*child);
    return n;
}

// Whether `m` neither turns nor skews.
bool straight(const Mat3& m) {
    constexpr float tiny = 1e-6f;
    return std::fabs(m.m[0][1]) < tiny && std::fabs(m.m[1][0]) < tiny;
}

// The bounding box librsvg gives a shape drawn through `ctm`: the box of
// the shape's outline on the canvas, mapped back into the shape's user
// space and boxed there. Where `ctm` turns or skews, that box is larger
// than the shape's own (cairo measures extents so), and bounding-box
// gradients spread over it.
math::Box2 librsvgBounds(svg::Model& model, const Mat3& ctm) {
    const math::Box2 own = model.localBounds();
    if (straight(ctm) || !model.path || own.isEmpty()) return own;
    const Mat3 back = ctm.inverse(1e-20f);
    if (back == Mat3::zero()) return own;
    model.path->flatten();
    math::Box2 canvas;
    for (const vg::FlattenedPoint& p : model.path->points())
        canvas.add(ctm.transformPoint(p.position));
    if (canvas.isEmpty()) return own;
    math::Box2 box;
    for (Vec2 corner : {canvas.min, canvas.max, Vec2(canvas.min.x, canvas.max.y), Vec2(canvas.max.x, canvas.min.y)})
        box.add(back.transformPoint(corner));
    return box;
}

// Adds the points of the outlines under `node` (its children drawn through
// `m`), flattened, and the corners of its images to `box`.
void canvasBounds(const svg::Node& node, const Mat3& m, math::Box2& box) {
    for (svg::Node* child = const_cast<svg::Node*>(node.firstChild()); child; child = child->nextSibling()) {
        const Mat3 cm =
            child->transform().flags & svg::NodeTransform::HasPreMatrix ? m * child->transform().preMatrix : m;
        if (auto* model = dynamic_cast<svg::Model*>(child)) {
            if (!model->path) continue;
            model->path->flatten();
            for (const vg::FlattenedPoint& p : model->path->points())
                box.add(cm.transformPoint(p.position));
        } else if (const auto* picture = dynamic_cast<const svg::Image*>(child)) {
            const math::Box2 b = picture->localBounds();
            if (b.isEmpty()) continue;
            for (Vec2 corner : {b.min, b.max, Vec2(b.min.x, b.max.y), Vec2(b.max.x, b.min.y)})
                box.add(cm.transformPoint(corner));
        } else {
            canvasBounds(*child, cm, box);
        }
    }
}

// Whether the outlines under `node` (drawn through `m`) are one rectangle
// with sides along the canvas axes, and which (`box`).
bool straightRectangle(const svg::Node& node, const Mat3& m, math::Box2& box) {
    const svg::Node* only = node.firstChild();
    if (!only || only->nextSibling()) return false;
    auto* model = dynamic_cast<svg::Model*>(const_cast<svg::Node*>(only));
    if (!model || !model->path) return false;
    const Mat3 cm = model->transform().flags & svg::NodeTransform::HasPreMatrix ? m * model->transform().preMatrix : m;
    box = math::Box2();
    canvasBounds(node, m, box);
    if (!box.hasArea()) return false;
    const float slack = 1e-4f * std::max(box.size().x, box.size().y);
    auto near = [&](float a, float b) { return std::fabs(a - b) <= slack; };
    model->path->flatten();
    for (const vg::FlattenedPoint& p : model->path->points()) {
        const Vec2 q = cm.transformPoint(p.position);
        if (!(near(q.x, box.min.x) || near(q.x, box.max.x)) || !(near(q.y, box.min.y) || near(q.y, box.max.y)))
            return false;
    }
    return true;
}

// Whether two of the things drawn directly under `group` (with what they
// hold) overlap, by their boxes; the first 256 are compared.
// Whether a shape under `node` paints both a fill and a stroke (its stroke
// then overlaps its fill); the first 256 nodes are looked at.
bool fillsAndStrokes(const svg::Node& node, int& budget) {
    if (--budget < 0) return false;
    if (const auto* model = dynamic_cast<const svg::Model*>(&node))
        if (model->fillPaint && model->strokePaint && model->strokeWidth > 0) return true;
    for (const svg::Node* child = node.firstChild(); child; child = child->nextSibling())
        if (fillsAndStrokes(*child, budget)) return true;
    return false;
}

bool partsOverlap(const svg::Node& group) {
    int budget = 256;
    if (fillsAndStrokes(group, budget)) return true;
    std::vector<math::Box2> boxes;
    for (const svg::Node* child = group.firstChild(); child && boxes.size() < 256; child = child->nextSibling()) {
        math::Box2 b;
        nodeBounds(*child, Mat3(), b, true);
        if (!b.hasArea()) continue;
        for (const math::Box2& other : boxes)
            if (b.min.x < other.max.x && other.min.x < b.max.x && b.min.y < other.max.y && other.min.y < b.max.y)
                return true;
        boxes.push_back(b);
    }
    return false;
}

} // namespace

// A nested <svg> clips its content to its viewport unless overflow is
// visible. The clip is the stencil mask clip paths use; there is one mask,
// so where another clip is in force (around or inside) the content is drawn
// unclipped, with a warning. Content that stays inside needs no clip.
void SvgImporter::placeViewport(const pugi::xml_node& node, svg::Node& target, Ref<svg::Group> content,
                                const math::Box2& rect, const Mat3& matrix, const Mat3& view, bool clipped,
                                int clipsBefore, const char* what) {
    if (!clipped || drawnWithin(*content, view, rect)) {
        target.appendChild(content);
        return;
    }
    if (clipDepth_ > 0 || clipsMade_ != clipsBefore) {
        warn(node, std::string("the viewport of ") + what +
                       " cannot clip inside or around a clip path; drawn unclipped");
        target.appendChild(content);
        return;
    }
    PathData data;
    data.commands = {vg::Path::MoveTo, vg::Path::HLineTo, vg::Path::VLineTo, vg::Path::HLineTo, vg::Path::ClosePath};
    data.coordinates = {rect.min.x, rect.min.y, rect.max.x, rect.max.y, rect.min.x};
    Ref<vg::Path> path(new vg::Path);
    path->setData(data.commands, data.coordinates);
    Ref<svg::Model> shape(new svg::Model);
    shape->setName(content->name() + " viewport");
    shape->setPath(path);
    shape->strokeWidth = 0;
    shape->fillPaint = Ref<vg::Paint>(new vg::Paint);
    shape->fillPaint->setPaintType(0);
    shape->fillPaint->setColor({0, 0, 0, 1});
    if (!identity(matrix)) {
        shape->transform().flags |= svg::NodeTransform::HasPreMatrix;
        shape->transform().preMatrix = matrix;
    }
    Ref<svg::Group> mask(new svg::Group);
    mask->setName(content->name() + " viewport mask");
    mask->appendChild(shape);
    Ref<svg::Group> wrapper(new svg::Group);
    wrapper->setName(content->name() + " viewport clip");
    fillMaskedGroup(*wrapper, content->name() + " viewport", mask);
    wrapper->appendChild(content);
    wrapper->appendChild(scissorNode(wrapper->name() + " off", svg::ScissorState::Disable));
    target.appendChild(wrapper);
}

// Whether a nested <svg> or a copied <symbol> clips to its viewport. A
// nested <svg> does unless its overflow is visible or auto. librsvg turns
// this round for a symbol: one drawn through a <use> clips when its own
// overflow is visible or auto, and, with none of its own, when the use's
// is hidden or scroll; otherwise it does not.
bool clipsViewport(const std::string& tag, const Style& style, const Style& use) {
    if (tag == "svg") return !style.overflowVisible;
    return style.overflowGiven == 1 || (style.overflowGiven == 0 && use.overflowGiven == 2);
}

void SvgImporter::visitElement(const pugi::xml_node& node, svg::Node* target, const Style& inherited,
                               const Mat3& folded, const pugi::xml_node& user) {
    const std::string tag = node.name();
    const bool copiedSymbol = tag == "symbol" && user;
    if ((silentElements.count(tag) && !copiedSymbol) || tag.find(':') != std::string::npos) return;
    static const std::set<std::string> shapes = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
    const bool container =
        tag == "g" || tag == "svg" || tag == "a" || tag == "use" || tag == "switch" || copiedSymbol;
    // Text and images need the scene's fonts and images.
    const bool asset = assets_ && (tag == "text" || tag == "image");
    if (!container && !shapes.count(tag) && !asset) {
        // One warning for the element; its attributes are not looked at.
        warn(node, "element <" + tag + "> is not supported; skipped");
        if (!emitting_ && onlyId_ == node.attribute("id").value()) found_ = true;
        return;
    }
    if (!enterElement(node)) return;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(walkDepth_);
    Style style = inherited;
    style.ownOpacity = 1;
    style.clipPath.clear();
    style.mask.clear();
    style.overflowVisible = false;
    style.overflowGiven = 0;
    readStyle(node, style);
    // librsvg draws a symbol through a <use> whatever its own display says
    // (editors write display="none" on symbols to keep them out of view).
    if (!style.displayed && !copiedSymbol) return;
    style.displayed = true;
    struct FontSize {
        float& current;
        float saved;
        FontSize(float& c, float size) : current(c), saved(c) { c = size; }
        ~FontSize() { current = saved; }
    } fontSize(fontSize_, style.fontSize);
    const bool isTarget = !emitting_ && onlyId_ == node.attribute("id").value();
    if (isTarget) {
        emitting_ = found_ = true;
    }
    // Ancestors above the imported element only contribute their matrices.
    Mat3 matrix = emitting_ ? (isTarget ? folded : Mat3()) * ownTransform(node) : folded * ownTransform(node);
    // What a container holds and where: a use places its copy at x, y; a
    // viewport maps its view box into its rectangle.
    pugi::xml_node used;
    math::Box2 viewportRect;
    Mat3 view;
    Vec2 inner = viewport_;
    const bool isViewport = tag == "svg" || copiedSymbol;
    bool drawn = true;
    if (tag == "use") {
        // The copy is drawn only where it is imported.
        used = emitting_ ? useTarget(node) : pugi::xml_node();
        drawn = bool(used);
        if (drawn) view = Mat3::translation(number(node, "x", 0, viewport_.x), number(node, "y", 0, viewport_.y));
    } else if (isViewport) {
        drawn = viewport(node, user, viewportRect, view, inner);
    }
    if (!drawn) {
        if (isTarget) emitting_ = false;
        return;
    }
    Ref<svg::Group> clip;
    // A use's x and y move its clip and mask too, as librsvg moves them.
    const Mat3 clipSpace = tag == "use" ? matrix * view : matrix;
    if (emitting_ && !style.clipPath.empty()) {
        if (!style.mask.empty()) warn(node, "a mask on a clipped element is not supported; ignored");
        target = beginClip(node, *target, style, clipSpace, clip);
    } else if (emitting_ && !style.mask.empty()) {
        target = beginMask(node, *target, style, clipSpace, clip);
    }
    if (container) {
        if (!emitting_) {
            visitChildren(node, target, style, matrix);
        } else {
            Ref<svg::Group> group(new svg::Group);
            const char* id = node.attribute("id").value();
            group->setName(*id ? id : tag);
            const Mat3 placed = matrix * view;
            if (!identity(placed)) {
                group->transform().flags |= svg::NodeTransform::HasPreMatrix;
                group->transform().preMatrix = placed;
            }
            if (!isViewport) target->appendChild(group);
            // Group opacity becomes a colour transform around the children
            // (with scene assets): the same picture as folding it into
            // them, and one a controller can animate.
            float saved = fade_;
            const bool fades = assets_ && style.ownOpacity < 1;
            Style children = style;
            if (fades) {
                children.opacity = inherited.opacity;
                beginFade(*group, group->name() + " opacity", style.ownOpacity, saved);
            }
            const int clipsBefore = clipsMade_;
            const Vec2 outer = viewport_;
            viewport_ = inner;
            const Mat3 outerCtm = ctm_;
            ctm_ = ctm_ * placed;
            if (used) {
                children.contextFill = style.fill;
                children.contextStroke = style.stroke;
                activeUses_.push_back(node.internal_object());
                visitElement(used, group.get(), children, Mat3(), node);
                activeUses_.pop_back();
            } else if (tag == "switch") {
                if (const pugi::xml_node chosen = switchChoice(node))
                    visitElement(chosen, group.get(), children, Mat3());
            } else {
                visitChildren(node, group.get(), children, Mat3());
            }
            viewport_ = outer;
            ctm_ = outerCtm;
            if (style.ownOpacity < 1) warnGroupOverlap(node, *group);
            if (fades) endFade(*group, group->name() + " opacity end", saved);
            if (isViewport)
                placeViewport(node, *target, group, viewportRect, matrix, view, clipsViewport(tag, style, inherited),
                              clipsBefore, "a nested <svg>");
        }
    } else if (emitting_) {
        if (tag == "text")
            addText(node, *target, style, matrix);
        else if (tag == "image")
            addImage(node, *target, style, matrix);
        else
            addShape(node, *target, style, matrix);
    }
    if (clip) endClip(clip);
    if (isTarget) emitting_ = false;
}

void SvgImporter::warnGroupOverlap(const pugi::xml_node& node, const svg::Group& group) {
    if (!partsOverlap(group)) return;
    warn(node, "opacity on a group whose parts overlap fades each part: where they overlap the picture is more "
               "opaque than librsvg's, which fades the group as one layer");
}

float SvgImporter::number(const pugi::xml_node& node, const char* attribute, float fallback, float percentOf) {
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a) return fallback;
    float value = 0;
    bool percent = false;
    if (!parseLength(a.value(), value, percent, fontSize_)) {
        // librsvg draws with the attribute's initial value.
        warn(node, std::string("cannot read ") + attribute + " \"" + a.value() + "\"; the default is used");
        return fallback;
    }
    return percent ? value * percentOf : value;
}

// A corner or ellipse radius: -1 for auto, which takes the other radius, as
// librsvg reads a missing, "auto" or negative value (the last silently too).
float SvgImporter::radius(const pugi::xml_node& node, const char* attribute, float percentOf) {
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a || trim(a.value()) == "auto") return -1;
    const float value = number(node, attribute, -1, percentOf);
    return value < 0 ? -1 : value;
}

// The separators librsvg reads between the points of a polyline or
// polygon: white space, or a comma right after the point's y (white space
// may follow); white space before that comma, or a comma at the end, makes
// the list unreadable. (Between a point's x and y any separator is read.)
bool pairSeparatorsRead(std::string_view text) {
    size_t at = 0;
    for (size_t count = 1;; ++count) {
        float v = 0;
        if (!readNumber(text, at, v)) return true; // the list was read whole before
        const size_t end = at;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at < text.size() && text[at] == ',') {
            if (count % 2 == 0 && at != end) return false;
            ++at;
            size_t next = at;
            float probe = 0;
            if (!readNumber(text, next, probe)) return false; // a comma at the end
        }
    }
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
        // As librsvg does, the path is drawn up to the fault.
        if (!parsePathData(node.attribute("d").value(), data, error, true))
            warn(node, "malformed path data at character " + std::to_string(error.offset) + ": " + error.text +
                           "; the path ends before it");
    } else if (tag == "rect") {
        const float x = number(node, "x", 0, w), y = number(node, "y", 0, h);
        const float rw = number(node, "width", 0, w), rh = number(node, "height", 0, h);
        if (rw <= 0 || rh <= 0) return false;
        float rx = radius(node, "rx", w), ry = radius(node, "ry", h);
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
        else {
            rx = radius(node, "rx", w), ry = radius(node, "ry", h);
            if (rx < 0) rx = ry;
            if (ry < 0) ry = rx;
        }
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
        // librsvg draws nothing of a list it cannot read whole.
        if (!parseNumberList(node.attribute("points").value(), points) ||
            !pairSeparatorsRead(node.attribute("points").value())) {
            warn(node, "cannot read the points of <" + tag + ">; skipped");
            return false;
        }
        if (points.size() % 2) {
            warn(node, "odd number of coordinates in points; skipped");
            return false;
        }
        for (size_t i = 0; i + 1 < points.size(); i += 2)
            add(i == 0 ? vg::Path::MoveTo : vg::Path::LineTo, {points[i], points[i + 1]});
        if (tag == "polygon" && !points.empty()) add(vg::Path::ClosePath, {});
    }
    return !data.commands.empty();
}

namespace {

// Subpaths that never leave their first point (M x y Z, M x y l 0 0) are
// dots; librsvg (cairo) draws them with round caps only, as it knows no
// direction to turn a square cap to. Each such subpath becomes a bare move
// to its point, which draws nothing and leaves the current point as it was.
void dropSquareDots(PathData& data) {
    PathData out;
    size_t at = 0, begin = 0, beginAt = 0;
    Vec2 current, start;
    bool moved = false, degenerate = true;
    auto flush = [&](size_t end, size_t endAt) {
        if (!moved) return;
        if (degenerate) {
            out.commands.push_back(vg::Path::MoveTo);
            out.coordinates.insert(out.coordinates.end(), {start.x, start.y});
        } else {
            out.commands.insert(out.commands.end(), data.commands.begin() + ptrdiff_t(begin),
                                data.commands.begin() + ptrdiff_t(end));
            out.coordinates.insert(out.coordinates.end(), data.coordinates.begin() + ptrdiff_t(beginAt),
                                   data.coordinates.begin() + ptrdiff_t(endAt));
        }
    };
    for (size_t i = 0; i < data.commands.size(); ++i) {
        const uint8_t command = data.commands[i], type = command & vg::Path::segmentMask;
        const int count = vg::Path::coordinateCount(command);
        if (at + size_t(count) > data.coordinates.size()) return; // not path data: left as it is
        const float* v = data.coordinates.data() + at;
        const Vec2 base = command & vg::Path::Relative ? current : Vec2();
        if (type == vg::Path::MoveTo) {
            flush(i, at);
            begin = i, beginAt = at;
            moved = true, degenerate = true;
            current = start = base + Vec2(v[0], v[1]);
        } else if (type == vg::Path::ClosePath) {
            current = start;
        } else {
            std::vector<Vec2> points;
            if (type == vg::Path::HLineTo)
                points.push_back({base.x + v[0], current.y});
            else if (type == vg::Path::VLineTo)
                points.push_back({current.x, base.y + v[0]});
            else if (type >= vg::Path::SCCWArcTo)
                points.push_back(base + Vec2(v[3], v[4]));
            else
                for (int k = 0; k + 1 < count; k += 2)
                    points.push_back(base + Vec2(v[k], v[k + 1]));
            for (Vec2 p : points)
                degenerate = degenerate && p == start;
            current = points.back();
        }
        at += size_t(count);
    }
    flush(data.commands.size(), at);
    if (moved) data = std::move(out);
}

} // namespace

void SvgImporter::addShape(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix) {
    PathData data;
    if (!shapeData(node, data)) return;
    if (style.capStyle == 2) {
        PathData stroked = data;
        dropSquareDots(stroked);
        if (stroked.commands.size() != data.commands.size()) {
            // Markers still stand on the vertices of the data as written.
            PathData markers = std::move(data);
            data = std::move(stroked);
            addShapeModels(node, data, target, style, matrix);
            addMarkers(node, markers, target, style, matrix);
            return;
        }
    }
    addShapeModels(node, data, target, style, matrix);
    addMarkers(node, data, target, style, matrix);
}

void SvgImporter::addShapeModels(const pugi::xml_node& node, const PathData& data, svg::Node& target,
                                 const Style& style, const Mat3& matrix) {
    const char* id = node.attribute("id").value();
    const std::string name = *id ? id : node.name();
    // paint-order with the stroke first: a model drawing only the stroke
    // goes below one drawing only the fill (a model paints its fill first).
    const bool filled = style.fill.kind != SvgPaint::Kind::None && std::string(node.name()) != "line";
    const bool stroked = style.stroke.kind != SvgPaint::Kind::None && style.strokeWidth > 0;
    if (style.ownOpacity < 1 && filled && stroked)
        warn(node, "opacity on a shape with both fill and stroke fades each: where the stroke covers the fill the "
                   "picture differs from librsvg's, which fades the shape as one layer");
    if (const pugi::xml_node pattern = filled ? patternOf(style.fill) : pugi::xml_node()) {
        // The fill is copies of the pattern's tile clipped to the shape; the
        // stroke a model of its own, above or below by paint-order.
        if (style.strokeFirst && stroked)
            target.appendChild(shapeModel(node, data, style, matrix, name + " stroke", false, true));
        if (!addPatternFill(node, pattern, data, style, matrix, name, target)) {
            Style fallback = style;
            fallback.fill = style.fill.fallbackOf();
            target.appendChild(shapeModel(node, data, fallback, matrix, name, true, false));
        }
        if (!style.strokeFirst && stroked)
            target.appendChild(shapeModel(node, data, style, matrix, name + " stroke", false, true));
        return;
    }
    if (style.strokeFirst && filled && stroked) {
        target.appendChild(shapeModel(node, data, style, matrix, name + " stroke", false, true));
        target.appendChild(shapeModel(node, data, style, matrix, name, true, false));
    } else {
        target.appendChild(shapeModel(node, data, style, matrix, name, true, true));
    }
}

pugi::xml_node SvgImporter::patternOf(const SvgPaint& paint) {
    if (paint.kind != SvgPaint::Kind::Url || !assets_) return {};
    const auto found = ids_.find(paint.url);
    return found != ids_.end() && std::string(found->second.name()) == "pattern" ? found->second : pugi::xml_node();
}

// An attribute of a pattern or of the patterns it refers to through href
// (at most 32 steps, never in a loop); `content` asks instead for the
// first pattern along the chain with child elements.
pugi::xml_node SvgImporter::patternSource(const pugi::xml_node& pattern, const char* attribute) {
    pugi::xml_node current = pattern;
    std::set<const void*> seen;
    for (int step = 0; current && step < 32 && seen.insert(current.internal_object()).second; ++step) {
        if (attribute ? bool(current.attribute(attribute)) : bool(current.find_child([](const pugi::xml_node& n) {
                return n.type() == pugi::node_element;
            })))
            return current;
        std::string ref = current.attribute("href").value();
        if (ref.empty()) ref = current.attribute("xlink:href").value();
        if (ref.size() < 2 || ref[0] != '#') break;
        const auto found = ids_.find(ref.substr(1));
        if (found == ids_.end() || std::string(found->second.name()) != "pattern") break;
        current = found->second;
    }
    return {};
}

// A pattern fill: the shape (filled black) makes the stencil mask, then
// the pattern's tile is drawn once per place the tiles cover the shape's
// box, through the pattern's transform. False (with a warning) where that
// cannot be drawn: inside another clip, a tile of no area, too many tiles,
// or a fill that would need fading without scene assets.
bool SvgImporter::addPatternFill(const pugi::xml_node& node, const pugi::xml_node& pattern, const PathData& data,
                                 const Style& style, const Mat3& matrix, const std::string& name,
                                 svg::Node& target) {
    const std::string id = pattern.attribute("id").value();
    auto refuse = [&](const std::string& why) {
        warn(node, "the pattern \"#" + id + "\" cannot be drawn here (" + why + "); its fallback is used");
        return false;
    };
    if (clipDepth_ > 0) return refuse("inside a clip path or another pattern");
    // The shape's box, as librsvg measures it.
    Style maskStyle;
    maskStyle.fill = blackPaint();
    maskStyle.stroke = SvgPaint();
    maskStyle.fillRule = style.fillRule;
    maskStyle.strokeWidth = 0;
    Ref<svg::Model> shape = shapeModel(node, data, maskStyle, matrix, name + " pattern shape", true, false);
    const math::Box2 box = librsvgBounds(*shape, ctm_ * matrix);
    auto attribute = [&](const char* a) { return patternSource(pattern, a).attribute(a); };
    auto units = [&](const char* a, const char* fallback) {
        const pugi::xml_attribute u = attribute(a);
        return std::string(trim(u ? u.value() : fallback)) == "objectBoundingBox";
    };
    const bool boxUnits = units("patternUnits", "objectBoundingBox");
    const bool contentBox = units("patternContentUnits", "userSpaceOnUse");
    if ((boxUnits || contentBox) && !box.hasArea()) return refuse("the shape has no area");
    auto length = [&](const char* a, float percentOf) {
        const pugi::xml_attribute at = attribute(a);
        if (!at) return 0.0f;
        float v = 0;
        bool percent = false;
        if (!parseLength(at.value(), v, percent, fontSize_)) return 0.0f;
        return boxUnits ? v : (percent ? v * percentOf : v);
    };
    const Vec2 size = box.max - box.min;
    float x = length("x", viewport_.x), y = length("y", viewport_.y);
    float w = length("width", viewport_.x), h = length("height", viewport_.y);
    if (boxUnits) {
        x = box.min.x + x * size.x, y = box.min.y + y * size.y;
        w *= size.x, h *= size.y;
    }
    if (!(w > 0 && h > 0)) return refuse("its tile has no area");
    Mat3 patternTransform;
    if (const pugi::xml_attribute a = attribute("patternTransform")) {
        std::string error;
        if (!parseTransform(a.value(), patternTransform, error)) warn(pattern, "bad patternTransform: " + error);
    }
    // The content's matrix inside the tile at the origin.
    Mat3 content;
    std::vector<float> viewBox;
    const pugi::xml_attribute vb = attribute("viewBox");
    if (vb && parseNumberList(vb.value(), viewBox) && viewBox.size() == 4 && viewBox[2] > 0 && viewBox[3] > 0) {
        const pugi::xml_node holder = patternSource(pattern, "viewBox");
        content = viewBoxTransform(viewBox.data(), {w, h}, aspectOf(holder));
        // librsvg scales the view box's move (its alignment and its origin)
        // by the view box's scale once more: the content lands where the
        // move, times the scale, puts it. Where that is outside the tile,
        // librsvg draws nothing of it, and neither does this.
        content.m[0][2] *= content.m[0][0];
        content.m[1][2] *= content.m[1][1];
    } else if (contentBox) {
        content = Mat3::scaling(size.x, size.y);
    }
    // The tiles that cover the shape's box, in the pattern's space.
    const Mat3 back = patternTransform.inverse(1e-20f);
    if (back == Mat3::zero()) return refuse("its transform has no inverse");
    math::Box2 covered;
    for (Vec2 corner : {box.min, box.max, Vec2(box.min.x, box.max.y), Vec2(box.max.x, box.min.y)})
        covered.add(back.transformPoint(corner));
    const double i0 = std::floor((double(covered.min.x) - x) / w), i1 = std::ceil((double(covered.max.x) - x) / w);
    const double j0 = std::floor((double(covered.min.y) - y) / h), j1 = std::ceil((double(covered.max.y) - y) / h);
    if (!((i1 - i0) * (j1 - j0) <= double(maxPatternTiles)))
        return refuse("more than " + std::to_string(maxPatternTiles) + " tiles");
    const float alpha = style.fillOpacity * style.opacity;
    if (alpha < 1 && !assets_) return refuse("its opacity needs scene assets");
    // The tile's content, once, in the style the pattern's ancestors give.
    const pugi::xml_node source = patternSource(pattern, nullptr);
    if (!source) return true; // a pattern without content paints nothing
    Style inherited;
    {
        std::vector<pugi::xml_node> chain;
        for (pugi::xml_node n = pattern; n && n.type() == pugi::node_element; n = n.parent())
            chain.push_back(n);
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            inherited.ownOpacity = 1;
            inherited.clipPath.clear();
            inherited.mask.clear();
            ++quiet_;
            readStyle(*at, inherited);
            --quiet_;
        }
        inherited.displayed = true;
        inherited.opacity = 1;
    }
    Ref<svg::Group> tile(new svg::Group);
    tile->setName(id + " tile");
    const Vec2 outerViewport = viewport_;
    const Mat3 outerCtm = ctm_;
    viewport_ = viewBox.size() == 4 ? Vec2(viewBox[2], viewBox[3]) : Vec2(w, h);
    ctm_ = ctm_ * matrix * patternTransform * Mat3::translation(x, y) * content;
    ++clipDepth_; // clip paths inside the tile cannot be drawn
    activeUses_.push_back(pattern.internal_object());
    visitChildren(source, tile.get(), inherited, Mat3());
    activeUses_.pop_back();
    --clipDepth_;
    ctm_ = outerCtm;
    viewport_ = outerViewport;
    const size_t tileNodes = nodeCount(*tile);
    const size_t tileCount = size_t(i1 - i0) * size_t(j1 - j0);
    if (tileNodes * tileCount > maxPatternNodes - std::min(patternNodes_, maxPatternNodes))
        return refuse("its copies would pass " + std::to_string(maxPatternNodes) + " nodes in the file");
    patternNodes_ += tileNodes * tileCount;
    // The tile clips its content; with the one stencil mask in use for the
    // shape, content reaching out of the tile cannot be clipped. Content
    // wholly outside it shows nothing.
    math::Box2 drawn;
    geometryBounds(*tile, content, drawn, true);
    if (!drawn.isEmpty() && (drawn.min.x >= w || drawn.min.y >= h || drawn.max.x <= 0 || drawn.max.y <= 0))
        return true;
    if (!drawnWithin(*tile, content, math::Box2({0, 0}, {w, h})))
        warn(pattern, "the content of the pattern reaches outside its tile; drawn there unclipped");
    // The shape makes the mask; the tiles draw through it.
    Ref<svg::Group> wrapper(new svg::Group);
    wrapper->setName(name + " pattern");
    Ref<svg::Group> mask(new svg::Group);
    mask->setName(name + " pattern mask");
    mask->appendChild(shape);
    fillMaskedGroup(*wrapper, name + " pattern", mask);
    ++clipsMade_;
    Ref<svg::Group> tiles(new svg::Group);
    tiles->setName(id + " tiles");
    const Mat3 placed = matrix * patternTransform;
    if (!identity(placed)) {
        tiles->transform().flags |= svg::NodeTransform::HasPreMatrix;
        tiles->transform().preMatrix = placed;
    }
    float saved = fade_;
    if (alpha < 1) beginFade(*tiles, name + " pattern opacity", alpha, saved);
    for (double j = j0; j < j1; ++j)
        for (double i = i0; i < i1; ++i) {
            Ref<svg::Node> copy = tile->clone();
            copy->transform().flags |= svg::NodeTransform::HasPreMatrix;
            copy->transform().preMatrix = Mat3::translation(float(x + i * w), float(y + j * h)) * content;
            tiles->appendChild(copy);
        }
    if (alpha < 1) endFade(*tiles, name + " pattern opacity end", saved);
    if (!style.visible) tiles->setFlag(svg::Node::Visible, false);
    wrapper->appendChild(tiles);
    wrapper->appendChild(scissorNode(wrapper->name() + " off", svg::ScissorState::Disable));
    target.appendChild(wrapper);
    return true;
}


// ---- Markers ----

pugi::xml_node SvgImporter::markerElement(const pugi::xml_node& node, const std::string& id) {
    if (id.empty()) return {};
    const auto found = ids_.find(id);
    if (found == ids_.end() || std::string(found->second.name()) != "marker") {
        warn(node, "\"#" + id + "\" is not a <marker>; ignored");
        return {};
    }
    return found->second;
}

// The marker's content inherits from the marker's ancestors, not from the
// shape it is drawn on.
const SvgImporter::MarkerSetup& SvgImporter::markerSetup(const pugi::xml_node& marker) {
    if (const auto found = markerSetups_.find(marker.internal_object()); found != markerSetups_.end())
        return found->second;
    MarkerSetup setup;
    std::vector<pugi::xml_node> chain;
    for (pugi::xml_node n = marker; n && n.type() == pugi::node_element; n = n.parent())
        chain.push_back(n);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        setup.style.ownOpacity = 1;
        setup.style.clipPath.clear();
        setup.style.mask.clear();
        setup.style.overflowVisible = false;
        const bool ancestor = *at != marker;
        quiet_ += ancestor;
        readStyle(*at, setup.style);
        quiet_ -= ancestor;
    }
    setup.style.displayed = true;
    setup.width = number(marker, "markerWidth", 3, viewport_.x);
    setup.height = number(marker, "markerHeight", 3, viewport_.y);
    if (pugi::xml_attribute a = marker.attribute("orient"); a && !parseMarkerOrient(a.value(), setup.orient))
        warn(marker, "cannot read orient \"" + std::string(a.value()) + "\"; 0 is used");
    const std::string units(trim(marker.attribute("markerUnits").as_string("strokeWidth")));
    setup.userSpace = units == "userSpaceOnUse";
    if (!setup.userSpace && units != "strokeWidth")
        warn(marker, "unknown markerUnits \"" + units + "\"; strokeWidth is used");
    setup.inner = {setup.width, setup.height};
    std::vector<float> box;
    if (pugi::xml_attribute a = marker.attribute("viewBox")) {
        if (parseNumberList(a.value(), box) && box.size() == 4 && box[2] > 0 && box[3] > 0) {
            setup.hasViewBox = true;
            std::copy(box.begin(), box.end(), setup.box);
            setup.inner = {box[2], box[3]};
            if (setup.width > 0 && setup.height > 0) {
                const Mat3 m = viewBoxTransform(setup.box, {setup.width, setup.height}, aspectOf(marker));
                setup.scale = {m.m[0][0], m.m[1][1]};
            }
        } else {
            warn(marker, "cannot read viewBox; ignored");
        }
    }
    setup.ref = {number(marker, "refX", 0, setup.inner.x), number(marker, "refY", 0, setup.inner.y)};
    return markerSetups_.emplace(marker.internal_object(), setup).first->second;
}

void SvgImporter::addMarkers(const pugi::xml_node& node, const PathData& data, svg::Node& target,
                             const Style& style, const Mat3& matrix) {
    static const std::set<std::string> marked = {"path", "line", "polyline", "polygon"};
    if (inMarker_ || !marked.count(node.name())) return; // markers inside markers are not drawn
    if (style.markerStart.empty() && style.markerMid.empty() && style.markerEnd.empty()) return;
    const pugi::xml_node start = markerElement(node, style.markerStart);
    const pugi::xml_node mid = markerElement(node, style.markerMid);
    const pugi::xml_node end = markerElement(node, style.markerEnd);
    if (!start && !mid && !end) return;
    // At most one vertex per command and one more: bounded by the path.
    std::vector<MarkerVertex> vertices;
    markerVertices(data, data.commands.size() + 1, vertices);
    for (const MarkerVertex& vertex : vertices) {
        const pugi::xml_node marker =
            vertex.kind == MarkerVertex::Kind::Start ? start : (vertex.kind == MarkerVertex::Kind::Mid ? mid : end);
        if (!marker) continue;
        if (markersDrawn_ >= maxMarkerInstances) {
            if (!warnedMarkers_)
                warn(node, "more than " + std::to_string(maxMarkerInstances) + " markers; the rest are not drawn");
            warnedMarkers_ = true;
            return;
        }
        ++markersDrawn_;
        placeMarker(marker, vertex, target, style, matrix);
    }
}

// One marker instance: a group holding a copy of the marker's content,
// placed at the vertex, turned, scaled by the stroke width and the view
// box (librsvg applies the view box's scale but not its alignment) and
// moved so that the reference point lies on the vertex; clipped to the
// marker's viewport unless its overflow is visible.
void SvgImporter::placeMarker(const pugi::xml_node& marker, const MarkerVertex& vertex, svg::Node& target,
                              const Style& shapeStyle, const Mat3& matrix) {
    const MarkerSetup& setup = markerSetup(marker);
    if (!(setup.width > 0 && setup.height > 0)) return;
    Mat3 place = Mat3::translation(vertex.at.x, vertex.at.y) *
                 Mat3::rotation(float(markerRotation(setup.orient, vertex)));
    if (!setup.userSpace) place = place * Mat3::scaling(shapeStyle.strokeWidth, shapeStyle.strokeWidth);
    if (setup.hasViewBox) place = place * Mat3::scaling(setup.scale.x, setup.scale.y);
    place = place * Mat3::translation(-setup.ref.x, -setup.ref.y);
    const Mat3 placed = matrix * place;
    const char* id = marker.attribute("id").value();
    Ref<svg::Group> group(new svg::Group);
    group->setName(std::string(*id ? id : "marker") + " marker");
    if (!identity(placed)) {
        group->transform().flags |= svg::NodeTransform::HasPreMatrix;
        group->transform().preMatrix = placed;
    }
    Style content = setup.style;
    content.opacity *= shapeStyle.opacity;
    content.contextFill = shapeStyle.fill;
    content.contextStroke = shapeStyle.stroke;
    const int clipsBefore = clipsMade_;
    const Vec2 outer = viewport_;
    viewport_ = setup.inner;
    inMarker_ = true;
    activeUses_.push_back(marker.internal_object());
    const Mat3 outerCtm = ctm_;
    ctm_ = ctm_ * placed;
    visitChildren(marker, group.get(), content, Mat3());
    ctm_ = outerCtm;
    activeUses_.pop_back();
    inMarker_ = false;
    viewport_ = outer;
    const math::Box2 rect = setup.hasViewBox ? math::Box2({setup.box[0], setup.box[1]},
                                                          {setup.box[0] + setup.box[2], setup.box[1] + setup.box[3]})
                                             : math::Box2({0, 0}, {setup.width, setup.height});
    // A marker that cannot be clipped says so once.
    const bool blocked = clipDepth_ > 0 || clipsMade_ != clipsBefore;
    quiet_ += blocked && warnedMarkerClip_;
    placeViewport(marker, target, group, rect, placed, Mat3(), !setup.style.overflowVisible, clipsBefore,
                  "a <marker>");
    quiet_ -= blocked && warnedMarkerClip_;
    warnedMarkerClip_ = warnedMarkerClip_ || blocked;
}

Ref<svg::Model> SvgImporter::shapeModel(const pugi::xml_node& node, const PathData& data, const Style& style,
                                        const Mat3& matrix, const std::string& name, bool fill, bool stroke) {
    Ref<vg::Path> path(new vg::Path);
    path->setData(data.commands, data.coordinates);
    Ref<svg::Model> model(new svg::Model);
    model->setName(name);
    model->setPath(path);
    if (!identity(matrix)) {
        model->transform().flags |= svg::NodeTransform::HasPreMatrix;
        model->transform().preMatrix = matrix;
    }
    // The geometry is prebuilt at the scale the file draws it at (the
    // player builds it again only where the scale grows well past that):
    // a small view box drawn large keeps its curves smooth. Never below 1,
    // the scale a scene draws the file at by default.
    const float scale = vg::cache::drawingScale(ctm_ * matrix);
    if (scale > 1 && std::isfinite(scale)) model->setGeometryScale(scale);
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
    if (fill && std::string(node.name()) != "line") {
        Mat3 paintMatrix;
        model->fillPaint = makePaint(node, style.fill, style, style.fillOpacity * style.opacity, *model, paintMatrix);
        if (model->fillPaint && !identity(paintMatrix)) {
            model->transform().fillPaintMatrix = paintMatrix;
            model->transform().flags |= svg::NodeTransform::FillPaintChain;
        }
    }
    if (stroke && style.strokeWidth > 0) {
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
    return model;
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
    const Mat3 ctm =
        model.transform().flags & svg::NodeTransform::HasPreMatrix ? ctm_ * model.transform().preMatrix : ctm_;
    // On a shape without area a bounding-box gradient fails, and librsvg
    // paints the fallback colour instead (or nothing without one).
    bool withoutArea = false;
    Ref<vg::Paint> p = gradientPaint(node, found->second, alpha, librsvgBounds(model, ctm), paintMatrix, &withoutArea);
    if (withoutArea) {
        const SvgPaint fallback = paint.fallbackOf();
        if (fallback.kind == SvgPaint::Kind::Color) return solid(fallback.color);
        if (!paint.hasFallback) warn(node, "a bounding-box gradient on a shape without area draws nothing");
    }
    return p;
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

bool sameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

// The colour cairo paints for a gradient without extent: the mean of the
// first and the last stop when it pads, else the mean of the ramp over
// [0, 1] (the stops' colours held before the first and after the last);
// averaged premultiplied.
Vec4 meanColor(const std::vector<vg::ColorStop>& stops, bool pads) {
    if (stops.empty()) return {0, 0, 0, 0};
    auto pre = [](Vec4 c) { return Vec4(c.x * c.w, c.y * c.w, c.z * c.w, c.w); };
    auto unpremultiplied = [](Vec4 sum) {
        return sum.w <= 0 ? Vec4(0, 0, 0, 0) : Vec4(sum.x / sum.w, sum.y / sum.w, sum.z / sum.w, sum.w);
    };
    if (pads) return unpremultiplied((pre(stops.front().color) + pre(stops.back().color)) * 0.5f);
    Vec4 sum = pre(stops.front().color) * stops.front().offset + pre(stops.back().color) * (1 - stops.back().offset);
    for (size_t i = 1; i < stops.size(); ++i)
        sum = sum + (pre(stops[i - 1].color) + pre(stops[i].color)) * (0.5f * (stops[i].offset - stops[i - 1].offset));
    return unpremultiplied(sum);
}

// Stops at one offset make a sharp step from the first colour to the last
// in SVG; the colour ramp keeps only the first of them. Each is moved just
// past the one before (back from the end where they meet at 1), so that
// the ramp steps within a texel or two.
void separateStops(std::vector<vg::ColorStop>& stops) {
    constexpr float step = 1.5f / float(vg::ColorRamp::texelCount);
    for (size_t i = 1; i < stops.size(); ++i)
        if (stops[i].offset < stops[i - 1].offset + step) stops[i].offset = stops[i - 1].offset + step;
    for (size_t i = stops.size(); i-- > 0;) {
        const float limit = i + 1 < stops.size() ? stops[i + 1].offset - step : 1.0f;
        if (stops[i].offset > limit) stops[i].offset = std::max(limit, 0.0f);
    }
}

// The `color` a stop inherits: from its gradient's ancestors, not from
// the shape painted.
Vec4 SvgImporter::currentColorOf(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> chain;
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
        chain.push_back(n);
    Vec4 color{0, 0, 0, 1};
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        std::string value = at->attribute("color").value();
        for (const SvgStyleSheet::Declaration& d : declarationsOf(*at))
            if (d.name == "color") value = std::string(d.value);
        Vec4 parsed;
        if (!value.empty() && parseColor(trim(value), parsed)) color = parsed;
    }
    return color;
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
            if (name == "stop-color" && sameWord(value, "currentColor"))
                color = currentColorOf(stop);
            else if (name == "stop-color" && !parseColor(value, color))
                warn(stop, "cannot read stop-color \"" + std::string(value) + "\"");
            if (name == "stop-opacity" && !parseLength(value, opacity, percent))
                warn(stop, "cannot read stop-opacity \"" + std::string(value) + "\"");
        };
        property("stop-color", stop.attribute("stop-color").as_string("black"));
        property("stop-opacity", stop.attribute("stop-opacity").as_string("1"));
        for (const SvgStyleSheet::Declaration& d : declarationsOf(stop))
            property(d.name, d.value);
        if (!parseLength(stop.attribute("offset").as_string("0"), offset, percent))
            warn(stop, "cannot read offset \"" + std::string(stop.attribute("offset").value()) + "\"");
        // Offsets are clamped to [0, 1] and never go back.
        offset = std::max(clamp01(offset), last);
        last = offset;
        stops.push_back({{color.x, color.y, color.z, color.w * clamp01(opacity) * alpha}, offset});
    }
    separateStops(stops);
    return stops;
}

Ref<vg::Paint> SvgImporter::gradientPaint(const pugi::xml_node& user, const pugi::xml_node& gradient, float alpha,
                                          const math::Box2& bounds, Mat3& paintMatrix, bool* withoutArea) {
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
    // A gradient squeezed flat paints nothing (librsvg finds no point of it
    // for a pixel).
    if (gradientTransform.inverse(1e-20f) == Mat3::zero()) return nullptr;
    Mat3 box;
    if (boxUnits) {
        const Vec2 size = bounds.max - bounds.min;
        if (!(size.x > 0 && size.y > 0)) {
            if (withoutArea)
                *withoutArea = true;
            else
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
        const Vec2 start{value("x1", 0, w), value("y1", 0, h)}, end{value("x2", w, w), value("y2", 0, h)};
        if (start == end) {
            // No direction: cairo (under librsvg) paints one colour.
            Ref<vg::Paint> mean(new vg::Paint);
            mean->setPaintType(0);
            mean->setColor(meanColor(ramp->stops(), spread == "pad"));
            return mean;
        }
        p->setPaintType(vg::Paint::Linear);
        p->setStart(start);
        p->setEnd(end);
    } else {
        const float cx = value("cx", 0.5f * w, w), cy = value("cy", 0.5f * h, h);
        // librsvg (through cairo) draws a negative radius as its size.
        const float r = std::fabs(value("r", 0.5f * diagonal, diagonal));
        if (r == 0) return nullptr; // a circle of no size paints nothing
        const Vec2 centre{cx, cy}, focus{value("fx", cx, w), value("fy", cy, h)};
        const float fr = value("fr", 0, diagonal);
        if (fr > 0 && fr < r && focus == centre) {
            // A focal circle around the centre: the ramp starts at fr / r
            // (its first colour inside), which is exact while the gradient
            // pads; repeat and reflect would repeat the inner part too.
            std::vector<vg::ColorStop> moved = ramp->stops();
            const float inner = fr / r;
            for (vg::ColorStop& stop : moved)
                stop.offset = inner + stop.offset * (1 - inner);
            if (spread != "pad" && spread != "")
                warn(gradient, "fr (focal radius) with spreadMethod " + spread + " repeats from the centre");
            ramp->setStops(std::move(moved));
        } else if (fr != 0) {
            warn(gradient, "fr (focal radius) away from the centre is not supported; 0 is used");
        }
        // librsvg draws a cone from a focus outside the circle; the paint
        // keeps its focus inside.
        if ((focus - centre).length() > r)
            warn(gradient, "a focal point outside the circle is drawn moved onto the circle");
        p->setPaintType(vg::Paint::Radial);
        p->setRadialGradient(centre, focus, r);
    }
    return p;
}

// ---- Clip paths and group opacity ----

Ref<svg::ScissorState> scissorNode(const std::string& name, uint64_t operation) {
    Ref<svg::ScissorState> node(new svg::ScissorState);
    node->setName(name);
    node->scissorOperation = operation;
    return node;
}

// Puts the steps that make `mask` the stencil mask and clip to it into
// `wrapper` (what is clipped follows, then a step that ends the clip).
void fillMaskedGroup(svg::Group& wrapper, const std::string& name, Ref<svg::Group> mask) {
    wrapper.appendChild(scissorNode(name + " clear mask", svg::ScissorState::ClearMask));
    wrapper.appendChild(scissorNode(name + " begin mask", svg::ScissorState::BeginMask));
    wrapper.appendChild(mask);
    wrapper.appendChild(scissorNode(name + " end mask", svg::ScissorState::EndMask));
    wrapper.appendChild(scissorNode(name + " clip on", svg::ScissorState::Enable));
}

// The clip rule of a shape in a clip path: its own (attribute or style),
// else the one it inherits from the <clipPath> (and a <use> between them).
std::string SvgImporter::clipRuleOf(const std::vector<pugi::xml_node>& chain) {
    for (const pugi::xml_node& node : chain) {
        std::string rule = node.attribute("clip-rule").as_string();
        for (const SvgStyleSheet::Declaration& d : declarationsOf(node))
            if (d.name == "clip-rule") rule = std::string(trim(d.value));
        if (!rule.empty() && rule != "inherit") return rule;
    }
    return "nonzero";
}

// The clip path's shapes (and shapes it copies with <use>) as black fills
// with their clip rules, drawn through `clipMatrix`, into `mask`.
void SvgImporter::addClipShapes(const pugi::xml_node& clipPath, const Mat3& clipMatrix, svg::Group& mask) {
    static const std::set<std::string> shapes = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"};
    for (pugi::xml_node child = clipPath.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        pugi::xml_node shapeNode = child;
        Mat3 matrix = clipMatrix * ownTransform(child);
        std::vector<pugi::xml_node> chain{child};
        if (std::string(child.name()) == "use") {
            // Illustrator clips through a <use> of a shape in <defs>.
            shapeNode = useTarget(child);
            if (!shapeNode) continue;
            matrix = matrix * Mat3::translation(number(child, "x", 0, viewport_.x), number(child, "y", 0, viewport_.y)) *
                     ownTransform(shapeNode);
            chain.insert(chain.begin(), shapeNode);
        }
        if (std::string(shapeNode.name()) == "text" && assets_) {
            // Text clips by its glyphs: drawn black into the mask.
            Style text;
            readStyle(shapeNode, text);
            if (!text.displayed || !text.visible) continue;
            text.fill = blackPaint();
            text.stroke = SvgPaint();
            text.fillOpacity = text.opacity = 1;
            addText(shapeNode, mask, text, matrix);
            continue;
        }
        if (!shapes.count(shapeNode.name())) {
            warn(child, "only shapes and text of a <clipPath> are used; <" + std::string(shapeNode.name()) +
                            "> is skipped");
            continue;
        }
        Style own;
        readStyle(shapeNode, own);
        if (!own.displayed || !own.visible) continue;
        chain.push_back(clipPath);
        // Only the outline counts: filled black, with the clip rule.
        Style shape;
        shape.strokeWidth = 0;
        // A mask's shapes fill by their fill rule, a clip path's by the clip rule.
        shape.fillRule = std::string(clipPath.name()) == "mask" ? own.fillRule : clipRuleOf(chain) == "evenodd" ? 0 : 1;
        addShape(shapeNode, mask, shape, matrix);
    }
}

// A clip path becomes a group around the clipped element: the clip path's
// shapes define the stencil mask (in the element's user space), then the
// element draws through it. Returns where the element goes. With
// clipPathUnits="objectBoundingBox" the mask is made at the end, when the
// element's bounding box is known: the element goes into a group of its
// own until then.
svg::Node* SvgImporter::beginClip(const pugi::xml_node& node, svg::Node& target, const Style& style,
                                  const Mat3& matrix, Ref<svg::Group>& wrapper) {
    const auto found = ids_.find(style.clipPath);
    if (found == ids_.end() || std::string(found->second.name()) != "clipPath") {
        warn(node, "clip-path \"#" + style.clipPath + "\" is not a <clipPath>; ignored");
        return &target;
    }
    const pugi::xml_node clipPath = found->second;
    const std::string units(trim(clipPath.attribute("clipPathUnits").as_string("userSpaceOnUse")));
    const bool boxUnits = units == "objectBoundingBox";
    if (clipDepth_ > 0) {
        if (!boxUnits && clipDepth_ == 1 && outerClip_.rectangle && !nestedClip_)
            if (svg::Node* inside = nestedClip(node, target, clipPath, style.clipPath, matrix, wrapper)) return inside;
        warn(node, "a clip path inside a clipped element is not supported; the inner one is ignored");
        return &target;
    }
    if (!boxUnits && units != "userSpaceOnUse")
        warn(clipPath, "unknown clipPathUnits \"" + units + "\"; userSpaceOnUse is used");
    svg::Node* inside = startClip(node, target, clipPath, style.clipPath, matrix, boxUnits, wrapper);
    outerClip_ = {};
    if (!boxUnits && wrapper) {
        // The mask is the wrapper's third node (after clear and begin).
        const svg::Node* mask = wrapper->firstChild();
        for (int i = 0; i < 2 && mask; ++i)
            mask = mask->nextSibling();
        if (mask && straightRectangle(*mask, ctm_, outerClip_.canvas)) {
            outerClip_.rectangle = true;
            outerClip_.clipPath = clipPath;
            outerClip_.canvasMatrix = ctm_ * matrix * ownTransform(clipPath);
            outerClip_.name = wrapper->name();
        }
    }
    return inside;
}

// A clip path inside the outermost one, when that is a straight rectangle
// holding the inner one's mask: the intersection is the inner mask, drawn
// as a clip of its own (endClip makes the rectangle's mask again). Null
// when the inner mask reaches outside the rectangle (or cannot be placed).
svg::Node* SvgImporter::nestedClip(const pugi::xml_node& node, svg::Node& target, const pugi::xml_node& clipPath,
                                   const std::string& id, const Mat3& matrix, Ref<svg::Group>& wrapper) {
    if (ctm_.inverse(1e-20f) == Mat3::zero()) return nullptr;
    Ref<svg::Group> mask(new svg::Group);
    mask->setName(id);
    ++quiet_; // the shapes are made again below when they fit
    addClipShapes(clipPath, matrix * ownTransform(clipPath), *mask);
    --quiet_;
    math::Box2 inner;
    canvasBounds(*mask, ctm_, inner);
    constexpr float slack = 1.0f / 64; // rounding of the points measured
    const math::Box2& outer = outerClip_.canvas;
    if (!inner.isEmpty() && (inner.min.x < outer.min.x - slack || inner.min.y < outer.min.y - slack ||
                             inner.max.x > outer.max.x + slack || inner.max.y > outer.max.y + slack))
        return nullptr;
    const std::string name = *node.attribute("id").value() ? node.attribute("id").value() : node.name();
    wrapper = Ref<svg::Group>(new svg::Group);
    wrapper->setName(name + " clip");
    target.appendChild(wrapper);
    ++clipDepth_;
    ++clipsMade_;
    mask = Ref<svg::Group>(new svg::Group);
    mask->setName(id);
    addClipShapes(clipPath, matrix * ownTransform(clipPath), *mask);
    // The outer clip is switched off while the mask is remade: a mask is
    // only switched on from off.
    wrapper->appendChild(scissorNode(name + " outer off", svg::ScissorState::Disable));
    fillMaskedGroup(*wrapper, name, mask);
    nestedClip_ = wrapper.get();
    return wrapper.get();
}

// Whether a <mask> is a clip path with a fade: its content is shapes
// filled opaque, not stroked, and (unless mask-type is alpha) all of one
// luminance (librsvg's: 0.2125 r + 0.7154 g + 0.0721 b of the sRGB
// values), which becomes `fade`. Otherwise `why` says what is in the way.
bool SvgImporter::maskIsClip(const pugi::xml_node& mask, float& fade, std::string& why) {
    fade = -1;
    bool alpha = std::string(trim(mask.attribute("mask-type").value())) == "alpha";
    for (const SvgStyleSheet::Declaration& d : declarationsOf(mask))
        if (d.name == "mask-type") alpha = trim(d.value) == "alpha";
    static const std::set<std::string> shapes = {"path", "rect", "circle", "ellipse", "polygon", "use"};
    Style base;
    ++quiet_;
    readStyle(mask, base);
    bool clip = true;
    for (pugi::xml_node child = mask.first_child(); child && clip; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || std::string(child.name()).find(':') != std::string::npos) continue;
        if (!shapes.count(child.name())) {
            why = "it holds a <" + std::string(child.name()) + ">";
            clip = false;
            break;
        }
        Style style = base;
        style.ownOpacity = 1;
        readStyle(child, style);
        if (std::string(child.name()) == "use") {
            // The copied shape's own properties win over the use's.
            const pugi::xml_node used = useTarget(child);
            if (!used || !shapes.count(used.name()) || std::string(used.name()) == "use") {
                why = "it holds a <use> that is not of a shape";
                clip = false;
                break;
            }
            const float useOpacity = style.ownOpacity;
            style.ownOpacity = 1;
            readStyle(used, style);
            style.ownOpacity *= useOpacity;
        }
        if (!style.displayed || !style.visible) continue;
        const Vec4 color = style.fill.kind == SvgPaint::Kind::CurrentColor ? style.color : style.fill.color;
        const bool solid = style.fill.kind == SvgPaint::Kind::Color || style.fill.kind == SvgPaint::Kind::CurrentColor;
        const float opacity = color.w * style.fillOpacity * style.ownOpacity;
        const float luminance = alpha ? 1 : 0.2125f * color.x + 0.7154f * color.y + 0.0721f * color.z;
        if (style.stroke.kind != SvgPaint::Kind::None && style.strokeWidth > 0) {
            why = "a shape in it is stroked";
            clip = false;
        } else if (!solid || opacity < 0.999f) {
            why = "a shape in it is not filled opaque with a colour";
            clip = false;
        } else if (fade >= 0 && std::fabs(luminance - fade) > 1e-3f) {
            why = "its shapes differ in luminance";
            clip = false;
        }
        fade = luminance;
    }
    --quiet_;
    if (fade < 0) fade = 1; // no shapes: everything stops
    if (clip && fade < 0.999f && !assets_) {
        why = "it lets through only part";
        clip = false;
    }
    return clip;
}

// A mask that is a clip path (see maskIsClip) is drawn as one, in its
// content units; its region is taken to hold its content.
svg::Node* SvgImporter::beginMask(const pugi::xml_node& node, svg::Node& target, const Style& style,
                                  const Mat3& matrix, Ref<svg::Group>& wrapper) {
    const auto found = ids_.find(style.mask);
    if (found == ids_.end() || std::string(found->second.name()) != "mask") {
        warn(node, "mask \"#" + style.mask + "\" is not a <mask>; ignored");
        return &target;
    }
    const pugi::xml_node mask = found->second;
    if (clipDepth_ > 0) {
        warn(node, "a mask inside a clipped element is not supported; ignored");
        return &target;
    }
    std::string why;
    float fade = 1;
    if (!maskIsClip(mask, fade, why)) {
        warn(node, "mask \"#" + style.mask + "\" is not supported (" + why +
                       "; only masks of one opaque colour are drawn, as clip paths with a fade); ignored");
        return &target;
    }
    const std::string units(trim(mask.attribute("maskContentUnits").as_string("userSpaceOnUse")));
    svg::Node* inside = startClip(node, target, mask, style.mask, matrix, units == "objectBoundingBox", wrapper);
    if (wrapper && units != "objectBoundingBox") checkMaskRegion(mask, *wrapper, matrix, node);
    if (fade < 0.999f) {
        maskFade_ = true;
        beginFade(*inside, style.mask + " mask fade", fade, maskFadeSaved_);
    }
    return inside;
}

// A mask in user-space units whose region leaves out part of its content
// would cut that part away; the clip drawn for it holds all of it, so that
// is said. (The region in bounding-box units, 10% around the element by
// default, rarely cuts anything.)
void SvgImporter::checkMaskRegion(const pugi::xml_node& mask, const svg::Group& wrapper, const Mat3& matrix,
                                  const pugi::xml_node& node) {
    if (std::string(trim(mask.attribute("maskUnits").as_string())) != "userSpaceOnUse") return;
    // The shapes are the wrapper's third node (after clear and begin).
    const svg::Node* shapes = wrapper.firstChild();
    for (int i = 0; i < 2 && shapes; ++i)
        shapes = shapes->nextSibling();
    if (!shapes) return;
    math::Box2 content;
    geometryBounds(*shapes, Mat3(), content);
    if (content.isEmpty()) return;
    const float x = number(mask, "x", -0.1f * viewport_.x, viewport_.x);
    const float y = number(mask, "y", -0.1f * viewport_.y, viewport_.y);
    const float w = number(mask, "width", 1.2f * viewport_.x, viewport_.x);
    const float h = number(mask, "height", 1.2f * viewport_.y, viewport_.y);
    math::Box2 region;
    for (Vec2 corner : {Vec2(x, y), Vec2(x + w, y), Vec2(x, y + h), Vec2(x + w, y + h)})
        region.add(matrix.transformPoint(corner));
    constexpr float slack = 1.0f / 64;
    if (content.min.x < region.min.x - slack || content.min.y < region.min.y - slack ||
        content.max.x > region.max.x + slack || content.max.y > region.max.y + slack)
        warn(node, "the region of mask \"#" + std::string(mask.attribute("id").value()) +
                       "\" leaves out part of its content; that part is not cut away");
}

// The clip of `node` by `source` (a <clipPath> or a <mask> that is one).
svg::Node* SvgImporter::startClip(const pugi::xml_node& node, svg::Node& target, const pugi::xml_node& source,
                                  const std::string& id, const Mat3& matrix, bool boxUnits,
                                  Ref<svg::Group>& wrapper) {
    const pugi::xml_node clipPath = source;
    const std::string name = *node.attribute("id").value() ? node.attribute("id").value() : node.name();
    wrapper = Ref<svg::Group>(new svg::Group);
    wrapper->setName(name + " clip");
    target.appendChild(wrapper);
    ++clipDepth_;
    ++clipsMade_;
    if (boxUnits) {
        boxClip_ = {clipPath, matrix, Ref<svg::Group>(new svg::Group), id, name};
        boxClip_.content->setName(name + " clipped");
        return boxClip_.content.get();
    }
    Ref<svg::Group> mask(new svg::Group);
    mask->setName(id);
    addClipShapes(clipPath, matrix * ownTransform(clipPath), *mask);
    fillMaskedGroup(*wrapper, name, mask);
    return wrapper.get();
}

void SvgImporter::endClip(Ref<svg::Group>& wrapper) {
    if (wrapper.get() == nestedClip_) {
        // The outer rectangle clips what follows again.
        Ref<svg::Group> mask(new svg::Group);
        mask->setName(outerClip_.name + " again");
        ++quiet_;
        addClipShapes(outerClip_.clipPath, ctm_.inverse(1e-20f) * outerClip_.canvasMatrix, *mask);
        --quiet_;
        wrapper->appendChild(scissorNode(wrapper->name() + " off", svg::ScissorState::Disable));
        fillMaskedGroup(*wrapper, outerClip_.name + " again", mask);
        nestedClip_ = nullptr;
        --clipDepth_;
        return;
    }
    if (maskFade_) {
        svg::Node& inside = boxClip_.content ? *boxClip_.content : *wrapper;
        endFade(inside, inside.name() + " mask fade end", maskFadeSaved_);
        maskFade_ = false;
    }
    if (boxClip_.content) {
        // The element's box in its user space: the content is drawn through
        // the element's matrix, so it is measured through its inverse.
        // librsvg measures the box on the canvas and maps it back (see
        // librsvgBounds): larger where the element is turned or skewed.
        math::Box2 box;
        const Mat3 elementCtm = ctm_ * boxClip_.elementMatrix;
        const Mat3 back = elementCtm.inverse(1e-20f);
        if (straight(elementCtm) || back == Mat3::zero()) {
            geometryBounds(*boxClip_.content, boxClip_.elementMatrix.inverse(1e-20f), box);
        } else {
            math::Box2 canvas;
            canvasBounds(*boxClip_.content, ctm_, canvas);
            if (!canvas.isEmpty())
                for (Vec2 corner : {canvas.min, canvas.max, Vec2(canvas.min.x, canvas.max.y), Vec2(canvas.max.x, canvas.min.y)})
                    box.add(back.transformPoint(corner));
        }
        Ref<svg::Group> mask(new svg::Group);
        mask->setName(boxClip_.id);
        // An element without area is clipped away entirely (an empty mask).
        if (box.hasArea()) {
            const Mat3 unit = Mat3::translation(box.min.x, box.min.y) * Mat3::scaling(box.size().x, box.size().y);
            // librsvg applies the clip path's transform inside the box.
            addClipShapes(boxClip_.clipPath, boxClip_.elementMatrix * unit * ownTransform(boxClip_.clipPath), *mask);
        }
        fillMaskedGroup(*wrapper, boxClip_.name, mask);
        wrapper->appendChild(boxClip_.content);
        boxClip_ = {};
    }
    wrapper->appendChild(scissorNode(wrapper->name() + " off", svg::ScissorState::Disable));
    if (--clipDepth_ == 0) outerClip_ = {};
}

Ref<svg::ColorTransform> fadeNode(const std::string& name, float fade) {
    Ref<svg::ColorTransform> node(new svg::ColorTransform);
    node->setName(name);
    node->colorEnabled = fade < 1;
    // Premultiplied colour: all four channels scale alike.
    node->colorScale = {fade, fade, fade, fade};
    return node;
}

// Everything drawn until endFade() is faded by `opacity` on top of the fade
// already in force, which `saved` keeps.
void SvgImporter::beginFade(svg::Node& target, const std::string& name, float opacity, float& saved) {
    saved = fade_;
    fade_ *= opacity;
    target.appendChild(fadeNode(name, fade_));
}

void SvgImporter::endFade(svg::Node& target, const std::string& name, float saved) {
    fade_ = saved;
    target.appendChild(fadeNode(name, fade_));
}

// ---- Text ----

// White space in a text node as librsvg treats it: newlines go and tabs
// become spaces; unless space is preserved, spaces at the start (end) of a
// node with no element before (after) it in its parent go too, and runs of
// spaces become one. (So "a <tspan>b</tspan>" keeps its space, and the
// space between two line tspans joins the first line.)
std::string textSpaces(std::string_view raw, bool preserve, bool elementBefore, bool elementAfter) {
    std::string text;
    for (char c : raw) {
        if (c == '\r' || (c == '\n' && !preserve)) continue;
        if (c == '\t' || c == '\n') c = ' ';
        if (c == ' ' && !preserve && (text.empty() ? !elementBefore : text.back() == ' ')) continue;
        text += c;
    }
    if (!preserve && !elementAfter && !text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool hasElementSibling(pugi::xml_node node, bool after) {
    for (node = after ? node.next_sibling() : node.previous_sibling(); node;
         node = after ? node.next_sibling() : node.previous_sibling())
        if (node.type() == pugi::node_element) return true;
    return false;
}

// The characters of a <textPath>: its own and those of its <tspan>
// children, whose positions and styles are not used there.
std::string SvgImporter::textContent(const pugi::xml_node& node) {
    std::string text;
    bool warned = false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += textSpaces(child.value(), false, hasElementSibling(child, false), hasElementSibling(child, true));
        } else if (child.type() == pugi::node_element && std::string(child.name()) == "tspan") {
            if (!warned && child.first_attribute()) {
                warn(child, "<tspan> positions and styles inside <textPath> are not supported; its text joins the path");
                warned = true;
            }
            text += textContent(child);
        }
    }
    return text;
}

// The first value of a coordinate list attribute of a <text> or <tspan>
// (librsvg uses no other; the rest is not even read, however long). False
// when absent or unreadable (with a warning).
// The first length of a coordinate list; em and ex are of `fontSize`, the
// element's own.
bool SvgImporter::firstCoordinate(const pugi::xml_node& node, const char* attribute, float percentOf,
                                  float fontSize, float& value) {
    const pugi::xml_attribute a = node.attribute(attribute);
    if (!a) return false;
    std::string_view list = trim(a.value());
    const size_t end = std::min(list.find_first_of(" \t\r\n,"), list.size());
    bool percent = false;
    if (!parseLength(list.substr(0, end), value, percent, fontSize)) {
        warn(node, std::string("cannot read ") + attribute + " \"" + std::string(list.substr(0, 32)) + "\"");
        return false;
    }
    if (percent) value *= percentOf;
    if (end < list.size() && !trim(list.substr(end + 1)).empty())
        warn(node, std::string("only the first value of ") + attribute + " is used");
    return true;
}

// Where the next characters go: an absolute x or y starts a new chunk (with
// the element's text-anchor); dx and dy shift the pen, once the element has
// a character to place.
void SvgImporter::textPosition(const pugi::xml_node& node, const Style& style, TextLayout& layout, bool first) {
    bool chunk = first;
    float v = 0;
    if (firstCoordinate(node, "x", viewport_.x, style.fontSize, v)) {
        layout.pen.x = v;
        chunk = true;
    }
    if (firstCoordinate(node, "y", viewport_.y, style.fontSize, v)) {
        layout.pen.y = v;
        chunk = true;
    }
    if (chunk) layout.chunks.push_back({layout.pen.x, layout.pen.x, style.textAnchor});
    if (firstCoordinate(node, "dx", viewport_.x, style.fontSize, v)) layout.shift.x += v;
    if (firstCoordinate(node, "dy", viewport_.y, style.fontSize, v)) layout.shift.y += v;
}

void SvgImporter::layOutChildren(const pugi::xml_node& parent, const Style& style, bool preserve,
                                 TextLayout& layout) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            const std::string text =
                textSpaces(child.value(), preserve, hasElementSibling(child, false), hasElementSibling(child, true));
            if (!text.empty()) addTextPiece(parent, style, text, layout);
            continue;
        }
        if (child.type() != pugi::node_element) continue;
        const std::string tag = child.name();
        if (tag == "tspan" || tag == "a")
            layOutSpan(child, style, preserve, layout);
        else if (tag.find(':') == std::string::npos && tag != "title" && tag != "desc" && tag != "metadata")
            warn(child, "<" + tag + "> inside <text> is not supported; skipped");
    }
}

// A <tspan> (or <a>) inside a text: its own style and position for its
// characters; the pen goes on from where they end.
void SvgImporter::layOutSpan(const pugi::xml_node& node, const Style& inherited, bool preserve, TextLayout& layout) {
    Style style = inherited;
    readStyle(node, style);
    // opacity has no effect on a tspan (it is neither a shape nor a group).
    style.opacity = inherited.opacity;
    style.ownOpacity = 1;
    if (!style.displayed) return;
    if (const pugi::xml_attribute space = node.attribute("xml:space")) preserve = std::string(space.value()) == "preserve";
    const Vec2 shift = layout.shift;
    const size_t characters = layout.characters;
    textPosition(node, style, layout, false);
    layOutChildren(node, style, preserve, layout);
    // dx and dy of an element without characters are dropped.
    if (layout.characters == characters) layout.shift = shift;
}

// Characters in one style at the pen, measured with the font's outlines so
// that what follows starts where they end.
void SvgImporter::addTextPiece(const pugi::xml_node& node, const Style& style, const std::string& text,
                               TextLayout& layout) {
    layout.characters += text.size();
    layout.pen += layout.shift;
    layout.shift = {0, 0};
    // A chunk starts where its first character stands, dx included (as
    // librsvg anchors it).
    if (TextChunk& chunk = layout.chunks.back(); !chunk.started) {
        chunk.start = chunk.end = layout.pen.x;
        chunk.started = true;
    }
    if (layout.pieces.size() >= maxTextPieces) {
        if (!layout.warnedPieces) warn(node, "a <text> of more than " + std::to_string(maxTextPieces) + " pieces; the rest is skipped");
        layout.warnedPieces = true;
        return;
    }
    TextPiece piece;
    piece.font = textFont(node, style, text);
    if (!piece.font) return;
    float width = 0;
    if (!kernedRuns(assets_->fontFile(piece.font), style.fontSize, text, piece.runs, width)) piece.runs = {{text, 0}};
    piece.node = node;
    piece.style = style;
    piece.at = layout.pen;
    piece.width = width;
    piece.chunk = layout.chunks.size() - 1;
    layout.pen.x += width;
    layout.chunks.back().end = layout.pen.x;
    layout.pieces.push_back(std::move(piece));
}

// The font of the description whose family the text names, else the system
// font fontconfig picks for it, at the text's size and stroke style.
vg::Font* SvgImporter::textFont(const pugi::xml_node& node, const Style& style, const std::string& text) {
    if (!(style.fontSize > 0)) return nullptr; // text of size 0 draws nothing, and advances nothing
    const SceneAssets::FontDefinition* definition = assets_->fontFamily(style.fontFamily);
    std::string file;
    if (definition) {
        file = definition->file;
    } else {
        // fontconfig is asked once for each family and style.
        const std::string key = style.fontFamily + "\n" + std::to_string(style.weight) + (style.italic ? "\nitalic" : "\n");
        const auto found = systemFonts_.find(key);
        file = found != systemFonts_.end()
                   ? found->second
                   : systemFonts_.emplace(key, SceneAssets::systemFontFile(style.fontFamily, style.weight, style.italic))
                         .first->second;
    }
    if (file.empty()) {
        warn(node, "no font for font-family \"" + style.fontFamily + "\"; <text> skipped");
        return nullptr;
    }
    if (style.fontSize > 2048) {
        warn(node, "font-size above 2048 is not supported; <text> skipped");
        return nullptr;
    }
    FontStyle fontStyle;
    fontStyle.size = style.fontSize;
    fontStyle.strokeWidth = style.strokeWidth;
    fontStyle.cap = vg::CapStyle(style.capStyle);
    fontStyle.join = vg::JoinStyle(style.joinStyle);
    fontStyle.miterLimit = style.miterLimit;
    char size[32];
    std::snprintf(size, sizeof size, " %g", double(style.fontSize));
    vg::Font* font = assets_->font(file, fontStyle, std::filesystem::path(file).stem().string() + size,
                                   {file_, line(node)});
    assets_->useCharacters(font, text);
    return font;
}

Ref<vg::Paint> SvgImporter::textPaint(const pugi::xml_node& node, const SvgPaint& paint, const Style& style,
                                      float alpha) {
    Vec4 color;
    switch (paint.kind) {
    case SvgPaint::Kind::None: return nullptr;
    case SvgPaint::Kind::Color: color = paint.color; break;
    case SvgPaint::Kind::CurrentColor: color = style.color; break;
    case SvgPaint::Kind::Url: {
        // Glyphs take the paint in their own places: a gradient or pattern would
        // start again in every glyph.
        warn(node, "gradient and pattern paints on text are not supported; the fallback colour is used");
        const SvgPaint fallback = paint.fallbackOf();
        if (fallback.kind != SvgPaint::Kind::Color) return nullptr;
        color = fallback.color;
        break;
    }
    }
    Ref<vg::Paint> p(new vg::Paint);
    p->setPaintType(0);
    p->setColor({color.x, color.y, color.z, color.w * alpha});
    return p;
}

// A piece of text as a text node at `place` or, when kerning splits it, a
// group of texts.
Ref<svg::Node> SvgImporter::textLine(const TextPiece& piece, const std::string& name, const Mat3& place,
                                     Ref<vg::Paint> fill, Ref<vg::Paint> stroke) {
    Ref<svg::Node> line;
    if (piece.runs.size() > 1) {
        line = Ref<svg::Node>(new svg::Group);
        line->setName(name);
        line->transform().flags |= svg::NodeTransform::HasPreMatrix;
        line->transform().preMatrix = place;
    }
    for (const TextRun& run : piece.runs) {
        Ref<svg::Text> t(new svg::Text);
        t->setName(name);
        t->font = piece.font;
        t->text = run.text;
        t->fillPaint = fill;
        t->strokePaint = stroke;
        t->transform().flags |= svg::NodeTransform::HasPreMatrix;
        t->transform().preMatrix = line ? Mat3::translation(run.x, 0) : place;
        if (!piece.style.visible) t->setFlag(svg::Node::Visible, false);
        assets_->afterFonts([t] { t->computeBounds(); });
        if (!line) line = t;
        else line->appendChild(t);
    }
    return line;
}

// A piece's fill and stroke; with paint-order putting the stroke first, a
// copy with the stroke alone goes below one with the fill alone.
// A piece filled with a gradient: its glyphs make the stencil mask and a
// box around them filled with the gradient draws through it (glyphs take
// a paint in their own places, where a gradient would start again in every
// glyph). `origin` is where the piece's places start in the text's user
// space.
// Whether text filled with `paint` is drawn by addGradientText: a
// gradient, outside any other clip.
bool SvgImporter::gradientFill(const SvgPaint& paint) {
    if (paint.kind != SvgPaint::Kind::Url || clipDepth_ > 0 || !assets_) return false;
    const auto found = ids_.find(paint.url);
    if (found == ids_.end()) return false;
    const std::string tag = found->second.name();
    return tag == "linearGradient" || tag == "radialGradient";
}

void SvgImporter::addGradientText(const TextPiece& piece, const std::string& name, const Mat3& place, Vec2 origin,
                                  svg::Node& target) {
    const Style& style = piece.style;
    bool blank = true;
    for (const TextRun& run : piece.runs)
        blank = blank && run.text.find_first_not_of(' ') == std::string::npos;
    if (blank) return;
    const auto found = ids_.find(style.fill.url);
    // The cover spans the characters' advance and the font size above the
    // baseline and a quarter of it below, and reaches past that: glyphs may
    // overhang.
    const float size = style.fontSize;
    const math::Box2 box({0, -size}, {piece.width, 0.25f * size});
    PathData data;
    data.commands = {vg::Path::MoveTo, vg::Path::HLineTo, vg::Path::VLineTo, vg::Path::HLineTo, vg::Path::ClosePath};
    // The cover reaches past the box: glyphs may overhang their advance.
    data.coordinates = {box.min.x - size, box.min.y - size, box.max.x + size, box.max.y + size, box.min.x - size};
    Ref<vg::Path> path(new vg::Path);
    path->setData(data.commands, data.coordinates);
    Ref<svg::Model> cover(new svg::Model);
    cover->setName(name + " gradient");
    cover->setPath(path);
    cover->strokeWidth = 0;
    cover->transform().flags |= svg::NodeTransform::HasPreMatrix;
    cover->transform().preMatrix = place;
    // In bounding-box units the box is the glyphs' outlines (as librsvg
    // measures text), known once the fonts are read: the paint is made for
    // the unit box and placed on the glyphs' box then.
    const bool boxUnits = std::string(inheritedAttribute(found->second, "gradientUnits")
                                          .as_string("objectBoundingBox")) != "userSpaceOnUse";
    Mat3 paintMatrix;
    cover->fillPaint = gradientPaint(piece.node, found->second, style.fillOpacity * style.opacity,
                                     math::Box2({0, 0}, {1, 1}), paintMatrix);
    if (!cover->fillPaint) return; // the gradient paints nothing
    cover->transform().flags |= svg::NodeTransform::FillPaintChain;
    cover->transform().fillPaintMatrix = Mat3::translation(-origin.x, -origin.y) * paintMatrix;
    if (!style.visible) cover->setFlag(svg::Node::Visible, false);
    Ref<vg::Paint> black(new vg::Paint);
    black->setPaintType(0);
    black->setColor({0, 0, 0, 1});
    Ref<svg::Group> mask(new svg::Group);
    mask->setName(name + " gradient mask");
    const Ref<svg::Node> glyphs = textLine(piece, name + " mask", place, black, nullptr);
    mask->appendChild(glyphs);
    // The box is the whole <text>'s: of every piece's glyphs when there
    // are several (textInk_), drawn in this piece's places.
    auto lines = textInk_ ? textInk_ : std::make_shared<TextInk>(TextInk{{glyphs, origin}});
    if (boxUnits)
        assets_->afterFonts([cover, lines, origin, paintMatrix] {
            math::Box2 ink;
            auto add = [&](const svg::Node& node, Vec2 offset) {
                if (const auto* text = dynamic_cast<const svg::Text*>(&node); text && !text->localBounds().isEmpty())
                    ink.add(math::Box2(text->localBounds().min + offset, text->localBounds().max + offset));
            };
            for (const auto& [line, at] : *lines) {
                const Vec2 offset = at - origin;
                add(*line, offset);
                for (const svg::Node* run = line->firstChild(); run; run = run->nextSibling())
                    add(*run, offset + run->transform().preMatrix.transformPoint({0, 0}));
            }
            if (!ink.hasArea()) {
                cover->fillPaint = nullptr;
                return;
            }
            const Vec2 extent = ink.max - ink.min;
            cover->transform().fillPaintMatrix =
                Mat3::translation(ink.min.x, ink.min.y) * Mat3::scaling(extent.x, extent.y) * paintMatrix;
        });
    Ref<svg::Group> wrapper(new svg::Group);
    wrapper->setName(name + " gradient fill");
    fillMaskedGroup(*wrapper, name + " gradient", mask);
    wrapper->appendChild(cover);
    wrapper->appendChild(scissorNode(wrapper->name() + " off", svg::ScissorState::Disable));
    target.appendChild(wrapper);
    ++clipsMade_;
}

void SvgImporter::addTextPieceNodes(const TextPiece& piece, const std::string& name, const Mat3& place, Vec2 origin,
                                    svg::Node& target) {
    const Style& style = piece.style;
    if (gradientFill(style.fill)) {
        // The gradient fill goes below the stroke, or above it by paint-order.
        TextPiece stroked = piece;
        stroked.style.fill = SvgPaint();
        if (style.strokeFirst) addTextPieceNodes(stroked, name + " stroke", place, origin, target);
        addGradientText(piece, name, place, origin, target);
        if (!style.strokeFirst) addTextPieceNodes(stroked, name + " stroke", place, origin, target);
        return;
    }
    Ref<vg::Paint> fill = textPaint(piece.node, style.fill, style, style.fillOpacity * style.opacity);
    Ref<vg::Paint> stroke = style.strokeWidth > 0
                                ? textPaint(piece.node, style.stroke, style, style.strokeOpacity * style.opacity)
                                : nullptr;
    if (!fill && !stroke) return;
    // Spaces only advance the pen.
    bool blank = true;
    for (const TextRun& run : piece.runs)
        blank = blank && run.text.find_first_not_of(' ') == std::string::npos;
    if (blank) return;
    if (style.strokeFirst && fill && stroke) {
        target.appendChild(textLine(piece, name + " stroke", place, nullptr, stroke));
        stroke = nullptr;
    }
    target.appendChild(textLine(piece, name, place, fill, stroke));
}

// The text's characters are laid out in pieces (one per run of characters
// in one style) along chunks; each chunk then moves back by a part of its
// advance, as its text-anchor asks. One piece is placed by its own matrix;
// several go under a group named for the text.
void SvgImporter::addText(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix) {
    if (const pugi::xml_node textPath = node.child("textPath")) {
        const std::string text = textContent(textPath);
        if (text.empty()) return;
        Ref<vg::Paint> fill = textPaint(node, style.fill, style, style.fillOpacity * style.opacity);
        Ref<vg::Paint> stroke =
            style.strokeWidth > 0 ? textPaint(node, style.stroke, style, style.strokeOpacity * style.opacity) : nullptr;
        if (!fill && !stroke) return;
        vg::Font* font = textFont(node, style, text);
        if (!font) return;
        return addTextPath(node, textPath, target, style, matrix, font, fill, stroke, text);
    }
    TextLayout layout;
    textPosition(node, style, layout, true);
    // xml:space is inherited: Illustrator writes it on the root.
    bool preserve = false;
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute space = n.attribute("xml:space")) {
            preserve = std::string(space.value()) == "preserve";
            break;
        }
    layOutChildren(node, style, preserve, layout);
    if (layout.pieces.empty()) return;
    auto placeOf = [&](const TextPiece& piece) {
        const TextChunk& chunk = layout.chunks[piece.chunk];
        return Mat3::translation(piece.at.x - chunk.anchor * 0.5f * (chunk.end - chunk.start), piece.at.y);
    };
    const char* id = node.attribute("id").value();
    const std::string name = *id ? id : "text";
    auto originOf = [&](const TextPiece& piece) { return placeOf(piece).transformPoint({0, 0}); };
    // A gradient in box units on a span spans the whole text's glyphs: they
    // are measured once the fonts are read.
    struct InkScope {
        std::shared_ptr<TextInk>& ink;
        ~InkScope() { ink.reset(); }
    } inkScope{textInk_};
    if (layout.pieces.size() > 1) {
        bool boxGradient = false;
        for (const TextPiece& piece : layout.pieces)
            boxGradient = boxGradient || gradientFill(piece.style.fill);
        if (boxGradient) {
            textInk_ = std::make_shared<TextInk>();
            for (const TextPiece& piece : layout.pieces)
                textInk_->emplace_back(textLine(piece, "measure", Mat3(), nullptr, nullptr), originOf(piece));
        }
    }
    if (layout.pieces.size() == 1)
        return addTextPieceNodes(layout.pieces[0], name, matrix * placeOf(layout.pieces[0]), originOf(layout.pieces[0]),
                                 target);
    Ref<svg::Group> group(new svg::Group);
    group->setName(name);
    if (!identity(matrix)) {
        group->transform().flags |= svg::NodeTransform::HasPreMatrix;
        group->transform().preMatrix = matrix;
    }
    for (const TextPiece& piece : layout.pieces) {
        const char* pieceId = piece.node.attribute("id").value();
        addTextPieceNodes(piece, *pieceId ? pieceId : piece.node.name(), placeOf(piece), originOf(piece), *group);
    }
    target.appendChild(group);
}

// The glyphs run along the referenced path from startOffset, upright on it:
// a path text with a negative glyph scale (it would otherwise run backwards,
// turned half a turn) on a hidden model of the path.
void SvgImporter::addTextPath(const pugi::xml_node& node, const pugi::xml_node& textPath, svg::Node& target,
                              const Style& style, const Mat3& matrix, vg::Font* font, Ref<vg::Paint> fill,
                              Ref<vg::Paint> stroke, const std::string& text) {
    std::string href = textPath.attribute("href").as_string(textPath.attribute("xlink:href").as_string());
    if (!href.empty() && href[0] == '#') href.erase(0, 1);
    const auto found = ids_.find(href);
    if (found == ids_.end() || std::string(found->second.name()) != "path") {
        warn(textPath, "<textPath> needs a <path> to follow; \"#" + href + "\" is none; <text> skipped");
        return;
    }
    PathData data;
    PathDataError error;
    if (!parsePathData(found->second.attribute("d").value(), data, error, true))
        warn(found->second, "malformed path data at character " + std::to_string(error.offset) + ": " + error.text +
                                 "; the path ends before it");
    Ref<vg::Path> path(new vg::Path);
    path->setData(data.commands, data.coordinates);
    Ref<svg::Model> carrier(new svg::Model);
    carrier->setName(href + " text path");
    carrier->setPath(path);
    carrier->setFlags(svg::Node::Enabled); // neither drawn nor listed
    carrier->transform().flags |= svg::NodeTransform::HasPreMatrix;
    carrier->transform().preMatrix = matrix * ownTransform(found->second);
    float offset = 0;
    bool percent = false;
    if (textPath.attribute("startOffset") && parseLength(textPath.attribute("startOffset").value(), offset, percent) &&
        percent)
        offset = float(path->getLength()) * offset;
    if (style.textAnchor != 0) warn(node, "text-anchor on a <textPath> is not supported; start is used");
    Ref<svg::PathText> t(new svg::PathText);
    const char* id = node.attribute("id").value();
    t->setName(*id ? id : "text");
    t->font = font;
    t->text = text;
    t->fillPaint = fill;
    t->strokePaint = stroke;
    t->pathModel = carrier;
    t->startDistance = offset;
    t->glyphScale = -1;
    if (!style.visible) t->setFlag(svg::Node::Visible, false);
    assets_->afterFonts([t] { t->computeBounds(); });
    target.appendChild(carrier);
    target.appendChild(t);
}

// ---- Images ----

bool decodeBase64(std::string_view text, std::vector<uint8_t>& out) {
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=' || std::isspace(static_cast<unsigned char>(c)))
            continue;
        else
            return false;
        bits = (bits << 6 | uint32_t(v)) & 0xFFFFFF;
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    return true;
}

// Whether a data URI's media type fits the bytes it holds. librsvg takes a
// type given as the only format to decode (image/png or image/jpeg, in any
// case; not even image/jpg), so a picture under another type draws
// nothing; without a type the bytes decide.
bool SvgImporter::dataTypeMatches(const pugi::xml_node& node, std::string_view type, const std::vector<uint8_t>& bytes) {
    if (type.empty()) return true;
    static const uint8_t pngSignature[] = {0x89, 'P', 'N', 'G'};
    const bool png = bytes.size() > 4 && std::equal(pngSignature, pngSignature + 4, bytes.begin());
    const bool jpeg = bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    // Bytes of neither kind fail to decode, with their own message.
    if (!png && !jpeg) return true;
    if ((sameWord(type, "image/png") && png) || (sameWord(type, "image/jpeg") && jpeg)) return true;
    warn(node, "the data URI's type \"" + std::string(type) + "\" is not that of the " + (png ? "PNG" : "JPEG") +
                   " image it holds; <image> skipped");
    return false;
}

// The bytes of an image's href: an embedded base64 data URI, or a file
// beside the SVG file.
bool SvgImporter::imageBytes(const pugi::xml_node& node, std::vector<uint8_t>& bytes) {
    const std::string href = node.attribute("href").as_string(node.attribute("xlink:href").as_string());
    if (href.rfind("data:", 0) == 0) {
        const size_t comma = href.find(',');
        if (comma == std::string::npos || href.substr(0, comma).find(";base64") == std::string::npos ||
            !decodeBase64(std::string_view(href).substr(comma + 1), bytes)) {
            warn(node, "only base64 data URIs are read; <image> skipped");
            return false;
        }
        return dataTypeMatches(node, href.substr(5, href.find_first_of(";,", 5) - 5), bytes);
    }
    if (href.empty()) {
        warn(node, "<image> without href skipped");
        return false;
    }
    const std::filesystem::path file = std::filesystem::path(file_).parent_path() / href;
    std::string error;
    if (!SceneAssets::readImageBytes(file.string(), bytes, error)) {
        warn(node, error + "; <image> skipped");
        return false;
    }
    return true;
}

void SvgImporter::addImage(const pugi::xml_node& node, svg::Node& target, const Style& style, const Mat3& matrix) {
    std::vector<uint8_t> bytes;
    if (!imageBytes(node, bytes)) return;
    std::string error;
    Ref<vg::Image> image = SceneAssets::decodeImage(bytes, {0, 0}, error);
    if (!image) {
        warn(node, error + "; <image> skipped");
        return;
    }
    // The decoded picture's size (the image holds a border around it).
    const Vec2 pixels = image->quad()[2];
    const float x = number(node, "x", 0, viewport_.x), y = number(node, "y", 0, viewport_.y);
    const float w = number(node, "width", pixels.x, viewport_.x), h = number(node, "height", pixels.y, viewport_.y);
    if (!(w > 0 && h > 0)) return;
    // preserveAspectRatio: the picture fitted into the box (meet) or
    // covering it (slice, clipped to the box) at the alignment given, or
    // stretched to it (none).
    const std::string aspect(trim(node.attribute("preserveAspectRatio").as_string("xMidYMid meet")));
    Vec2 size{w, h}, offset{0, 0};
    const bool slice = aspect != "none" && aspect.find("slice") != std::string::npos;
    if (aspect != "none") {
        const float scale = slice ? std::max(w / pixels.x, h / pixels.y) : std::min(w / pixels.x, h / pixels.y);
        size = pixels * scale;
        auto align = [&](const char* axis, float room) {
            if (aspect.find(std::string(axis) + "Min") != std::string::npos) return 0.0f;
            if (aspect.find(std::string(axis) + "Max") != std::string::npos) return room;
            return room * 0.5f;
        };
        offset = {align("x", w - size.x), align("Y", h - size.y)};
    }
    image->setQuad({0, 0}, image->quad()[1], size, image->quad()[3]);
    const char* id = node.attribute("id").value();
    const std::string stem = std::filesystem::path(file_).stem().string();
    const std::string name = assets_->freeImageName(stem + " " + (*id ? id : "image"));
    assets_->addImage(name, image);
    Ref<svg::Image> picture(new svg::Image);
    picture->setName(*id ? id : "image");
    picture->image = image;
    picture->size = size;
    picture->computeBounds();
    picture->transform().flags |= svg::NodeTransform::HasPreMatrix;
    picture->transform().preMatrix = slice ? Mat3::translation(x + offset.x, y + offset.y)
                                           : matrix * Mat3::translation(x + offset.x, y + offset.y);
    if (!style.visible) picture->setFlag(svg::Node::Visible, false);
    // Opacity, which cannot go into texels, fades through a colour transform.
    float saved = fade_;
    if (style.opacity < 1) beginFade(target, picture->name() + " opacity", style.opacity, saved);
    if (slice) {
        // The picture covers its box and is clipped to it, as a viewport.
        Ref<svg::Group> holder(new svg::Group);
        holder->setName(picture->name() + " slice");
        if (!identity(matrix)) {
            holder->transform().flags |= svg::NodeTransform::HasPreMatrix;
            holder->transform().preMatrix = matrix;
        }
        holder->appendChild(picture);
        placeViewport(node, target, holder, math::Box2({x, y}, {x + w, y + h}), matrix, Mat3(), true, clipsMade_,
                      "an <image> with slice");
    } else {
        target.appendChild(picture);
    }
    if (style.opacity < 1) endFade(target, picture->name() + " opacity end", saved);
}

} // namespace

Ref<svg::Group> importSvgText(const std::string& text, const std::string& file, const std::string& name,
                              Diagnostics& diagnostics, const std::string& onlyId, SceneAssets* assets) {
    // Lines in messages count in the expanded text (entity values rarely
    // hold line breaks).
    std::string expanded, error;
    if (!expandSvgEntities(text, expanded, error)) {
        diagnostics.error(file, "", error);
        return nullptr;
    }
    return SvgImporter(expanded, file, diagnostics, assets).run(name, onlyId);
}

Ref<svg::Group> importSvgFile(const std::string& file, const std::string& name, Diagnostics& diagnostics,
                              const std::string& onlyId, SceneAssets* assets) {
    std::string text, error;
    if (!readFileBytes(file, maxSvgFileBytes, text, error)) {
        diagnostics.error(file, "", "cannot open the SVG file: it " + error);
        return nullptr;
    }
    return importSvgText(text, file, name, diagnostics, onlyId, assets);
}

} // namespace tyx::compose
