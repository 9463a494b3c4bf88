/*
 * Tests the SVG importer end to end. Each case builds SVG text with svgDocument, imports it
 * through Imported (or ImportedText when text needs fonts), and checks the resulting node tree and
 * the formatted diagnostics: paths, matrices, paints, viewports, markers and text pieces. findIn
 * finds nodes by name, and element ids become node names, so tests look elements up by id. The
 * style sheet and marker tests call SvgStyleSheet, parsePathData, markerVertices,
 * parseMarkerOrient and markerRotation directly. Text tests skip when DejaVu Sans is missing, and
 * the last test imports every .svg file in TYX_COMPOSE_SVG_DIR and fails on any message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "compose/FontOutlines.h"
#include "compose/SceneAssets.h"
#include "compose/PathData.h"
#include "compose/SvgImport.h"
#include "compose/SvgMarkers.h"
#include "compose/SvgStyleSheet.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "svg/text/Text.h"
#include "vg/Font.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::compose {
namespace {

using core::Ref;
using math::Mat3;
using math::Vec2;
using math::Vec4;
using vg::Path;
using T = svg::NodeTransform;

// Wraps `body` in a root <svg> that declares the SVG and xlink namespaces. `attributes` is pasted
// straight after the xlink declaration, so it must begin with a space. The body always starts on
// the second line of the text, which is why elements on the body's first line are reported as
// art.svg:2 in the messages checked below.
std::string svgDocument(const std::string& body, const std::string& attributes = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"" + attributes +
           ">\n" + body + "\n</svg>\n";
}

// Depth-first, pre-order search by node name over `node`, its descendants, then its later siblings
// and theirs; returns the first match or nullptr. Because siblings are walked too, a search
// started at a node can also find names after it, not only inside it.
svg::Node* findIn(svg::Node* node, const std::string& name) {
    for (; node; node = node->nextSibling()) {
        if (node->name() == name) return node;
        // The subtree is searched before the next sibling, so a match inside an earlier subtree
        // wins over a later sibling of the same name.
        if (svg::Node* found = findIn(node->firstChild(), name)) return found;
    }
    return nullptr;
}

// An imported document with its messages.
struct Imported {
    // Collects every warning and error raised during the import, in the order they were raised.
    Diagnostics diagnostics;
    // Null when the import failed with an error; otherwise the root group of the imported tree.
    Ref<svg::Group> root;

    // Imports as if from a file named art.svg, the name every expected message starts with. A
    // non-empty `onlyId` imports just that element, as OneElementByIdWithItsAncestorsMatrices
    // checks.
    explicit Imported(const std::string& text, const std::string& onlyId = {}) {
        root = importSvgText(text, "art.svg", "art", diagnostics, onlyId);
    }
    // Null both when no node has this name and when the first node found is not a svg::Model, such
    // as a group.
    svg::Model* model(const std::string& name) { return dynamic_cast<svg::Model*>(findIn(root.get(), name)); }
    // Formats each diagnostic as text such as "art.svg:3: warning: ...", so tests can compare
    // whole lines or prefixes.
    std::vector<std::string> messages() const {
        std::vector<std::string> all;
        for (const auto& m : diagnostics.messages())
            all.push_back(Diagnostics::format(m));
        return all;
    }
};

// One basic shape and the path it must import as: the command bytes and the flat coordinate list
// they consume, in order.
struct ShapeCase {
    const char* element;
    std::vector<uint8_t> commands;
    // Each H or V command takes one value, a move or line two, and an arc five: the two radii, the
    // rotation and the end point; ClosePath takes none.
    std::vector<float> coordinates;
};

constexpr uint8_t Arc = Path::SCCWArcTo; // quarter arcs, sweep 1

// Worked example for the rounded rect: rx=8 exceeds half the width, 5, and is clamped to 5; ry is
// absent and takes rx's given 8, which fits half the height, 20. The path starts at (5, 0), runs
// to x 5 (10 - 5), then arcs with radii 5 and 8 to (10, 8), and so on round the corners. In the
// last case, the lower-case commands carry the low bit, and the arc with sweep flag 0 becomes
// SCWArcTo.
const ShapeCase shapeCases[] = {
    {R"(<rect id="s" x="1" y="2" width="10" height="20"/>)",
     {Path::MoveTo, Path::HLineTo, Path::VLineTo, Path::HLineTo, Path::ClosePath},
     {1, 2, 11, 22, 1}},
    // Rounded: ry follows rx when absent, and rx is clamped to half the width.
    {R"(<rect id="s" width="10" height="40" rx="8"/>)",
     {Path::MoveTo, Path::HLineTo, Arc, Path::VLineTo, Arc, Path::HLineTo, Arc, Path::VLineTo, Arc, Path::ClosePath},
     {5, 0, 5, 5, 8, 0, 10, 8, 32, 5, 8, 0, 5, 40, 5, 5, 8, 0, 0, 32, 8, 5, 8, 0, 5, 0}},
    {R"(<circle id="s" cx="10" cy="20" r="5"/>)",
     {Path::MoveTo, Arc, Arc, Arc, Arc, Path::ClosePath},
     {15, 20, 5, 5, 0, 10, 25, 5, 5, 0, 5, 20, 5, 5, 0, 10, 15, 5, 5, 0, 15, 20}},
    {R"(<ellipse id="s" cx="0" cy="0" rx="4" ry="2"/>)",
     {Path::MoveTo, Arc, Arc, Arc, Arc, Path::ClosePath},
     {4, 0, 4, 2, 0, 0, 2, 4, 2, 0, -4, 0, 4, 2, 0, 0, -2, 4, 2, 0, 4, 0}},
    // A missing, "auto" or negative radius takes the other one, as librsvg
    // reads them.
    {R"(<ellipse id="s" rx="4"/>)",
     {Path::MoveTo, Arc, Arc, Arc, Arc, Path::ClosePath},
     {4, 0, 4, 4, 0, 0, 4, 4, 4, 0, -4, 0, 4, 4, 0, 0, -4, 4, 4, 0, 4, 0}},
    {R"(<ellipse id="s" rx="auto" ry=" 2"/>)",
     {Path::MoveTo, Arc, Arc, Arc, Arc, Path::ClosePath},
     {2, 0, 2, 2, 0, 0, 2, 2, 2, 0, -2, 0, 2, 2, 0, 0, -2, 2, 2, 0, 2, 0}},
    {R"(<ellipse id="s" rx="-1" ry="2"/>)",
     {Path::MoveTo, Arc, Arc, Arc, Arc, Path::ClosePath},
     {2, 0, 2, 2, 0, 0, 2, 2, 2, 0, -2, 0, 2, 2, 0, 0, -2, 2, 2, 0, 2, 0}},
    {R"(<rect id="s" width="10" height="40" rx="-5" ry="auto"/>)",
     {Path::MoveTo, Path::HLineTo, Path::VLineTo, Path::HLineTo, Path::ClosePath},
     {0, 0, 10, 40, 0}},
    {R"(<rect id="s" width="10" height="40" rx="auto" ry="2"/>)",
     {Path::MoveTo, Path::HLineTo, Arc, Path::VLineTo, Arc, Path::HLineTo, Arc, Path::VLineTo, Arc, Path::ClosePath},
     {2, 0, 8, 2, 2, 0, 10, 2, 38, 2, 2, 0, 8, 40, 2, 2, 2, 0, 0, 38, 2, 2, 2, 0, 2, 0}},
    {R"(<line id="s" x1="1" y1="2" x2="3" y2="4"/>)", {Path::MoveTo, Path::LineTo}, {1, 2, 3, 4}},
    {R"(<polyline id="s" points="0,0 10,0 10,10"/>)",
     {Path::MoveTo, Path::LineTo, Path::LineTo},
     {0, 0, 10, 0, 10, 10}},
    {R"(<polygon id="s" points="0 0 10 0 5 5"/>)",
     {Path::MoveTo, Path::LineTo, Path::LineTo, Path::ClosePath},
     {0, 0, 10, 0, 5, 5}},
    {R"(<path id="s" d="m0 0 h5 a2 2 0 0 0 2 2"/>)",
     {Path::MoveTo | 1, Path::HLineTo | 1, Path::SCWArcTo | 1},
     {0, 0, 5, 2, 2, 0, 2, 2}},
};

// Each case is imported on its own, and SCOPED_TRACE names the element in any failure. A shape
// must import with no message at all, not merely with the right path.
TEST(SvgImport, BasicShapesBecomePaths) {
    for (const ShapeCase& c : shapeCases) {
        SCOPED_TRACE(c.element);
        Imported svg(svgDocument(c.element));
        // Prints the diagnostics when the import failed, so the cause shows in the failure output.
        ASSERT_TRUE(svg.root) << testing::PrintToString(svg.messages());
        svg::Model* model = svg.model("s");
        ASSERT_TRUE(model && model->path);
        EXPECT_EQ(model->path->commands(), c.commands);
        EXPECT_EQ(model->path->coordinates(), c.coordinates);
        EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
    }
}

// A zero width, a zero radius and empty path data each give no node at all. The root is left with
// no children, not with empty models.
TEST(SvgImport, ShapesWithoutAreaAreLeftOut) {
    Imported svg(svgDocument(R"(<rect id="a" width="0" height="5"/><circle id="b" r="0"/><path id="c" d=""/>)"));
    ASSERT_TRUE(svg.root);
    EXPECT_EQ(svg.root->firstChild(), nullptr);
}

// Worked example: the group's list translate(10 20) rotate(90) first turns (1, 0) into (0, 1) and
// then moves it to (10, 21), so the list is applied to points from right to left.
TEST(SvgImport, TransformsBecomePreMatricesOfTheirNodes) {
    Imported svg(svgDocument(R"(<g id="g" transform='translate(10 20) rotate(90)'>
        <rect id="r" width="1" height="1" transform='scale(2)'/><rect id="plain" width="1" height="1"/></g>)"));
    ASSERT_TRUE(svg.root);
    svg::Node* group = findIn(svg.root.get(), "g");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->transform().flags & T::HasPreMatrix);
    const Vec2 p = group->transform().preMatrix.transformPoint({1, 0});
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 21, 1e-5);
    // The rect's own scale(2) stays on the rect's node and is not merged into the group's matrix.
    EXPECT_EQ(svg.model("r")->transform().preMatrix, Mat3::scaling(2, 2));
    EXPECT_EQ(svg.model("r")->parent(), group);
    EXPECT_EQ(svg.model("plain")->transform().flags & T::HasPreMatrix, 0u);
    // The model's own coordinates stay as the file wrote them.
    EXPECT_EQ(svg.model("r")->path->coordinates()[0], 0);
}

// The transform property counts where the element has no transform
// attribute: from the style attribute or the style sheet, the last one
// given; one that cannot be read is left out with a warning.
TEST(SvgImport, TransformPropertyWhereNoAttributeIsGiven) {
    // The rule for p uses text-transform, which must not be read as a transform; the single
    // expected message shows that it gives none. The bad declaration lacks the comma that CSS
    // translate() needs between its arguments.
    Imported svg(svgDocument(R"svg(<style>.m { transform: translate(5px, 6px) } p { text-transform: none }</style>
        <rect id="sheet" class="m" width="1" height="1"/>
        <rect id="style" class="m" width="1" height="1" style="transform: scale(2)"/>
        <rect id="attribute" class="m" width="1" height="1" transform="translate(1 1)" style="transform: scale(2)"/>
        <rect id="bad" width="1" height="1" style="transform: translate(1px 2px)"/>)svg"));
    ASSERT_TRUE(svg.root);
    // sheet has only the style sheet's transform. style has both, and the style attribute's scale
    // wins. attribute has a transform attribute and so ignores both properties.
    EXPECT_EQ(svg.model("sheet")->transform().preMatrix, Mat3::translation(5, 6));
    EXPECT_EQ(svg.model("style")->transform().preMatrix, Mat3::scaling(2, 2));
    EXPECT_EQ(svg.model("attribute")->transform().preMatrix, Mat3::translation(1, 1));
    EXPECT_EQ(svg.model("bad")->transform().flags & T::HasPreMatrix, 0u);
    ASSERT_EQ(svg.messages().size(), 1u);
    // The bad rect is on the sixth line of the SVG text: the body's <style> is on the second, and
    // each rect takes one more line.
    EXPECT_NE(svg.messages()[0].find("art.svg:6: warning: bad transform property"), std::string::npos)
        << svg.messages()[0];
}

// Points lists as librsvg reads them: white space before a comma between
// two points, or a comma at the end, leaves the shape out.
TEST(SvgImport, PointsSeparators) {
    // Each list is drawn or not. A list that is not drawn must give exactly one warning, and a
    // drawn one none.
    const struct {
        const char* points;
        bool drawn;
    } cases[] = {
        {"0,0 5,5 9,0", true}, {"0 0 5 5 9 0 ", true}, {"0 ,0 5 5", true}, {"0,0,5,5", true},
        {"0 0 , 5 5", false}, {"0 0,5 5,", false}, {"0 0 5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        // A stroke is set so that the open polyline would be drawn, which makes a missing model
        // mean that the points were refused.
        Imported svg(svgDocument(std::string("<polyline id='p' stroke='black' points='") + c.points + "'/>"));
        ASSERT_TRUE(svg.root);
        EXPECT_EQ(svg.model("p") != nullptr, c.drawn);
        EXPECT_EQ(svg.messages().size(), c.drawn ? 0u : 1u);
    }
}

TEST(SvgImport, ViewBoxMapsIntoTheViewport) {
    // 100 x 50 into 400 x 400, meet: scale 4, centred vertically.
    Imported svg(
        svgDocument(R"(<rect id="r" width="1" height="1"/>)", R"( width="400" height="400" viewBox="-10 0 100 50")"));
    ASSERT_TRUE(svg.root);
    // The view-box mapping sits on the root group's own pre-matrix. The scale is the smaller of
    // 400/100 and 400/50, so 4; the content becomes 400 x 200, leaving 200 vertically, with half
    // of it above. x is moved by +10 so that the view box's left edge, -10, lands on 0.
    const Mat3& m = svg.root->transform().preMatrix;
    EXPECT_EQ(m.transformPoint({-10, 0}), Vec2(0, 100));
    EXPECT_EQ(m.transformPoint({90, 50}), Vec2(400, 300));
}

// The group's opacity 0.5 ends up in the alpha of every paint below it, multiplied with any
// fill-opacity or stroke-opacity: 0.5 x 0.5 = 0.25 for the attribute fill and 0.2 x 0.5 = 0.1 for
// the styled stroke.
TEST(SvgImport, ColoursOpacityAndInheritance) {
    Imported svg(svgDocument(R"(<g fill="blue" stroke="red" opacity="0.5" color="lime">
        <rect id="inherits" width="1" height="1"/>
        <rect id="attribute" width="1" height="1" fill="#00ff00" fill-opacity="0.5" stroke="none"/>
        <rect id="styled" width="1" height="1" fill="red" style="fill: rgb(0, 0, 255); stroke-opacity: 0.2"/>
        <rect id="current" width="1" height="1" fill="currentColor"/>
        <rect id="unfilled" width="1" height="1" fill="none"/></g>)"));
    ASSERT_TRUE(svg.root);
    auto fill = [&](const char* name) { return svg.model(name)->fillPaint->color(); };
    EXPECT_EQ(fill("inherits"), Vec4(0, 0, 1, 0.5f));
    EXPECT_EQ(svg.model("inherits")->strokePaint->color(), Vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(fill("attribute"), Vec4(0, 1, 0, 0.25f));
    // stroke="none" overrides the inherited red and leaves no stroke paint at all.
    EXPECT_EQ(svg.model("attribute")->strokePaint.get(), nullptr);
    EXPECT_EQ(fill("styled"), Vec4(0, 0, 1, 0.5f)); // style wins over the attribute
    EXPECT_FLOAT_EQ(svg.model("styled")->strokePaint->color().w, 0.1f);
    // currentColor takes the inherited color property, lime, with the group's opacity in its
    // alpha.
    EXPECT_EQ(fill("current"), Vec4(0, 1, 0, 0.5f));
    // fill="none" gives no paint object rather than a transparent one.
    EXPECT_EQ(svg.model("unfilled")->fillPaint.get(), nullptr);
}

// Stroke properties given as attributes on a, as style declarations on b, and a zero width on c.
TEST(SvgImport, StrokeStyle) {
    Imported svg(svgDocument(R"(
        <path id="a" d="M0 0 L10 0" stroke="black" stroke-width="3" stroke-linecap="round"
              stroke-linejoin="bevel" stroke-miterlimit="7" stroke-dasharray="4 2 1" stroke-dashoffset="1.5"
              fill-rule="evenodd"/>
        <path id="b" d="M0 0 L10 0" style="stroke: black; stroke-linecap: square; stroke-linejoin: round;
              stroke-dasharray: none"/>
        <path id="c" d="M0 0 L10 0" stroke="black" stroke-width="0"/>)"));
    ASSERT_TRUE(svg.root);
    svg::Model* a = svg.model("a");
    EXPECT_FLOAT_EQ(a->strokeWidth, 3);
    EXPECT_EQ(a->capStyle, vg::CapStyle::Round);
    EXPECT_EQ(a->joinStyle, vg::JoinStyle::Bevel);
    EXPECT_FLOAT_EQ(a->miterLimit, 7);
    EXPECT_EQ(a->fillRule, vg::FillRule::EvenOdd);
    // The odd list 4 2 1 becomes 4 2 1 4 2 1, so each length serves once as a dash and once as a
    // gap.
    ASSERT_TRUE(a->dashPattern);
    EXPECT_EQ(a->dashPattern->dashLengths(), (std::vector<float>{4, 2, 1, 4, 2, 1})); // odd lists repeat
    EXPECT_FLOAT_EQ(a->dashPhase, 1.5f);
    // The path has a copy: one object shared by path and model would be
    // written twice and read back as two, so a re-saved file would differ.
    ASSERT_TRUE(a->path->dashPattern());
    EXPECT_NE(a->path->dashPattern().get(), a->dashPattern.get());
    EXPECT_EQ(a->path->dashPattern()->dashLengths(), a->dashPattern->dashLengths());
    svg::Model* b = svg.model("b");
    EXPECT_EQ(b->capStyle, vg::CapStyle::Square);
    EXPECT_EQ(b->joinStyle, vg::JoinStyle::Round);
    EXPECT_FLOAT_EQ(b->miterLimit, 4); // SVG's default
    // stroke-dasharray: none leaves no dash pattern object.
    EXPECT_EQ(b->dashPattern.get(), nullptr);
    // A stroke width of 0 draws nothing, so no stroke paint is kept.
    EXPECT_EQ(svg.model("c")->strokePaint.get(), nullptr);
}

// The gradient uses the default bounding-box units. Its points stay in the unit square, and the
// mapping onto the shape's box goes on the model's fill paint matrix rather than into the paint.
TEST(SvgImport, LinearGradientInBoundingBoxUnits) {
    Imported svg(svgDocument(R"(<defs><linearGradient id="g" x2="0" y2="1" spreadMethod="reflect">
        <stop offset="0" stop-color="red"/><stop offset="50%" stop-color="blue" stop-opacity="0.5"/>
        <stop offset="0.3" style="stop-color: lime"/></linearGradient></defs>
        <rect id="r" x="10" y="20" width="100" height="50" fill='url(#g)' fill-opacity="0.5"/>)"));
    ASSERT_TRUE(svg.root);
    svg::Model* r = svg.model("r");
    ASSERT_TRUE(r->fillPaint);
    const vg::Paint& p = *r->fillPaint;
    EXPECT_EQ(p.paintType(), vg::Paint::Linear);
    EXPECT_EQ(p.start(), Vec2(0, 0));
    EXPECT_EQ(p.end(), Vec2(0, 1));
    ASSERT_TRUE(p.colorRamp());
    EXPECT_EQ(p.colorRamp()->spreadMode(), vg::ColorRamp::Reflect);
    const auto& stops = p.colorRamp()->stops();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].color, Vec4(1, 0, 0, 0.5f)); // fill-opacity goes into every stop
    // Blue's stop-opacity 0.5 times the fill-opacity 0.5 gives 0.25.
    EXPECT_EQ(stops[1].color, Vec4(0, 0, 1, 0.25f));
    // An offset never goes back; one at the offset before goes just past it,
    // so that the ramp steps there instead of dropping the stop.
    EXPECT_GT(stops[2].offset, 0.5f);
    // The third stop, written at 0.3, must land above 0.5 but within two texels of the ramp.
    EXPECT_LT(stops[2].offset, 0.5f + 2.0f / vg::ColorRamp::texelCount);
    // The unit square maps onto the shape's box.
    EXPECT_TRUE(r->transform().flags & T::FillPaintChain);
    // Worked example: the box is at x 10, y 20 and is 100 x 50, so (0, 0) maps to (10, 20) and (1,
    // 1) to (10 + 100, 20 + 50).
    EXPECT_EQ(r->transform().fillPaintMatrix.transformPoint({1, 1}), Vec2(110, 70));
    EXPECT_EQ(r->transform().fillPaintMatrix.transformPoint({0, 0}), Vec2(10, 20));
}

// child takes base's units, x1, stops and spread through xlink:href and overrides only x2. round
// takes base through plain href. loopA and loopB refer to each other. d names a missing gradient
// with a colour after it.
TEST(SvgImport, GradientsInheritThroughHrefAndTransform) {
    Imported svg(svgDocument(R"(<defs>
        <linearGradient id="base" gradientUnits="userSpaceOnUse" x1="0" x2="200" spreadMethod="repeat">
          <stop offset="0" stop-color="white"/><stop offset="1" stop-color="black"/></linearGradient>
        <linearGradient id="child" xlink:href="#base" gradientTransform='translate(5 0)' x2="300"/>
        <radialGradient id="round" href="#base" cx="50" cy="60" r="40" fx="200" fy="60"/>
        <linearGradient id="loopA" href="#loopB"/><linearGradient id="loopB" href="#loopA"/></defs>
        <rect id="a" width="10" height="10" fill='url(#child)'/>
        <rect id="b" width="10" height="10" stroke='url(#round)'/>
        <rect id="c" width="10" height="10" fill='url(#loopA)'/>
        <rect id="d" width="10" height="10" fill="url(#missing) green"/>)"));
    ASSERT_TRUE(svg.root);
    svg::Model* a = svg.model("a");
    ASSERT_TRUE(a->fillPaint && a->fillPaint->colorRamp());
    EXPECT_EQ(a->fillPaint->start(), Vec2(0, 0));
    EXPECT_EQ(a->fillPaint->end(), Vec2(300, 0));
    EXPECT_EQ(a->fillPaint->colorRamp()->stops().size(), 2u);
    EXPECT_EQ(a->fillPaint->colorRamp()->spreadMode(), vg::ColorRamp::Repeat);
    // Only the gradientTransform goes on the fill paint matrix, since user-space units need no box
    // mapping.
    EXPECT_EQ(a->transform().fillPaintMatrix, Mat3::translation(5, 0));

    svg::Model* b = svg.model("b");
    ASSERT_TRUE(b->strokePaint);
    EXPECT_EQ(b->strokePaint->paintType(), vg::Paint::Radial);
    // A radial paint's start is its centre (cx, cy) and its radius is r; the focus is its end
    // point.
    EXPECT_EQ(b->strokePaint->start(), Vec2(50, 60));
    EXPECT_FLOAT_EQ(b->strokePaint->radius(), 40);
    EXPECT_NEAR(b->strokePaint->end().x, 50 + 40 * 0.999f, 1e-3); // the focus is pulled inside
    EXPECT_FALSE(b->transform().flags & T::StrokePaintChain);     // user space: nothing to map

    EXPECT_EQ(svg.model("c")->fillPaint.get(), nullptr); // a loop has no stops: nothing is drawn
    ASSERT_TRUE(svg.model("d")->fillPaint);
    // green is 0 128 0, so its green channel is 128/255.
    EXPECT_EQ(svg.model("d")->fillPaint->color(), Vec4(0, 128 / 255.0f, 0, 1)); // the fallback
}

// The body's four elements are on the second to fifth lines of the SVG text; the first rect is
// valid and gives no message.
TEST(SvgImport, UnsupportedFeaturesWarnWithFileAndLine) {
    Imported svg(svgDocument("<rect width=\"1\" height=\"1\"/>\n<text x=\"1\">hi</text>\n"
                             "<rect width=\"1\" height=\"1\" filter=\"url(#f)\"/>\n<use href=\"#a\" x=\"2\"/>"));
    ASSERT_TRUE(svg.root);
    const auto messages = svg.messages();
    // A skipped element gives one warning, not one more for each attribute.
    ASSERT_EQ(messages.size(), 3u) << testing::PrintToString(messages);
    // This import gets no scene assets, and the <text> element is skipped with a single warning.
    EXPECT_EQ(messages[0], "art.svg:3: warning: element <text> is not supported; skipped");
    // The filter reference is ignored, and the rect is still imported.
    EXPECT_EQ(messages[1], "art.svg:4: warning: filter is not supported; ignored");
    EXPECT_EQ(messages[2], "art.svg:5: warning: <use>: no element with id \"a\"; skipped");
}

// Builds a document of `depth` empty nested groups, all on the body's one line.
std::string deeplyNested(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += "<g>";
    for (int i = 0; i < depth; ++i)
        body += "</g>";
    return svgDocument(body);
}

// Each text fails. The root must be null, and there must be exactly one message, starting with the
// expected text. The message for the self-referring entity carries no line number.
TEST(SvgImport, ErrorsNameTheLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"broken XML", "<svg>\n<g>\n</svg>", "art.svg:3: error: XML error"},
        {"not SVG", "<html/>", "art.svg:1: error: the root element is <html>"},
        {"nesting too deep for the recursive walk", deeplyNested(300), "art.svg:2: error: elements are nested"},
        {"entities expanding into each other", R"(<!DOCTYPE svg [<!ENTITY a "&a;">]><svg>&a;</svg>)",
         "art.svg: error: entity \"a\" refers to itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text is passed as it is, not through svgDocument, so the root element and the line
        // numbers are the case's own.
        Imported svg(c.text);
        EXPECT_FALSE(svg.root);
        const auto messages = svg.messages();
        ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
        // rfind from position 0 only finds the text at the very start, so this is a prefix check.
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    }
}

// Values librsvg reads past, drawing what it can: the element is drawn as
// librsvg draws it and the warning names the line.
TEST(SvgImport, UnreadableValuesDrawAsLibrsvgDraws) {
    // Each case must still import, with exactly one warning that starts with the given text.
    struct Case {
        const char* what;
        std::string element;
        const char* message;
        std::vector<uint8_t> commands; // of the model "s"; none when it is not drawn
    } cases[] = {
        {"malformed path data: the commands before the fault", R"(<path id="s" d="M0 0 L5 5 L5"/>)",
         "art.svg:2: warning: malformed path data at character 12", {Path::MoveTo, Path::LineTo}},
        {"a bad transform is left out", R"x(<rect id="s" width="1" height="1" transform="turn(3)"/>)x",
         "art.svg:2: warning: bad transform", {Path::MoveTo, Path::HLineTo, Path::VLineTo, Path::HLineTo, Path::ClosePath}},
        {"an unreadable length takes its default", R"(<rect id="s" x="zz" width="1" height="1"/>)",
         "art.svg:2: warning: cannot read x \"zz\"",
         {Path::MoveTo, Path::HLineTo, Path::VLineTo, Path::HLineTo, Path::ClosePath}},
        {"an unreadable points list draws nothing", R"(<polyline id="s" points="0 0 5 5 x"/>)",
         "art.svg:2: warning: cannot read the points", {}},
        {"an odd points list draws nothing", R"(<polygon id="s" points="0 0 5 5 5"/>)",
         "art.svg:2: warning: odd number of coordinates", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Imported svg(svgDocument(c.element));
        ASSERT_TRUE(svg.root);
        const auto messages = svg.messages();
        ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
        svg::Model* model = svg.model("s");
        // An empty command list stands for an element that must not be imported at all.
        if (c.commands.empty()) {
            EXPECT_FALSE(model);
        } else {
            ASSERT_TRUE(model && model->path);
            EXPECT_EQ(model->path->commands(), c.commands);
        }
    }
}

// Values librsvg reads past keep what was inherited; a view box without
// area draws nothing.
TEST(SvgImport, UnknownDisplayAndVisibilityKeepTheInheritedValue) {
    // Visibility on a child can undo a hidden group, while display none on a group hides even an
    // inline child. visibility collapse hides like hidden. A view box of zero width draws nothing
    // and gives no message, while a negative one is refused with a warning and ignored.
    const struct {
        const char* element;
        bool drawn;
        const char* message; // the only one, or none
    } cases[] = {
        {R"(<rect id="s" width="1" height="1" display="bogus"/>)", true, "art.svg:2: warning: unknown display \"bogus\""},
        {R"(<rect id="s" width="1" height="1" display="block"/>)", true, nullptr},
        {R"(<g display="none"><rect id="s" width="1" height="1" display="inline"/></g>)", false, nullptr},
        {R"(<rect id="s" width="1" height="1" visibility="bogus"/>)", true,
         "art.svg:2: warning: unknown visibility \"bogus\""},
        {R"(<g visibility="hidden"><rect id="s" width="1" height="1" visibility="bogus"/></g>)", false,
         "art.svg:2: warning: unknown visibility \"bogus\""},
        {R"(<g visibility="hidden"><rect id="s" width="1" height="1" visibility="visible"/></g>)", true, nullptr},
        {R"(<rect id="s" width="1" height="1" style="visibility: collapse"/>)", false, nullptr},
        {R"(<svg width="10" height="10" viewBox="0 0 0 10"><rect id="s" width="1" height="1"/></svg>)", false, nullptr},
        {R"(<svg width="10" height="10" viewBox="0 0 -1 10"><rect id="s" width="1" height="1"/></svg>)", true,
         "art.svg:2: warning: cannot read viewBox; ignored"},
        {R"(<a href="#x" target="_blank" rel="noopener" aria-label="x"><rect id="s" width="1" height="1" lang="en"/></a>)",
         true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        Imported svg(svgDocument(c.element));
        ASSERT_TRUE(svg.root);
        svg::Model* model = svg.model("s");
        // A model that exists but lacks the Visible flag counts as not drawn, as does a missing
        // model.
        EXPECT_EQ(model != nullptr && model->hasFlag(svg::Node::Visible), c.drawn);
        const auto messages = svg.messages();
        if (!c.message) {
            EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
        } else {
            ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
            EXPECT_EQ(messages[0], c.message);
        }
    }
}

// A bounding-box gradient on a shape without area: the fallback colour,
// else nothing with a warning.
TEST(SvgImport, GradientsOnShapesWithoutAreaFallBack) {
    // Lines have no area, so the default bounding-box gradient cannot be mapped onto them; the
    // fallback after url() is used instead.
    Imported svg(svgDocument(R"svg(<linearGradient id="g"><stop stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
        <line id="fallback" x2="10" stroke="url(#g) #00ff00" stroke-opacity="0.5"/>
        <line id="none" x2="10" stroke="url(#g) none"/>
        <line id="bare" x2="10" stroke="url(#g)"/>)svg"));
    ASSERT_TRUE(svg.root);
    const auto messages = svg.messages();
    ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
    // Only bare warns, from the fifth line of the SVG text. The line with an explicit none
    // fallback is left without a stroke and gives no message.
    EXPECT_EQ(messages[0], "art.svg:5: warning: a bounding-box gradient on a shape without area draws nothing");
    svg::Model* fallback = svg.model("fallback");
    ASSERT_TRUE(fallback && fallback->strokePaint);
    // The fallback #00ff00 takes the stroke-opacity 0.5 as its alpha.
    EXPECT_EQ(fallback->strokePaint->color(), Vec4(0, 1, 0, 0.5f));
    EXPECT_FALSE(svg.model("none") && svg.model("none")->strokePaint);
    EXPECT_FALSE(svg.model("bare") && svg.model("bare")->strokePaint);
}

// Worked example: with onlyId set to wanted, other is left out, and wanted keeps the product of
// its ancestors' matrices. (0, 0) moves by translate(1 1) to (1, 1), is scaled to (2, 2), and is
// moved to (102, 2).
TEST(SvgImport, OneElementByIdWithItsAncestorsMatrices) {
    Imported svg(svgDocument(R"(<g transform='translate(100 0)'><g transform='scale(2)'>
        <rect id="other" width="1" height="1"/><rect id="wanted" width="1" height="1" transform='translate(1 1)'/>
        </g></g>)"),
                 "wanted");
    ASSERT_TRUE(svg.root);
    EXPECT_EQ(svg.model("other"), nullptr);
    svg::Model* wanted = svg.model("wanted");
    ASSERT_TRUE(wanted);
    EXPECT_EQ(wanted->transform().preMatrix.transformPoint({0, 0}), Vec2(102, 2));
    // An id that no element has gives no root.
    Imported missing(svgDocument("<rect id=\"a\" width=\"1\" height=\"1\"/>"), "b");
    EXPECT_FALSE(missing.root);
}

// Counts the node, its later siblings and all their descendants.
int countNodes(const svg::Node* node) {
    int n = 0;
    for (; node; node = node->nextSibling())
        n += 1 + countNodes(node->firstChild());
    return n;
}

// True when any message starts with `start`; used where a case may give more than one message.
bool anyMessageStartsWith(const std::vector<std::string>& messages, const std::string& start) {
    for (const std::string& m : messages)
        if (m.rfind(start, 0) == 0) return true;
    return false;
}

// Three uses: of a plain rect, of a group with its own fill, and of a symbol whose view box must
// fit the use's width and height.
TEST(SvgImport, UseCopiesShapesGroupsAndSymbols) {
    Imported svg(svgDocument(R"(<defs><rect id="r" width="10" height="10"/>
        <g id="g" fill="green"><circle id="c" r="5"/></g>
        <symbol id="s" viewBox="0 0 10 10" preserveAspectRatio="xMinYMin"><rect id="sr" width="10" height="10"/></symbol></defs>
        <use id="u1" href="#r" x="5" y="6" fill="red" transform='scale(2)'/>
        <use id="u2" xlink:href="#g" x="100" fill="blue"/>
        <use id="u3" href="#s" x="50" y="50" width="40" height="20"/>)"));
    ASSERT_TRUE(svg.root) << testing::PrintToString(svg.messages());
    EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
    // The use is a group at transform * translate(x, y); the copy keeps its
    // own coordinates and takes the use's properties where it has none.
    svg::Node* u1 = findIn(svg.root.get(), "u1");
    ASSERT_TRUE(u1);
    // Worked example: scale(2) applied after translate(5, 6) takes (0, 0) to (5, 6) and then to
    // (10, 12).
    EXPECT_EQ(u1->transform().preMatrix.transformPoint({0, 0}), Vec2(10, 12));
    // The copied rect keeps the name r and is found under u1.
    svg::Model* r = dynamic_cast<svg::Model*>(findIn(u1, "r"));
    ASSERT_TRUE(r && r->fillPaint);
    EXPECT_EQ(r->fillPaint->color(), Vec4(1, 0, 0, 1));
    // The group's own fill wins over the use's.
    svg::Model* c = dynamic_cast<svg::Model*>(findIn(findIn(svg.root.get(), "u2"), "c"));
    ASSERT_TRUE(c && c->fillPaint);
    EXPECT_EQ(c->fillPaint->color(), Vec4(0, 128 / 255.0f, 0, 1));
    // The symbol's view box fits the use's 40 x 20 at the top left: scale 2.
    svg::Node* u3 = findIn(svg.root.get(), "u3");
    ASSERT_TRUE(u3);
    // The symbol's node, named after its id, is searched for from u3's first child.
    svg::Node* s = findIn(u3->firstChild(), "s");
    ASSERT_TRUE(s);
    // The full mapping of the symbol's content is the use's matrix times the symbol's. The 10 x 10
    // view box meets the 40 x 20 area at scale 2, the smaller of 4 and 2. xMinYMin puts it at the
    // use's (50, 50), so (10, 10) lands at (70, 70).
    const Mat3 m = u3->transform().preMatrix * s->transform().preMatrix;
    EXPECT_EQ(m.transformPoint({10, 10}), Vec2(70, 70));
    // The definitions themselves are not drawn.
    EXPECT_EQ(findIn(svg.root.get(), "r"), r);
}

// The first child needs an extension, and the second a language, that the import does not accept.
// The third names a feature and is the one drawn, so the fourth is left out. Unmet conditions give
// no warnings.
TEST(SvgImport, SwitchDrawsItsFirstChildWhoseConditionsHold) {
    Imported svg(svgDocument(R"(<switch id="s">
        <foreignObject requiredExtensions="http://ns.adobe.com/AdobeIllustrator/10.0/"/>
        <rect id="lang" systemLanguage="en" width="1" height="1"/>
        <rect id="chosen" requiredFeatures="http://www.w3.org/TR/SVG11/feature#Shape" width="1" height="1"/>
        <rect id="later" width="1" height="1"/></switch>)"));
    ASSERT_TRUE(svg.root);
    EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
    EXPECT_TRUE(svg.model("chosen"));
    EXPECT_FALSE(svg.model("lang"));
    EXPECT_FALSE(svg.model("later"));
}

// Every case must still import with a root. Its warning may be one of several, so only its
// presence is checked.
TEST(SvgImport, UseLoopsAndFloodsEndWithAWarning) {
    struct Case {
        const char* what;
        std::string body;
        const char* warning;
    } cases[] = {
        {"a group using itself", R"(<g id="a"><rect width="1" height="1"/><use href="#a" x="2"/></g>)",
         "art.svg:2: warning: <use> of \"#a\" copies itself"},
        {"two uses using each other",
         R"(<defs><g id="a"><rect width="1" height="1"/><use href="#b"/></g><g id="b"><use href="#a"/></g></defs>
            <use href="#a"/>)",
         "art.svg:2: warning: <use> of \"#b\" copies itself"},
        {"a use of itself", R"(<use id="u" href="#u"/>)", "art.svg:2: warning: <use> of \"#u\" copies itself"},
        {"missing and external references", R"(<use href="#nothing"/>)",
         "art.svg:2: warning: <use>: no element with id \"nothing\""},
        {"another file", R"(<use href="other.svg#a"/>)", "art.svg:2: warning: <use> of \"other.svg#a\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Imported svg(svgDocument(c.body));
        ASSERT_TRUE(svg.root);
        EXPECT_TRUE(anyMessageStartsWith(svg.messages(), c.warning)) << testing::PrintToString(svg.messages());
    }
}

// Ten levels of ten uses of the level below would copy 10^10 elements.
std::string billionLaughs() {
    std::string body = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= 10; ++level) {
        body += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i)
            body += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        body += "</g>";
    }
    return svgDocument(body + "</defs><use href=\"#l10\"/>");
}

TEST(SvgImport, UseCopiesAreBounded) {
    Imported laughs(billionLaughs());
    ASSERT_TRUE(laughs.root);
    // The copies stop near the bound of 20000 elements; the limit here allows twice that plus a
    // margin of 100.
    EXPECT_LT(countNodes(laughs.root.get()), 2 * 20000 + 100);
    EXPECT_TRUE(anyMessageStartsWith(laughs.messages(), "art.svg:2: warning: <use> copies more than 20000 elements"))
        << testing::PrintToString(laughs.messages());
    // The bound gives at most two messages, not one per refused copy.
    EXPECT_LE(laughs.messages().size(), 2u) << testing::PrintToString(laughs.messages());

    // A chain of uses deeper than the bound stops with a warning.
    std::string chain = "<defs><rect id=\"c0\" width=\"1\" height=\"1\"/>";
    // c1 to c40 each use the one before, so drawing c40 nests 40 copies, more than the bound of
    // 32.
    for (int i = 1; i <= 40; ++i)
        chain += "<use id=\"c" + std::to_string(i) + "\" href=\"#c" + std::to_string(i - 1) + "\"/>";
    Imported deep(svgDocument(chain + "</defs><use href=\"#c40\"/>"));
    ASSERT_TRUE(deep.root);
    EXPECT_TRUE(anyMessageStartsWith(deep.messages(), "art.svg:2: warning: <use> copies are nested more than 32"))
        << testing::PrintToString(deep.messages());
}

// Specificity and order decide as in CSS. The sheet beats presentation attributes but not the
// style attribute, unless the sheet's declaration is !important.
TEST(SvgImport, StyleSheetsCascade) {
    Imported svg(svgDocument(R"(<style>
        /* a comment { with braces } */
        rect { fill: red; stroke: blue }
        .a { fill: lime }
        .a.b { fill: navy }
        #i { fill: gold }
        g > .c { fill: teal }
        g .d, .e { fill: purple }
        .f { fill: black !important }
        .order { fill: red } .order { fill: white }
      </style>
      <rect id="plain" width="1" height="1" fill="green"/>
      <rect id="one" class="a" width="1" height="1"/>
      <rect id="two" class="b  a" width="1" height="1"/>
      <rect id="i" class="a b" width="1" height="1"/>
      <rect id="styled" class="a" width="1" height="1" style="fill: maroon"/>
      <rect id="important" class="f" width="1" height="1" style="fill: maroon"/>
      <rect id="late" class="order" width="1" height="1"/>
      <g><rect id="child" class="c" width="1" height="1"/><g><rect id="grandchild" class="c d" width="1" height="1"/></g></g>
      <rect id="grouped" class="e" width="1" height="1"/>)"));
    ASSERT_TRUE(svg.root);
    EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
    auto fill = [&](const char* name) {
        svg::Model* m = svg.model(name);
        // A missing model or fill returns (-1, -1, -1, -1), which no colour equals, so the check
        // fails instead of dereferencing null.
        return m && m->fillPaint ? m->fillPaint->color() : Vec4(-1, -1, -1, -1);
    };
    // Named CSS colours: navy, maroon, teal and purple use 128 for their half channels, and gold
    // uses 215 for green.
    const Vec4 red(1, 0, 0, 1), lime(0, 1, 0, 1), navy(0, 0, 128 / 255.0f, 1), gold(1, 215 / 255.0f, 0, 1);
    const Vec4 maroon(128 / 255.0f, 0, 0, 1), teal(0, 128 / 255.0f, 128 / 255.0f, 1);
    const Vec4 purple(128 / 255.0f, 0, 128 / 255.0f, 1);
    EXPECT_EQ(fill("plain"), red);       // the sheet beats the presentation attribute
    EXPECT_EQ(fill("one"), lime);        // a class beats a type
    EXPECT_EQ(fill("two"), navy);        // two classes beat one
    EXPECT_EQ(fill("i"), gold);          // an id beats classes
    EXPECT_EQ(fill("styled"), maroon);   // the style attribute beats the sheet
    EXPECT_EQ(fill("important"), Vec4(0, 0, 0, 1)); // unless the sheet's is important
    EXPECT_EQ(fill("late"), Vec4(1, 1, 1, 1));      // equal specificity: the later rule
    // child's fill comes from g > .c. grandchild matches g > .c through the inner g, and g .d as
    // well. Both rules weigh one type and one class, so the later purple rule wins.
    EXPECT_EQ(fill("child"), teal);
    EXPECT_EQ(fill("grandchild"), purple); // not a child of the outer g, a descendant of both
    EXPECT_EQ(fill("grouped"), purple);
    ASSERT_TRUE(svg.model("one")->strokePaint);
    // The type rule's stroke still applies where a class rule sets only the fill.
    EXPECT_EQ(svg.model("one")->strokePaint->color(), Vec4(0, 0, 1, 1));
}

// Structural pseudo-classes and :not(): which of the children of
// <g><a/><b/><a/><a/><b/><a/></g> each selector matches (1 to 6), and the
// selectors refused.
TEST(SvgStyleSheet, StructuralPseudoClasses) {
    pugi::xml_document document;
    // The last a holds text, so :empty matches only the first five children; the trailing c is a
    // sibling of g, not one of its children.
    ASSERT_TRUE(document.load_string("<svg><g><a/><b/><a/><a/><b/><a>x</a></g><c/></svg>"));
    // Worked examples: 3n+1 gives 1, 4 and 7, and only 1 and 4 exist. The a's are at 1, 3, 4 and
    // 6, so a:nth-last-of-type(2) is 4. :not(b) drops 2 from the even positions 2, 4 and 6,
    // leaving 4 and 6.
    const struct {
        const char* selector;
        std::vector<int> matched; // positions among the children of <g>; empty with `refused`
        bool refused = false;
    } cases[] = {
        {":first-child", {1}},
        {":last-child", {6}},
        {":nth-child(odd)", {1, 3, 5}},
        {":nth-child(EVEN)", {2, 4, 6}},
        {":nth-child(3n+1)", {1, 4}},
        {":nth-child( -n + 3 )", {1, 2, 3}},
        {":nth-child(n+5)", {5, 6}},
        {":nth-child(0n+2)", {2}},
        {":nth-child(4)", {4}},
        {":nth-child(-2)", {}},
        {":nth-last-child(2)", {5}},
        {"a:first-of-type", {1}},
        {"a:last-of-type", {6}},
        {"b:nth-of-type(2)", {5}},
        {"a:nth-last-of-type(2)", {4}},
        {"b:only-of-type", {}},
        {":empty", {1, 2, 3, 4, 5}},
        {":only-child", {}},
        {":hover", {}, true},
        {":nth-child(2n+)", {}, true},
        {":nth-child(1234567)", {}, true},
        {":nth-child(3", {}, true},
        {":not(a)", {2, 5}},
        {"a:not(:first-child, :last-child)", {3, 4}},
        {":not(:empty)", {6}},
        {":not(b):nth-child(even)", {4, 6}},
        {":not(a b)", {}, true},
        {":not(:not(a))", {}, true},
        {":not(a", {}, true},
    };
    // Each selector goes into a fresh sheet. A refused selector must report exactly one warning
    // and then match nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        SvgStyleSheet sheet;
        int warnings = 0;
        // The callback's first argument is ignored here; each call counts one warning.
        sheet.add(std::string(c.selector) + " { fill: red }", [&](size_t, const std::string&) { ++warnings; });
        EXPECT_EQ(warnings, c.refused ? 1 : 0);
        std::vector<int> matched;
        int position = 0;
        for (pugi::xml_node child : document.child("svg").child("g").children()) {
            ++position;
            std::vector<const SvgStyleSheet::Declaration*> found;
            // A false result from matching stands for a spent work budget, which six children must
            // not reach. The declarations that match are appended to found.
            ASSERT_TRUE(sheet.matching(child, found));
            if (!found.empty()) matched.push_back(position);
        }
        EXPECT_EQ(matched, c.matched);
    }
    // :root is the document element, and not its children.
    SvgStyleSheet root;
    root.add(":root { fill: red }", [](size_t, const std::string&) {});
    std::vector<const SvgStyleSheet::Declaration*> found;
    // The document element matches :root, and one declaration is found for it.
    ASSERT_TRUE(root.matching(document.child("svg"), found));
    EXPECT_EQ(found.size(), 1u);
    found.clear();
    ASSERT_TRUE(root.matching(document.child("svg").child("c"), found));
    EXPECT_TRUE(found.empty());
}

// Positions among many siblings count towards the matching budget.
TEST(SvgStyleSheet, SiblingCountsStayBounded) {
    // Twenty thousand empty siblings meet four position-counting selectors, two of them counting
    // from the end. Matching must give up at some child rather than count every position for every
    // child.
    std::string text = "<svg>";
    for (int i = 0; i < 20000; ++i)
        text += "<r/>";
    text += "</svg>";
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str()));
    SvgStyleSheet sheet;
    sheet.add(":nth-last-child(1), :nth-child(100000), :nth-last-of-type(100000), :nth-of-type(1) { fill: red }",
              [](size_t, const std::string&) {});
    bool exhausted = false;
    for (pugi::xml_node child : document.child("svg").children()) {
        std::vector<const SvgStyleSheet::Declaration*> found;
        // A false result means the budget ran out. The loop still goes on, so every child is
        // tried.
        if (!sheet.matching(child, found)) exhausted = true;
    }
    EXPECT_TRUE(exhausted);
}

// In the SVG text, <style> is on the second line and each rule on the next one. So @media is on
// the third, the .ok declarations on the seventh, the text/less sheet on the ninth and the last
// sheet on the eleventh.
TEST(SvgImport, BadStyleSheetsAreSkippedWithWarnings) {
    Imported ok(svgDocument("<style>\n"
                            "@media print { rect { fill: red } }\n"
                            "rect:hover { fill: red }\n"
                            "rect::before, .ok { fill: red }\n"
                            "@import url(other.css);\n"
                            ".ok { fill: blue; ; nonsense; stroke: }\n"
                            "</style>\n"
                            "<style type=\"text/less\">rect { fill: red }</style>\n"
                            "<rect id=\"r\" class=\"ok\" width=\"1\" height=\"1\"/>\n"
                            "<style>rect { stroke: green } .broken { fill: red</style>"));
    ASSERT_TRUE(ok.root);
    const auto messages = ok.messages();
    EXPECT_EQ(messages[0], "art.svg:3: warning: the at-rule @media is not supported; skipped");
    EXPECT_EQ(messages[1].rfind("art.svg:4: warning: the selector :hover is not supported", 0), 0u) << messages[1];
    // The ::before rule may be reported in any words, so only the start of its message is checked.
    EXPECT_EQ(messages[2].rfind("art.svg:5: warning: ", 0), 0u) << messages[2];
    EXPECT_EQ(messages[3], "art.svg:6: warning: the at-rule @import is not supported; skipped");
    // Only nonsense warns: the next message is already the one for the text/less sheet, so the
    // empty declaration and the valueless stroke give none.
    EXPECT_EQ(messages[4], "art.svg:7: warning: cannot read style declaration \"nonsense\"");
    EXPECT_EQ(messages[5], "art.svg:9: warning: a style sheet of type \"text/less\" is not supported; skipped");
    svg::Model* r = ok.model("r");
    ASSERT_TRUE(r && r->fillPaint);
    // The .ok rule's blue holds; the red rules from the refused parts and the text/less sheet do
    // not apply.
    EXPECT_EQ(r->fillPaint->color(), Vec4(0, 0, 1, 1));
    // The rule before the unclosed block still counts.
    ASSERT_TRUE(r->strokePaint);
    EXPECT_EQ(r->strokePaint->color(), Vec4(0, 128 / 255.0f, 0, 1));
}

TEST(SvgImport, HostileStyleSheetsStayBounded) {
    // Many descendant combinators over a deep tree: matching would
    // backtrack without end; its work is bounded.
    // The outermost compound never matches, so every way of placing the 29
    // others along 200 ancestors would be tried.
    std::string selector = "a ";
    for (int i = 0; i < 29; ++i)
        selector += "g ";
    std::string css = "<style>";
    for (int i = 0; i < 50; ++i)
        css += selector + "rect { fill: red }\n";
    css += "</style>";
    std::string nested;
    for (int i = 0; i < 200; ++i)
        nested += "<g>";
    nested += "<rect width=\"1\" height=\"1\"/>";
    for (int i = 0; i < 200; ++i)
        nested += "</g>";
    // Each of the 50 rules ends with a newline, so the closing tag, the nested groups and the rect
    // share the 52nd line of the SVG text, where the warning is reported.
    Imported svg(svgDocument(css + nested));
    ASSERT_TRUE(svg.root);
    EXPECT_TRUE(anyMessageStartsWith(svg.messages(), "art.svg:52: warning: matching the style sheet takes too long"))
        << testing::PrintToString(svg.messages());
    // Garbage and unbalanced text end without a crash.
    for (const char* text : {"}}}}{{{{", "a{", "@", "/* never closed", "{fill:red}", "[", ":", "a > > b {}", ".{}",
                             "#{}", "a[b=\"c]{fill:red}"}) {
        SCOPED_TRACE(text);
        Imported bad(svgDocument(std::string("<style><![CDATA[") + text + "]]></style><rect width=\"1\" height=\"1\"/>"));
        EXPECT_TRUE(bad.root);
    }
}

// Four nested viewports: one with a view box mapped to its right, one whose content fits, one with
// overflow visible and one of zero width.
TEST(SvgImport, NestedViewportsMapAndClip) {
    Imported svg(svgDocument(R"(<svg id="v" x="10" y="20" width="100" height="50" viewBox="0 0 10 10" preserveAspectRatio="xMaxYMid meet">
          <rect id="over" x="-5" width="20" height="10"/></svg>
        <svg id="inside" width="100" height="100"><rect width="10" height="10"/></svg>
        <svg id="visible" width="10" height="10" overflow="visible"><rect width="100" height="10"/></svg>
        <svg id="nothing" width="0" height="10"><rect width="100" height="10"/></svg>)",
                             R"( width="400" height="300")"));
    ASSERT_TRUE(svg.root);
    EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
    svg::Node* v = findIn(svg.root.get(), "v");
    ASSERT_TRUE(v);
    // 10 x 10 into 100 x 50: scale 5, at the right.
    EXPECT_EQ(v->transform().preMatrix.transformPoint({0, 0}), Vec2(60, 20));
    // Worked example: the smaller scale is 5 (100/10 against 50/10), which makes the content 50 x
    // 50. xMax puts it 50 to the right of x 10, at 60, and YMid needs no shift because the heights
    // match.
    EXPECT_EQ(v->transform().preMatrix.transformPoint({10, 10}), Vec2(110, 70));
    // Overflowing content is clipped to the viewport; content inside, or
    // with overflow visible, is not.
    EXPECT_TRUE(findIn(svg.root.get(), "v viewport clip"));
    svg::Model* mask = svg.model("v viewport");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->localBounds().min, Vec2(10, 20));
    EXPECT_EQ(mask->localBounds().max, Vec2(110, 70));
    EXPECT_FALSE(findIn(svg.root.get(), "inside viewport clip"));
    EXPECT_FALSE(findIn(svg.root.get(), "visible viewport clip"));
    EXPECT_TRUE(findIn(svg.root.get(), "visible"));
    // A viewport of zero width is left out together with its content.
    EXPECT_FALSE(findIn(svg.root.get(), "nothing"));
}

// slice takes the larger scale: 8 (400/50) against 4 (400/100), so 100 x 50 becomes 800 x 400.
// xMinYMax keeps the left edge at 0 and the bottom at 400.
TEST(SvgImport, RootAspectRatio) {
    Imported svg(svgDocument("<rect width=\"1\" height=\"1\"/>",
                             R"( width="400" height="400" viewBox="0 0 100 50" preserveAspectRatio="xMinYMax slice")"));
    ASSERT_TRUE(svg.root);
    EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
    const Mat3& m = svg.root->transform().preMatrix;
    EXPECT_EQ(m.transformPoint({0, 0}), Vec2(0, 0));
    EXPECT_EQ(m.transformPoint({100, 50}), Vec2(800, 400));
    Imported bad(svgDocument("<rect width=\"1\" height=\"1\"/>",
                             R"( width="400" height="400" viewBox="0 0 100 50" preserveAspectRatio="sideways")"));
    ASSERT_TRUE(bad.root);
    ASSERT_EQ(bad.messages().size(), 1u);
    // The root element is on the first line of the SVG text, hence the line in the message.
    EXPECT_EQ(bad.messages()[0].rfind("art.svg:1: warning: cannot read preserveAspectRatio", 0), 0u);
}

// The root's size in em and ex: of its own font size, 12 by default.
TEST(SvgImport, RootSizeInEm) {
    // Worked example: with the default 12, width 10em is 120 and height 5em is 60, a scale of 1.2
    // for the 100 x 50 view box. With font-size 20, 10ex is 100, an ex being half an em. A font
    // size of 2px in the style attribute makes 10em equal 20 and the scale 0.2.
    const struct {
        const char* attributes;
        Vec2 corner; // where the view box's far corner goes
    } cases[] = {
        {R"( width="10em" height="5em" viewBox="0 0 100 50")", {120, 60}},
        {R"( width="10em" height="10ex" viewBox="0 0 100 50" font-size="20")", {200, 100}},
        {R"( width="10em" viewBox="0 0 100 50" style="font-size: 2px")", {20, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Imported svg(svgDocument("<rect width=\"1\" height=\"1\"/>", c.attributes));
        ASSERT_TRUE(svg.root);
        EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
        EXPECT_EQ(svg.root->transform().preMatrix.transformPoint({100, 50}), c.corner);
    }
}

// ---- Text spans and paint order ----

// A document with text, imported with scene assets (fonts come from the
// system's DejaVu).
struct ImportedText {
    // Declared before assets, which is built from it, so it is constructed first.
    Diagnostics diagnostics;
    SceneAssets assets{diagnostics};
    // Passed to the assets' finish once the import has succeeded.
    svg::System system;
    Ref<svg::Group> root;

    explicit ImportedText(const std::string& body) {
        // Passes the scene assets, which supply the fonts for text; the empty id imports the whole
        // document.
        root = importSvgText(svgDocument(body), "art.svg", "art", diagnostics, {}, &assets);
        if (root) assets.finish(system);
    }
    // A tree that was built is handed to a renderer and released through it before the members are
    // destroyed.
    ~ImportedText() {
        if (!root) return;
        Ref<svg::Renderer> renderer(new svg::Renderer);
        renderer->setRoot(root);
        renderer->releaseTree();
    }
    svg::Node* find(const std::string& name) { return findIn(root.get(), name); }
    // Null when the node is a group or any other type than svg::Text.
    svg::Text* text(const std::string& name) { return dynamic_cast<svg::Text*>(find(name)); }
    // All messages in one string, one per line, so tests can search it or compare it with the
    // empty string.
    std::string messages() const {
        std::string all;
        for (const auto& m : diagnostics.messages())
            all += Diagnostics::format(m) + "\n";
        return all;
    }
};

// The file of regular-weight, upright DejaVu Sans; an empty string when the font is not installed,
// which makes the text tests skip.
std::string dejaVu() { return SceneAssets::systemFontFile("DejaVu Sans", 400, false); }

// The advance of `text` in DejaVu Sans at `size`, as the importer measures it.
float advance(const std::string& text, float size) {
    std::vector<TextRun> runs;
    float width = 0;
    // kernedRuns fills in the runs and the total width; only the width is used.
    EXPECT_TRUE(kernedRuns(dejaVu(), size, text, runs, width));
    return width;
}

// Where the node's pre-matrix puts its local origin.
Vec2 placeOf(const svg::Node* node) { return node->transform().preMatrix.transformPoint({0, 0}); }

class SvgText : public ::testing::Test {
protected:
    // Each text test is skipped, not failed, when the font cannot be found.
    void SetUp() override {
        if (dejaVu().empty()) GTEST_SKIP() << "no DejaVu Sans font installed";
    }
};

// t has two spans with their own x and y. u has text before a span with dx and dy, and another
// span after that one.
TEST_F(SvgText, TspansStartLinesAndContinueWhereTheWordsBeforeEnd) {
    ImportedText svg(R"svg(<text id="t" x="10" y="20" font-family="DejaVu Sans" font-size="20" transform="translate(100 0)"><tspan id="a" x="10" y="20">ab</tspan><tspan id="b" x="30" y="50" fill="red" font-weight="bold">cd</tspan></text>
        <text id="u" x="10" y="100" font-family="DejaVu Sans" font-size="20">ab<tspan id="c" fill="blue" dx="5" dy="-3">cd</tspan><tspan id="d">ef</tspan></text>)svg");
    ASSERT_TRUE(svg.root) << svg.messages();
    EXPECT_EQ(svg.messages(), "");
    // Several pieces go under a group that carries the text's transform.
    svg::Node* t = svg.find("t");
    // A text of several pieces imports as a group carrying the text's translate(100 0), so the
    // spans' places stay their own x and y.
    ASSERT_TRUE(dynamic_cast<svg::Group*>(t));
    EXPECT_EQ(placeOf(t), Vec2(100, 0));
    svg::Text *a = svg.text("a"), *b = svg.text("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(placeOf(a), Vec2(10, 20));
    EXPECT_EQ(placeOf(b), Vec2(30, 50));
    EXPECT_EQ(a->fillPaint->color(), Vec4(0, 0, 0, 1));
    EXPECT_EQ(b->fillPaint->color(), Vec4(1, 0, 0, 1));
    // font-weight bold selects a different font file, whose name contains Bold.
    EXPECT_NE(svg.assets.fontFile(b->font.get()).find("Bold"), std::string::npos);
    // The pen goes on from the end of "ab", shifted by dx and dy, which
    // stay in force for what follows.
    svg::Text *c = svg.text("c"), *d = svg.text("d");
    ASSERT_TRUE(c && d);
    EXPECT_NEAR(placeOf(c).x, 10 + advance("ab", 20) + 5, 1e-3);
    // y is 100 shifted by dy -3.
    EXPECT_FLOAT_EQ(placeOf(c).y, 97);
    EXPECT_NEAR(placeOf(d).x, 10 + advance("ab", 20) + 5 + advance("cd", 20), 1e-3);
    EXPECT_FLOAT_EQ(placeOf(d).y, 97);
    EXPECT_EQ(c->fillPaint->color(), Vec4(0, 0, 1, 1));
}

// Positions in em and ex are of the element's own font size.
TEST_F(SvgText, PositionsInEmAreOfTheSpansFontSize) {
    // The text's font size is 20 and b's own is 10, while c is a child of the text and so has 20.
    ImportedText svg(R"svg(<text x="1em" y="100" font-family="DejaVu Sans" font-size="20"><tspan id="a" x="1em">a</tspan><tspan id="b" x="10" dy="1.5em" font-size="10">b</tspan><tspan id="c" dx="2ex">c</tspan></text>)svg");
    ASSERT_TRUE(svg.root) << svg.messages();
    EXPECT_EQ(svg.messages(), "");
    svg::Text *a = svg.text("a"), *b = svg.text("b"), *c = svg.text("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(placeOf(a), Vec2(20, 100));
    // b's dy of 1.5em is 15 at its size of 10, so 100 + 15.
    EXPECT_EQ(placeOf(b), Vec2(10, 115));
    EXPECT_NEAR(placeOf(c).x, 10 + advance("b", 10) + 20, 1e-3); // ex is half the text's 20
}

// Spans inherit from the spans around them. Each absolute x starts a chunk, which its own
// text-anchor places.
TEST_F(SvgText, NestedSpansInheritAndAnchorsApplyPerChunk) {
    ImportedText svg(R"(<text font-family="DejaVu Sans" font-size="10" text-anchor="end" fill="green"><tspan id="l1" x="200" y="20">ab<tspan id="in" fill="red" font-size="20">cd<tspan id="deep" font-style="italic">e</tspan></tspan><tspan id="back">f</tspan></tspan><tspan id="l2" x="200" y="40" text-anchor="middle">gh</tspan></text>)");
    ASSERT_TRUE(svg.root) << svg.messages();
    EXPECT_EQ(svg.messages(), "");
    svg::Text *l1 = svg.text("l1"), *in = svg.text("in"), *deep = svg.text("deep"), *back = svg.text("back"),
              *l2 = svg.text("l2");
    ASSERT_TRUE(l1 && in && deep && back && l2);
    EXPECT_EQ(deep->fillPaint->color(), Vec4(1, 0, 0, 1)); // from the span around it
    EXPECT_EQ(back->fillPaint->color(), Vec4(0, 128 / 255.0f, 0, 1));
    EXPECT_NE(svg.assets.fontFile(deep->font.get()).find("Oblique"), std::string::npos);
    EXPECT_NE(deep->font.get(), back->font.get());
    // The first chunk ends at 200: each piece moves back by the whole line.
    const float line = advance("ab", 10) + advance("cd", 20) + advance("f", 10);
    // The width of e, in an italic font at size 20, is taken from the distance between deep and
    // back rather than measured.
    const float e = placeOf(back).x - placeOf(deep).x;
    EXPECT_GT(e, 0);
    // l1 starts the line, so it sits the whole line's width, e included, to the left of 200.
    EXPECT_NEAR(placeOf(l1).x, 200 - line - e, 1e-3);
    EXPECT_NEAR(placeOf(back).x + advance("f", 10), 200, 1e-3);
    // The second chunk is centred by its own anchor.
    EXPECT_NEAR(placeOf(l2).x, 200 - advance("gh", 10) / 2, 1e-3);
    EXPECT_FLOAT_EQ(placeOf(l2).y, 40);
}

TEST_F(SvgText, WhiteSpaceAndEmptySpans) {
    // Spaces between line tspans join the line before (an end anchor sees
    // them); leading and trailing ones go; an empty span's x starts a chunk
    // while its dx is dropped; preserved space keeps every character.
    ImportedText svg(R"(<text font-family="DejaVu Sans" font-size="10" text-anchor="end">
      <tspan id="a" x="100" y="10">a</tspan>
      <tspan id="b" x="100" y="30">b</tspan>
    </text>
    <text font-family="DejaVu Sans" font-size="10" x="0" y="50"><tspan/><tspan id="e1"> c </tspan><tspan x="50"/><tspan dx="30"></tspan><tspan id="e2">d</tspan></text>
    <text id="p" font-family="DejaVu Sans" font-size="10" x="0" y="70" xml:space="preserve">  x	y </text>)");
    ASSERT_TRUE(svg.root) << svg.messages();
    EXPECT_EQ(svg.messages(), "");
    svg::Text *a = svg.text("a"), *b = svg.text("b"), *e1 = svg.text("e1"), *e2 = svg.text("e2"), *p = svg.text("p");
    ASSERT_TRUE(a && b && e1 && e2 && p);
    // The space after a counts in its line's width, so a ends one space short of 100.
    EXPECT_NEAR(placeOf(a).x, 100 - advance("a ", 10), 1e-3);
    EXPECT_NEAR(placeOf(b).x, 100 - advance("b", 10), 1e-3);
    // The leading and trailing spaces of e1 are dropped.
    EXPECT_EQ(e1->text, "c");
    EXPECT_FLOAT_EQ(placeOf(e1).x, 0);
    // The empty span with x 50 starts a new chunk, and the empty span's dx of 30 is dropped, so d
    // begins at 50.
    EXPECT_FLOAT_EQ(placeOf(e2).x, 50);
    // The tab becomes a space, and no space is removed under xml:space preserve.
    EXPECT_EQ(p->text, "  x y ");
}

TEST_F(SvgText, PositionListsAndNestingStayBounded) {
    // A list of a hundred thousand shifts: the first is used, and the rest
    // is not read.
    std::string list = "7";
    for (int i = 0; i < 100000; ++i)
        list += " 1";
    // The span's first x, 3, resets the pen, and its first dx, 7, moves it on, hence 10.
    ImportedText shifted(R"(<text x="0" y="10" font-family="DejaVu Sans" font-size="10">a<tspan id="s" dx=")" + list +
                         R"(" x="3 4 5">b</tspan></text>)");
    ASSERT_TRUE(shifted.root) << shifted.messages();
    ASSERT_TRUE(shifted.text("s"));
    EXPECT_FLOAT_EQ(placeOf(shifted.text("s")).x, 10);
    EXPECT_NE(shifted.messages().find("only the first value of dx is used"), std::string::npos);
    EXPECT_NE(shifted.messages().find("only the first value of x is used"), std::string::npos);

    // Spans nested as deep as the importer walks work; deeper is refused.
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<tspan fill=\"blue\">";
            close += "</tspan>";
        }
        return "<text font-family=\"DejaVu Sans\">" + open + "deep" + close + "</text>";
    };
    // Two hundred nested spans import with no message, while a hundred thousand fail the whole
    // import.
    ImportedText deep(nested(200));
    ASSERT_TRUE(deep.root) << deep.messages();
    EXPECT_EQ(deep.messages(), "");
    ImportedText hostile(nested(100000));
    EXPECT_FALSE(hostile.root);
    EXPECT_NE(hostile.messages().find("nested more than"), std::string::npos);

    // Many pieces in one text end at a bound, with one warning.
    std::string many;
    // Five thousand one-letter spans go past the bound on the pieces of one text.
    for (int i = 0; i < 5000; ++i)
        many += "<tspan>a</tspan>";
    ImportedText flood("<text font-family=\"DejaVu Sans\">" + many + "</text>");
    ASSERT_TRUE(flood.root);
    EXPECT_NE(flood.messages().find("pieces; the rest is skipped"), std::string::npos);
}

// t is split into two nodes, with the stroke, named "t stroke", before the fill. o has one span
// with opacity 0.5 inside a text with opacity 0.5.
TEST_F(SvgText, PaintOrderPutsTheStrokeBelowTheFill) {
    ImportedText svg(R"(<text id="t" x="0" y="20" font-family="DejaVu Sans" fill="red" stroke="black" paint-order="stroke">ab</text>
        <text id="o" x="0" y="40" font-family="DejaVu Sans" fill="red" stroke="black" opacity="0.5"><tspan id="s" opacity="0.5">ab</tspan></text>)");
    ASSERT_TRUE(svg.root) << svg.messages();
    svg::Text *below = svg.text("t stroke"), *above = svg.text("t");
    ASSERT_TRUE(below && above);
    EXPECT_EQ(below->nextSibling(), above);
    EXPECT_TRUE(!below->fillPaint && below->strokePaint);
    EXPECT_TRUE(above->fillPaint && !above->strokePaint);
    // Opacity on a span has no effect (the text's own still does); a text
    // of one piece is one node, named after the text.
    ASSERT_TRUE(svg.text("o"));
    // Only the text's opacity reaches the alpha: 0.5, not 0.25.
    EXPECT_FLOAT_EQ(svg.text("o")->fillPaint->color().w, 0.5f);
}

// The order splits the drawing only when stroke comes before fill. Keywords left out follow in the
// default order, so "markers stroke" also puts the stroke before the fill.
TEST(SvgImport, PaintOrder) {
    struct Case {
        const char* order;
        bool split; // stroke and fill drawn by two models, the stroke first
    };
    const Case cases[] = {{"normal", false}, {"fill", false},         {"stroke", true},
                          {"stroke fill markers", true}, {"markers stroke", true}, {"fill markers stroke", false},
                          {"markers", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Imported attribute(svgDocument(std::string(R"(<rect id="r" width="10" height="10" fill="red" stroke="blue" paint-order=")") + c.order + R"("/>)"));
        // The same order as a style property on a parent group, which checks that it is inherited.
        Imported property(svgDocument(std::string(R"(<g style="paint-order:)") + c.order + R"("><rect id="r" width="10" height="10" fill="red" stroke="blue"/></g>)"));
        for (Imported* svg : {&attribute, &property}) {
            ASSERT_TRUE(svg->root);
            EXPECT_TRUE(svg->messages().empty()) << testing::PrintToString(svg->messages());
            svg::Model *model = svg->model("r"), *below = svg->model("r stroke");
            ASSERT_TRUE(model);
            EXPECT_EQ(bool(below), c.split);
            EXPECT_TRUE(model->fillPaint);
            EXPECT_EQ(bool(model->strokePaint), !c.split);
            if (below) {
                EXPECT_EQ(below->nextSibling(), model);
                EXPECT_TRUE(!below->fillPaint && below->strokePaint);
                // The two models do not share one path object.
                EXPECT_NE(below->path.get(), model->path.get());
            }
        }
    }
    // Without a fill (or a stroke) nothing is split.
    Imported bare(svgDocument(R"(<rect id="r" width="10" height="10" fill="none" stroke="blue" paint-order="stroke"/>)"));
    EXPECT_FALSE(bare.model("r stroke"));
    // A keyword given twice, an unknown keyword and commas are each refused with one warning.
    for (const char* bad : {"stroke stroke", "sideways", "fill,stroke"}) {
        Imported svg(svgDocument(std::string(R"(<rect width="1" height="1" paint-order=")") + bad + R"("/>)"));
        ASSERT_EQ(svg.messages().size(), 1u) << bad;
        EXPECT_NE(svg.messages()[0].find("cannot read paint-order"), std::string::npos);
    }
}

// The first group's properties are all accepted without a message, while each of the second
// group's three values gives one warning.
TEST(SvgImport, EditorOnlyPropertiesAreSilentAndPictureChangingOnesWarn) {
    Imported quiet(svgDocument(R"(<g enable-background="new" style="enable-background:new;line-height:1.25;-inkscape-font-specification:'Sans Bold';font-variant-ligatures:normal;letter-spacing:0px;word-spacing:normal;writing-mode:lr-tb;text-align:start;mix-blend-mode:normal;isolation:auto;vector-effect:none;solid-color:#000;font-stretch:normal;font-variant:normal;text-decoration:none;shape-rendering:crispEdges"><rect width="1" height="1"/></g>)"));
    ASSERT_TRUE(quiet.root);
    EXPECT_TRUE(quiet.messages().empty()) << testing::PrintToString(quiet.messages());
    Imported loud(svgDocument(R"(<g style="letter-spacing:2px;text-decoration:underline;mix-blend-mode:multiply"><rect width="1" height="1"/></g>)"));
    ASSERT_EQ(loud.messages().size(), 3u) << testing::PrintToString(loud.messages());
    EXPECT_NE(loud.messages()[0].find("letter-spacing \"2px\" is not supported; normal is used"), std::string::npos);
}

// ---- Markers ----

constexpr double degree = 3.14159265358979323846 / 180;

// One path's expected marker vertices: the point, the direction in degrees (y grows downwards, so
// 90 points down), and whether the vertex starts, ends or lies between.
struct VertexCase {
    const char* d;
    std::vector<MarkerVertex> vertices; // angles in degrees here
};

// Worked example for the closed path: the third vertex lies between down (90) and the closing
// segment to (0, 0), up and to the left (225), so it takes 157.5. The end lies between 225 and the
// first direction, 0 read as 360, so it takes 292.5.
const VertexCase vertexCases[] = {
    {"M0 0 L10 0", {{{0, 0}, 0, MarkerVertex::Kind::Start}, {{10, 0}, 0, MarkerVertex::Kind::End}}},
    // A right-angled corner takes the bisector.
    {"M0 0 L10 0 L10 10",
     {{{0, 0}, 0, MarkerVertex::Kind::Start},
      {{10, 0}, 45, MarkerVertex::Kind::Mid},
      {{10, 10}, 90, MarkerVertex::Kind::End}}},
    // Relative, horizontal and vertical commands; a zero-length segment
    // lends the directions of its neighbours.
    {"m10 10 h10 l0 0 v10",
     {{{10, 10}, 0, MarkerVertex::Kind::Start},
      {{20, 10}, 45, MarkerVertex::Kind::Mid},
      {{20, 10}, 45, MarkerVertex::Kind::Mid},
      {{20, 20}, 90, MarkerVertex::Kind::End}}},
    // A closed path ends bisecting the last and the first directions.
    {"M0 0 H10 V10 Z",
     {{{0, 0}, 0, MarkerVertex::Kind::Start},
      {{10, 0}, 45, MarkerVertex::Kind::Mid},
      {{10, 10}, 157.5, MarkerVertex::Kind::Mid},
      {{0, 0}, 292.5, MarkerVertex::Kind::End}}},
    // A curve whose first control point is its start leaves towards the
    // second one.
    {"M0 0 C0 0 10 10 10 0", {{{0, 0}, 45, MarkerVertex::Kind::Start}, {{10, 0}, 270, MarkerVertex::Kind::End}}},
    // A half circle, sweeping clockwise on screen: it leaves upwards and
    // arrives downwards.
    {"M0 0 A10 10 0 0 1 20 0", {{{0, 0}, 270, MarkerVertex::Kind::Start}, {{20, 0}, 90, MarkerVertex::Kind::End}}},
    // A lone move-to is a vertex without direction and no end.
    {"M5 5", {{{5, 5}, 0, MarkerVertex::Kind::Start}}},
    // A second subpath: the first one's end has no vertex, the second's
    // start bisects across the gap (as librsvg draws it).
    {"M0 0 L10 0 M20 0 L20 10",
     {{{0, 0}, 0, MarkerVertex::Kind::Start},
      {{20, 0}, 45, MarkerVertex::Kind::Mid},
      {{20, 10}, 90, MarkerVertex::Kind::End}}},
};

TEST(SvgMarkers, VerticesAndDirectionsFollowLibrsvg) {
    for (const VertexCase& c : vertexCases) {
        SCOPED_TRACE(c.d);
        PathData data;
        PathDataError error;
        // The path text is parsed first; markerVertices works on the parsed data, here with a
        // limit of 100 vertices.
        ASSERT_TRUE(parsePathData(c.d, data, error));
        std::vector<MarkerVertex> got;
        // True means every vertex fit within the limit.
        EXPECT_TRUE(markerVertices(data, 100, got));
        ASSERT_EQ(got.size(), c.vertices.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(got[i].at.x, c.vertices[i].at.x, 1e-4);
            EXPECT_NEAR(got[i].at.y, c.vertices[i].at.y, 1e-4);
            EXPECT_NEAR(got[i].angle / degree, c.vertices[i].angle, 1e-3);
            EXPECT_EQ(got[i].kind, c.vertices[i].kind);
        }
    }
    // The limit holds.
    PathData many;
    PathDataError error;
    ASSERT_TRUE(parsePathData("M0 0 L1 0 L2 0 L3 0 L4 0", many, error));
    std::vector<MarkerVertex> got;
    // Five points with a limit of 3 give false, and the first three vertices are kept.
    EXPECT_FALSE(markerVertices(many, 3, got));
    EXPECT_EQ(got.size(), 3u);
}

TEST(SvgMarkers, OrientValues) {
    // Each text is read or refused, and for those read the flags and the angle in degrees are
    // compared. 100grad is 90 degrees and 1rad about 57.29578; turns and lengths are refused.
    const struct {
        const char* text;
        bool ok, automatic, reverse;
        double degrees;
    } cases[] = {{"auto", true, true, false, 0},       {"auto-start-reverse", true, true, true, 0},
                 {"30", true, false, false, 30},       {" -45deg ", true, false, false, -45},
                 {"0.25turn", false, false, false, 0}, {"100grad", true, false, false, 90},
                 {"1rad", true, false, false, 57.29578}, {"left", false, false, false, 0},
                 {"30px", false, false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MarkerOrient orient;
        ASSERT_EQ(parseMarkerOrient(c.text, orient), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(orient.automatic, c.automatic);
        EXPECT_EQ(orient.reverseAtStart, c.reverse);
        EXPECT_NEAR(orient.angle / degree, c.degrees, 1e-3);
    }
    MarkerOrient reverse;
    ASSERT_TRUE(parseMarkerOrient("auto-start-reverse", reverse));
    // With auto-start-reverse, the start vertex turns half a circle more, 10 + 180 = 190, while
    // the end keeps 10.
    EXPECT_NEAR(markerRotation(reverse, {{0, 0}, 10 * degree, MarkerVertex::Kind::Start}) / degree, 190, 1e-3);
    EXPECT_NEAR(markerRotation(reverse, {{0, 0}, 10 * degree, MarkerVertex::Kind::End}) / degree, 10, 1e-3);
}

// p sets marker-end as an attribute. q gets the marker shorthand from the style sheet and turns
// its start off in the style attribute.
TEST(SvgImport, MarkersArePlacedTurnedAndScaled) {
    Imported svg(svgDocument(R"svg(<style>.s { marker: url(#m) }</style>
<marker id="m" viewBox="0 0 20 20" markerWidth="5" markerHeight="5" refX="10" refY="20" orient="auto">
  <rect id="box" width="20" height="20" fill="red"/></marker>
<path id="p" d="M10 10 L10 50" stroke="black" stroke-width="2" marker-end="url(#m)"/>
<g transform="translate(100 0)"><polyline class="s" id="q" points="0 0 10 0" stroke-width="3" stroke="blue"
  style="marker-start: none"/></g>)svg"));
    ASSERT_TRUE(svg.root) << testing::PrintToString(svg.messages());
    EXPECT_TRUE(svg.messages().empty()) << testing::PrintToString(svg.messages());
    std::vector<const svg::Node*> instances;
    // Collects the marker instances, named after the marker's id, in tree order, recursing through
    // std::function.
    std::function<void(const svg::Node*)> collect = [&](const svg::Node* n) {
        for (; n; n = n->nextSibling()) {
            if (n->name() == "m marker") instances.push_back(n);
            collect(n->firstChild());
        }
    };
    collect(svg.root.get());
    // One marker on the path's end; the polyline's end only (its start
    // marker is none; the marker is not drawn on the mid vertices of a
    // two-point line).
    ASSERT_EQ(instances.size(), 2u);
    // The path goes down (90 degrees): the reference point (10, 20) of the
    // view box lands on the end, the box scaled by 5 / 20 and the stroke
    // width 2, turned a quarter.
    const Mat3& m = instances[0]->transform().preMatrix;
    const Vec2 ref = m.transformPoint({10, 20}), corner = m.transformPoint({0, 0});
    EXPECT_NEAR(ref.x, 10, 1e-4);
    EXPECT_NEAR(ref.y, 50, 1e-4);
    EXPECT_NEAR(corner.x, 10 + 10, 1e-4); // (-10, -20) * 0.5, turned a quarter: (10, -5)
    EXPECT_NEAR(corner.y, 50 - 5, 1e-4);
    // The instance sits beside its polyline, under the translated group.
    ASSERT_EQ(instances[1]->parent()->name(), "g");
    // The parent's matrix times the instance's gives the mapping into the root's coordinates.
    const Mat3 q = instances[1]->parent()->transform().preMatrix * instances[1]->transform().preMatrix;
    // The polyline's end (10, 0) inside the group is (110, 0) after translate(100 0), and the
    // reference point lands there with direction 0.
    EXPECT_NEAR(q.transformPoint({10, 20}).x, 110, 1e-4);
    EXPECT_NEAR(q.transformPoint({10, 20}).y, 0, 1e-4);
    EXPECT_NEAR(q.transformPoint({0, 0}).x, 110 - 7.5, 1e-4); // scaled by 3 / 4
}

TEST(SvgImport, HostileMarkersStayBounded) {
    // A marker whose content draws itself again: the inner markers are not
    // drawn.
    Imported self(svgDocument(R"svg(<marker id="m" markerUnits="userSpaceOnUse" overflow="visible">
  <path d="M0 0 L5 0 L5 5" stroke="black" marker-mid="url(#m)" marker-end="url(#m)"/><use href="#m"/></marker>
<path d="M0 0 L10 0 L20 0" stroke="black" marker-mid="url(#m)"/>)svg"));
    ASSERT_TRUE(self.root) << testing::PrintToString(self.messages());
    // The path has one mid vertex and so one outer marker instance; under 20 nodes in all shows
    // that the copies went no deeper.
    EXPECT_LT(countNodes(self.root.get()), 20);

    // Markers on 25 000 vertices stop at the bound.
    std::string points;
    // A grid 100 points wide and 250 rows high, written on one line of the SVG text.
    for (int i = 0; i < 25000; ++i)
        points += std::to_string(i % 100) + " " + std::to_string(i / 100) + " ";
    Imported flood(svgDocument(R"svg(<marker id="d" markerUnits="userSpaceOnUse"><rect width="1" height="1"/></marker>
<polyline points=")svg" + points + R"svg(" stroke="black" fill="none" marker-mid="url(#d)"/>)svg"));
    ASSERT_TRUE(flood.root);
    EXPECT_LT(countNodes(flood.root.get()), 2 * 20000 + 100);
    EXPECT_TRUE(anyMessageStartsWith(flood.messages(), "art.svg:3: warning: more than 20000 markers"))
        << testing::PrintToString(flood.messages());
    // One warning in all, not one per marker left out.
    EXPECT_EQ(flood.messages().size(), 1u) << testing::PrintToString(flood.messages());

    // References to what is not a marker, and unreadable values.
    Imported bad(svgDocument(R"svg(<rect id="r" width="1" height="1"/>
<marker id="o" orient="sideways"><rect width="1" height="1"/></marker>
<line x2="10" stroke="black" marker-start="url(#r)" marker-end="url(#o)" marker="url(#o)"/>)svg"));
    ASSERT_TRUE(bad.root);
    const auto messages = bad.messages();
    EXPECT_TRUE(anyMessageStartsWith(messages, "art.svg:4: warning: \"#r\" is not a <marker>")) << testing::PrintToString(messages);
    EXPECT_TRUE(anyMessageStartsWith(messages, "art.svg:3: warning: cannot read orient \"sideways\""))
        << testing::PrintToString(messages);
    EXPECT_TRUE(anyMessageStartsWith(messages, "art.svg:4: warning: the marker shorthand is a style property"))
        << testing::PrintToString(messages);
}

// The SVG test files (kept for comparisons with a reference rasterizer)
// import without an error or a warning.
TEST(SvgImport, TestFilesImportCleanly) {
    int files = 0;
    // TYX_COMPOSE_SVG_DIR names the directory at build time; only .svg entries are imported.
    for (const auto& entry : std::filesystem::directory_iterator(TYX_COMPOSE_SVG_DIR)) {
        if (entry.path().extension() != ".svg") continue;
        SCOPED_TRACE(entry.path().string());
        Diagnostics diagnostics;
        SceneAssets assets(diagnostics); // text and images need them
        // Every message, warning or error alike, fails the test.
        EXPECT_TRUE(importSvgFile(entry.path().string(), "file", diagnostics, {}, &assets));
        for (const auto& m : diagnostics.messages())
            ADD_FAILURE() << Diagnostics::format(m);
        ++files;
    }
    // An empty directory fails too.
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace tyx::compose
