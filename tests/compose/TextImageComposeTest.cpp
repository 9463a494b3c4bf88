// tyx-compose: fonts, text, path text, image, colour transform, clip and
// scissor nodes, and the SVG elements that become them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "ComposeFixture.h"
#include "compose/Compose.h"
#include "compose/FontOutlines.h"
#include "compose/SceneAssets.h"
#include "compose/SvgImport.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "svg/state/ColorTransform.h"
#include "svg/state/ColorTransformController.h"
#include "svg/state/Image.h"
#include "svg/state/ScissorState.h"
#include "svg/text/PathText.h"
#include "svg/text/PathTextController.h"
#include "svg/text/Text.h"
#include "vg/Font.h"
#include "vg/Image.h"
#include "vg/Paint.h"

namespace tyx::test {
namespace {

using compose::Diagnostics;
using core::Ref;
using math::Vec2;

// A font file of the system (Debian's DejaVu, as the build machine has it).
std::string fontFile() { return compose::SceneAssets::systemFontFile("DejaVu Sans", 400, false); }

// Bundles the pieces buildDemo needs: a config, a player bound to it, and the diagnostics it
// reports into. After construction, ok says whether the build succeeded; when it is false the
// reasons are in diagnostics and reach the test through messages().
struct Built {
    demo::DemoConfig config;
    // The player is given a pointer to config. Members are initialised in declaration order, so
    // config must stay declared above player or the pointer would refer to an unbuilt object.
    demo::DemoPlayer player{&config};
    Diagnostics diagnostics;
    bool ok = false;

    // Builds the demo at once from the description file. The dependency list that buildDemo fills
    // is a local and is not kept.
    explicit Built(const std::string& file) {
        std::vector<std::string> dependencies;
        ok = compose::buildDemo(file, player, diagnostics, dependencies);
    }
    // Searches the tree of the renderer named "main", the scene the error paths below place nodes
    // under. Returns null both when that renderer is absent and when no node has the name.
    svg::Node* find(const std::string& name) {
        svg::Renderer* renderer = player.system().findRenderer("main");
        return renderer ? findIn(renderer->root(), name) : nullptr;
    }
    // Depth-first, pre-order walk along a sibling chain. Each node is checked, then its whole
    // subtree, then its next sibling. When names repeat, the first one in that order wins.
    // ImportedSvg reuses it on a bare root.
    static svg::Node* findIn(svg::Node* node, const std::string& name) {
        for (; node; node = node->nextSibling()) {
            if (node->name() == name) return node;
            if (svg::Node* found = findIn(node->firstChild(), name)) return found;
        }
        return nullptr;
    }
    // Formats each diagnostic on its own line. An empty string means nothing was reported, which
    // is what the SVG tests compare against to demand no warnings.
    std::string messages() const {
        std::string all;
        for (const auto& m : diagnostics.messages())
            all += Diagnostics::format(m) + "\n";
        return all;
    }
};

// A 2 x 2 RGBA PNG: red, green on top, blue, white below.
const unsigned char tinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x18, 0x00, 0x00, 0x49, 0xc8,
    0x09, 0xf7, 0xf9, 0xab, 0xb6, 0x0d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

class TextImageCompose : public testing::Test {
protected:
    void SetUp() override {
        // The skip comes before any file is written, so a skipped test leaves the folder
        // untouched.
        if (fontFile().empty()) GTEST_SKIP() << "no DejaVu Sans font installed";
        folder.writeSong();
        // Binary mode keeps the PNG bytes unchanged. The temporary stream writes and closes by the
        // end of this statement, before any test reads the file.
        std::ofstream(folder.file("tiny.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(tinyPng), sizeof tinyPng);
    }
    // Description fragment passed as the second argument of description(). Font "body" is 40 units
    // with stroke width 2. "tiny" takes its size from the picture, while "wide" forces 80 x 20.
    // The expectations on stroke width, glyph height and image size below follow from these
    // values.
    std::string fonts() const {
        return R"("fonts": {"body": {"file": ")" + fontFile() + R"(", "size": 40, "strokeWidth": 2}},
                  "images": {"tiny": "tiny.png", "wide": {"file": "tiny.png", "size": [80, 20]}})";
    }
    // Scratch directory; file() gives the path of a name inside it, which the builds and the SVG
    // imports read from.
    ComposeFolder folder;
};

// Both texts use "body", so the font's glyphs are the union of their characters. "l" and "o",
// which appear in both, count once.
TEST_F(TextImageCompose, FontsBecomeOutlineGlyphsOfTheCharactersUsed) {
    folder.write("demo.json", description(R"([
        {"type": "text", "name": "title", "font": "body", "text": "Hello", "fill": "red", "stroke": "#000"},
        {"type": "text", "name": "second", "font": "body", "text": "lo!", "pivot": [1, 2]}])",
                                          fonts()));
    // The build must succeed; any diagnostics are printed on failure.
    Built b(folder.file("demo.json"));
    ASSERT_TRUE(b.ok) << b.messages();
    // The font is registered in the player's system under the name it has in the description.
    vg::Font* font = b.player.system().findFont("body");
    ASSERT_TRUE(font);
    // H, e, l, o, ! and nothing else.
    EXPECT_EQ(font->glyphCount(), 5u);
    const vg::Glyph* h = font->findGlyph('H');
    ASSERT_TRUE(h && h->path);
    // The glyph path carries the strokeWidth given in fonts().
    EXPECT_EQ(h->path->strokeWidth(), 2);
    // Outlines stand on the baseline, y down: H reaches up to about 0.73 em.
    EXPECT_NEAR(h->path->bounds().min.y, -0.729 * 40, 1.0);
    EXPECT_NEAR(h->path->bounds().max.y, 0, 0.01);
    // Over half an em at size 40: a glyph advance, not a zero-width placeholder.
    EXPECT_GT(h->advance.x, 20);
    auto* title = dynamic_cast<svg::Text*>(b.find("title"));
    ASSERT_TRUE(title);
    // The text node holds the same font object the system registered, compared by pointer.
    EXPECT_EQ(title->font.get(), font);
    EXPECT_EQ(title->glyphs.size(), 5u);
    // One position per glyph plus one after the last, so 5 glyphs give 6 entries. The second
    // position equals H's advance: the first glyph starts at 0 and nothing is added between H and
    // e.
    ASSERT_EQ(title->glyphPositions.size(), 6u);
    EXPECT_FLOAT_EQ(title->glyphPositions[1].x, h->advance.x);
    EXPECT_TRUE(title->fillPaint && title->strokePaint);
    EXPECT_TRUE(title->localBounds().hasArea());
    // With no pivot given, the pivot defaults to the centre of the text's local bounds.
    EXPECT_EQ(title->transform().pivot, title->localBounds().center());
    auto* second = dynamic_cast<svg::Text*>(b.find("second"));
    ASSERT_TRUE(second && second->fillPaint); // black by default
    EXPECT_EQ(second->transform().pivot, Vec2(1, 2)); // a pivot given wins
}

TEST_F(TextImageCompose, PathTextReadsForwardAlongItsModel) {
    // The carrier is a straight 400-unit line. "size" is keyed by time (1 at 0, 2 at 8), while
    // "scaleAlong" is keyed by distance along the path (1 at 0, 3 at 400).
    folder.write("demo.json", description(R"([
        {"type": "model", "name": "curve", "path": "M0 0 L400 0", "stroke": "white"},
        {"type": "pathText", "name": "along", "font": "body", "text": "ab", "path": "curve", "start": 10,
         "size": [[0, 1], [8, 2]], "scaleAlong": [[0, 1], [400, 3]]}])",
                                          fonts()));
    Built b(folder.file("demo.json"));
    ASSERT_TRUE(b.ok) << b.messages();
    auto* text = dynamic_cast<svg::PathText*>(b.find("along"));
    ASSERT_TRUE(text);
    // The path text links to the model node itself, found by name.
    EXPECT_EQ(text->pathModel.get(), b.find("curve"));
    EXPECT_EQ(text->startDistance, 10);
    EXPECT_EQ(text->glyphScale, -1); // forward and upright
    // The animated "size" becomes the single controller on the node.
    ASSERT_EQ(text->controllers().size(), 1u);
    auto* controller = dynamic_cast<svg::PathTextController*>(text->controllers()[0].get());
    ASSERT_TRUE(controller && controller->glyphScale);
    // Size 2 at time 8 comes out as -2. The sign that marks forward, upright reading is carried
    // into the animated scale as well.
    EXPECT_EQ(controller->glyphScale->evaluate(8), -2);
    // Distances along the path are not converted as times.
    EXPECT_EQ(text->scaleEnvelope->evaluate(400), 3);
    ASSERT_EQ(text->glyphDistances.size(), 2u);
    const float advance = text->glyphPositions[1].x;
    // On a straight path the second glyph lies at the start offset plus the first glyph's advance:
    // 10 + advance.
    EXPECT_FLOAT_EQ(text->glyphDistances[1], 10 + advance);
}

TEST_F(TextImageCompose, ImagesColourTransformsAndClips) {
    // Node "a" uses the "wide" image with multiply mode, a half-alpha red paint and blend 3. "b"
    // loads a file directly. "fade" animates only its third scale channel. "whole" uses the single
    // "fade" shorthand but is disabled. The clip wraps one model with a square mask, and "off" is
    // a lone scissor node.
    folder.write("demo.json", description(R"([
        {"type": "image", "name": "a", "image": "wide", "mode": "multiply", "paint": "#ff000080", "blend": 3},
        {"type": "image", "name": "b", "file": "tiny.png"},
        {"type": "colorTransform", "name": "fade", "colorScale": [1, 0.5, [[0, 1], [4, 0]], 1],
         "colorBias": [0, 0, 0.25, 0]},
        {"type": "colorTransform", "name": "whole", "fade": 0.5, "enabled": false},
        {"type": "clip", "name": "window", "mask": [{"type": "model", "path": "M0 0 H10 V10 Z"}],
         "children": [{"type": "model", "name": "inside", "path": "M0 0 H50 V50 Z"}]},
        {"type": "scissor", "name": "off", "operation": "disable"}])",
                                          fonts()));
    Built b(folder.file("demo.json"));
    ASSERT_TRUE(b.ok) << b.messages();
    auto* a = dynamic_cast<svg::Image*>(b.find("a"));
    ASSERT_TRUE(a && a->image && a->paint);
    EXPECT_EQ(a->imageMode, vg::ImageMode::Multiply);
    EXPECT_EQ(a->blendMode, 3);
    // The size comes from the "wide" declaration, 80 x 20, not from the 2 x 2 pixels. The bounds
    // start at the node's origin.
    EXPECT_EQ(a->size, Vec2(80, 20));
    EXPECT_EQ(a->localBounds(), math::Box2({0, 0}, {80, 20}));
    // The node shares the system's "wide" image: the pointers are equal.
    EXPECT_EQ(a->image.get(), b.player.system().findImage("wide"));
    auto* plain = dynamic_cast<svg::Image*>(b.find("b"));
    ASSERT_TRUE(plain && plain->image);
    // A direct file with no size keeps its pixel size.
    EXPECT_EQ(plain->size, Vec2(2, 2));

    auto* fade = dynamic_cast<svg::ColorTransform*>(b.find("fade"));
    ASSERT_TRUE(fade);
    EXPECT_TRUE(fade->colorEnabled);
    EXPECT_EQ(fade->colorBias, math::Vec4(0, 0, 0.25f, 0));
    ASSERT_EQ(fade->controllers().size(), 1u);
    auto* animated = dynamic_cast<svg::ColorTransformController*>(fade->controllers()[0].get());
    // Only channels given keyframes get a curve: index 2 has one, the constant index 0 has none.
    ASSERT_TRUE(animated && animated->scale[2] && !animated->scale[0]);
    auto* whole = dynamic_cast<svg::ColorTransform*>(b.find("whole"));
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->colorEnabled);
    // "fade": 0.5 sets all four scale components to 0.5, and "enabled": false clears colorEnabled.
    EXPECT_EQ(whole->colorScale, math::Vec4(0.5f, 0.5f, 0.5f, 0.5f));

    // clear, begin, mask, end, enable, the children, disable.
    svg::Node* clip = b.find("window");
    // The clip is found by its own name. Its states and content are its direct children.
    ASSERT_TRUE(clip);
    std::vector<uint64_t> operations;
    std::vector<std::string> order;
    // Walks direct children only. Scissor states are collected by operation, while order records
    // every child's name. This places the mask at index 2 and the clipped child at index 5 among
    // the states.
    for (svg::Node* n = clip->firstChild(); n; n = n->nextSibling()) {
        order.push_back(n->name());
        if (auto* s = dynamic_cast<svg::ScissorState*>(n)) operations.push_back(s->scissorOperation);
    }
    EXPECT_EQ(operations, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(order[2], "mask");
    EXPECT_EQ(order[5], "inside");
    auto* off = dynamic_cast<svg::ScissorState*>(b.find("off"));
    ASSERT_TRUE(off);
    // A standalone "disable" scissor carries the same operation value as the clip's closing state.
    EXPECT_EQ(off->scissorOperation, 5u);
}

// Each case is a node list that must fail to build, together with a piece of the message it must
// produce. Some pieces include the JSON place of the fault.
TEST_F(TextImageCompose, MistakesAreErrorsWithTheirPlace) {
    struct Case {
        const char* nodes;
        const char* expected;
    };
    const Case cases[] = {
        {R"([{"type": "text", "font": "nope", "text": "a"}])", "/scenes/main/nodes/0/font: error: no font named"},
        {R"([{"type": "text", "font": "body"}])", "a text needs \"font\" and \"text\""},
        {R"([{"type": "text", "font": "body", "text": "a", "fill": "none"}])", "a text needs a fill or a stroke"},
        {R"([{"type": "pathText", "font": "body", "text": "a", "path": "ghost"}])", "no node named \"ghost\""},
        {R"([{"type": "group", "name": "g"}, {"type": "pathText", "font": "body", "text": "a", "path": "g"}])",
         "\"g\" is not a model with a path"},
        {R"([{"type": "image", "image": "missing"}])", "no image named \"missing\""},
        {R"([{"type": "image", "file": "nothing.png"}])", "cannot open the image file"},
        {R"([{"type": "image", "image": "tiny", "mode": "stencil"}])", "need a \"paint\""},
        {R"([{"type": "image", "image": "tiny", "blend": 40}])", "a blend mode is 1 .. 18"},
        {R"([{"type": "colorTransform", "colorScale": [1, 2]}])", "colorScale is [red, green, blue, alpha]"},
        {R"([{"type": "scissor", "operation": "twist"}])", "unknown scissor operation \"twist\""},
        {R"([{"type": "clip"}])", "a clip needs \"mask\""},
    };
    // Every case overwrites demo.json and builds from scratch, so the failures do not build on one
    // another.
    for (const Case& c : cases) {
        folder.write("demo.json", description(c.nodes, fonts()));
        Built b(folder.file("demo.json"));
        EXPECT_FALSE(b.ok) << c.nodes;
        EXPECT_NE(b.messages().find(c.expected), std::string::npos) << c.nodes << "\n" << b.messages();
    }
    // A PNG registered as a font passes the description checks and is refused when FreeType cannot
    // read it.
    folder.write("demo.json", description(R"([{"type": "text", "font": "bad", "text": "a"}])",
                                          R"("fonts": {"bad": "tiny.png"})"));
    Built notAFont(folder.file("demo.json"));
    EXPECT_FALSE(notAFont.ok);
    EXPECT_NE(notAFont.messages().find("cannot be used: not a font FreeType can read"), std::string::npos)
        << notAFont.messages();
    // Only the size message is checked here. The font file is again not a font, so ok is not
    // asserted.
    folder.write("demo.json", description(R"([{"type": "model", "path": "M0 0 H1 V1 Z"}])", R"("fonts": {"huge": {"file": "tiny.png", "size": 1e9}})"));
    Built huge(folder.file("demo.json"));
    EXPECT_NE(huge.messages().find("a font size is above 0 and at most 2048"), std::string::npos) << huge.messages();
}

TEST_F(TextImageCompose, SvgGroupOpacityCanBeAnimatedAndTextsTakePaintControllers) {
    folder.write("art.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg">
        <g id="faded" opacity="0.5"><rect width="5" height="5"/></g></svg>)svg");
    // Same description as the passing one below, plus model "m" with a colorTransform controller.
    // A model is not a colour transform node, so the build must name "m".
    folder.write("demo.json", description(R"([
        {"file": "art.svg", "animate": {"faded opacity": [{"type": "colorTransform", "fade": [[0, 0], [8, 1]]}]}},
        {"type": "text", "name": "t", "font": "body", "text": "a",
         "controllers": [{"type": "color", "stops": [[0, "red"], [1, "blue"]], "position": 1}]},
        {"type": "model", "name": "m", "path": "M0 0 H1 V1 Z",
         "controllers": [{"type": "colorTransform", "alpha": 1}]}])",
                                          fonts()));
    // Only the message matters here, not ok.
    Built wrong(folder.file("demo.json"));
    EXPECT_NE(wrong.messages().find("a colorTransform controller drives a colour transform node; \"m\" is not one"),
              std::string::npos)
        << wrong.messages();
    folder.write("demo.json", description(R"([
        {"file": "art.svg", "animate": {"faded opacity": [{"type": "colorTransform", "fade": [[0, 0], [8, 1]]}]}},
        {"type": "text", "name": "t", "font": "body", "text": "a",
         "controllers": [{"type": "color", "stops": [[0, "red"], [1, "blue"]], "position": 1}]}])",
                                          fonts()));
    Built b(folder.file("demo.json"));
    ASSERT_TRUE(b.ok) << b.messages();
    // The group's opacity becomes a node named after the group id plus " opacity". The "animate"
    // key addresses that name.
    auto* fade = dynamic_cast<svg::ColorTransform*>(b.find("faded opacity"));
    ASSERT_TRUE(fade && fade->controllers().size() == 1);
    // Halfway between the keys (0, 0) and (8, 1), time 4 gives 0.5 on every channel.
    fade->update(4);
    EXPECT_EQ(fade->colorScale, math::Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    auto* text = dynamic_cast<svg::Text*>(b.find("t"));
    ASSERT_TRUE(text);
    // The colour controller is fixed at position 1, the last stop, so even time 0 gives blue.
    text->update(0);
    EXPECT_EQ(text->fillPaint->color(), math::Vec4(0, 0, 1, 1));
}

// ---- SVG ----

struct ImportedSvg {
    // diagnostics is declared before assets, which is built with it, so it exists first.
    Diagnostics diagnostics;
    compose::SceneAssets assets{diagnostics};
    svg::System system;
    Ref<svg::Group> root;

    explicit ImportedSvg(const std::string& body, const std::string& file = "art.svg") {
        const std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
                                 body + "</svg>";
        root = compose::importSvgText(text, file, "art", diagnostics, {}, &assets);
        // Assets are moved into the system only after a successful import, so system lookups see
        // them.
        if (root) assets.finish(system);
    }
    // Text paths refer to their carriers across the tree: release the links
    // as the scene system does with its renderers' trees.
    ~ImportedSvg() {
        if (!root) return;
        // A renderer is set up only so that its releaseTree can undo the cross-tree links.
        Ref<svg::Renderer> renderer(new svg::Renderer);
        renderer->setRoot(root);
        renderer->releaseTree();
    }
    // Names here are SVG ids, plus suffixes the importer adds, such as " clip" and " tiles".
    svg::Node* find(const std::string& name) { return Built::findIn(root.get(), name); }
    std::string messages() const {
        std::string all;
        for (const auto& m : diagnostics.messages())
            all += Diagnostics::format(m) + "\n";
        return all;
    }
};

// Three texts cover three paths: one plain, one with a kerned pair under an end anchor, and one on
// a translated path in defs.
TEST_F(TextImageCompose, SvgTextKernsAnchorsAndFollowsPaths) {
    ImportedSvg svg(R"svg(<defs><path id="p" d="M 0 100 L 300 100" transform="translate(5 0)"/></defs>
        <text id="plain" x="10" y="50" font-family="DejaVu Sans" font-size="20" fill="red">ab</text>
        <text id="kerned" x="200" y="50" font-family="DejaVu Sans" font-size="30" text-anchor="end"
              fill="blue" fill-opacity="0.5">Turned</text>
        <text id="along" font-family="DejaVu Sans" font-size="20"><textPath href="#p" startOffset="50%">go</textPath></text>)svg");
    ASSERT_TRUE(svg.root) << svg.messages();
    // Nothing in this file may warn.
    EXPECT_EQ(svg.messages(), "");
    auto* plain = dynamic_cast<svg::Text*>(svg.find("plain"));
    ASSERT_TRUE(plain);
    // x and y become the text's pre-matrix translation.
    EXPECT_EQ(plain->transform().preMatrix.transformPoint({0, 0}), Vec2(10, 50));
    EXPECT_EQ(plain->fillPaint->color(), math::Vec4(1, 0, 0, 1));

    // "Tu" is a kerned pair: "T" and "urned" are texts of their own under a
    // group, the second moved back by the kerning; the anchor moves the line
    // back by the whole kerned width.
    std::vector<compose::TextRun> runs;
    float width = 0;
    // The runs and width are computed again on their own, with the same font and size, to get the
    // expected values.
    ASSERT_TRUE(compose::kernedRuns(fontFile(), 30, "Turned", runs, width));
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "T");
    svg::Node* kerned = svg.find("kerned");
    ASSERT_TRUE(kerned && dynamic_cast<svg::Group*>(kerned));
    // With the end anchor at x 200, the group starts at 200 minus the whole kerned width.
    EXPECT_NEAR(kerned->transform().preMatrix.transformPoint({0, 0}).x, 200 - width, 1e-3);
    auto* first = dynamic_cast<svg::Text*>(kerned->firstChild());
    auto* rest = first ? dynamic_cast<svg::Text*>(first->nextSibling()) : nullptr;
    ASSERT_TRUE(first && rest);
    EXPECT_EQ(first->text, "T");
    const float tAdvance = first->glyphPositions.back().x;
    EXPECT_LT(rest->transform().preMatrix.transformPoint({0, 0}).x, tAdvance); // kerned closer
    // fill-opacity is folded into the paint's alpha on each run.
    EXPECT_FLOAT_EQ(rest->fillPaint->color().w, 0.5f);

    auto* along = dynamic_cast<svg::PathText*>(svg.find("along"));
    ASSERT_TRUE(along && along->pathModel);
    EXPECT_FALSE(along->pathModel->hasFlag(svg::Node::Listed)); // the carrier is not drawn
    // 50% of the 300-unit path gives 150. The translate moves the path but does not change its
    // length.
    EXPECT_FLOAT_EQ(along->startDistance, 150);
    EXPECT_EQ(along->glyphScale, -1);
    // The path's own transform stays on the carrier model, taking the origin to (5, 0).
    EXPECT_EQ(along->pathModel->transform().preMatrix.transformPoint({0, 0}), Vec2(5, 0));
}

TEST_F(TextImageCompose, SvgImagesClipPathsAndGroupOpacity) {
    // The file argument is a path in the folder, so the relative href "tiny.png" resolves there.
    ImportedSvg svg(R"svg(<defs><clipPath id="c"><circle cx="50" cy="50" r="40"/></clipPath></defs>
        <image id="embedded" x="10" y="20" width="100" height="50"
               href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwHwyBNBgAAEnICff5q7YNAAAAAElFTkSuQmCC"/>
        <image id="file" href="tiny.png" width="4" height="4" preserveAspectRatio="none"/>
        <g id="faded" opacity="0.5"><rect id="r" width="5" height="5"/>
          <g id="inner" opacity="0.5"><rect x="10" width="5" height="5"/></g></g>
        <rect id="clipped" width="100" height="100" clip-path="url(#c)" transform="translate(7 0)"/>)svg",
                    folder.file("art.svg"));
    ASSERT_TRUE(svg.root) << svg.messages();
    EXPECT_EQ(svg.messages(), "");
    auto* embedded = dynamic_cast<svg::Image*>(svg.find("embedded"));
    ASSERT_TRUE(embedded && embedded->image);
    // A 2 x 2 picture fitted into 100 x 50, centred: 50 x 50 at x + 25.
    EXPECT_EQ(embedded->size, Vec2(50, 50));
    // x 10 + 25 gives 35. y stays at 20 because the 50 x 50 picture fills the height exactly.
    EXPECT_EQ(embedded->transform().preMatrix.transformPoint({0, 0}), Vec2(35, 20));
    // Embedded images are registered as the file prefix followed by the element id.
    EXPECT_TRUE(svg.system.findImage("art embedded"));
    auto* file = dynamic_cast<svg::Image*>(svg.find("file"));
    ASSERT_TRUE(file);
    // preserveAspectRatio none stretches the 2 x 2 picture to the full 4 x 4.
    EXPECT_EQ(file->size, Vec2(4, 4));

    // Group opacity: colour transforms around the children, nested ones
    // multiplied, each restoring what was in force before.
    svg::Node* faded = svg.find("faded");
    ASSERT_TRUE(faded);
    // The group's first child switches the fade on before the content.
    auto* on = dynamic_cast<svg::ColorTransform*>(faded->firstChild());
    ASSERT_TRUE(on && on->colorEnabled);
    EXPECT_EQ(on->colorScale, math::Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    auto* rect = dynamic_cast<svg::Model*>(svg.find("r"));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->fillPaint->color().w, 1); // not folded in as well
    svg::Node* inner = svg.find("inner");
    auto* innerOn = dynamic_cast<svg::ColorTransform*>(inner->firstChild());
    ASSERT_TRUE(innerOn);
    // The inner 0.5 multiplied by the outer 0.5 gives 0.25.
    EXPECT_EQ(innerOn->colorScale.w, 0.25f);
    // The inner group's last child restores the outer 0.5, which is still enabled.
    svg::Node* last = inner->firstChild();
    while (last->nextSibling())
        last = last->nextSibling();
    auto* innerOff = dynamic_cast<svg::ColorTransform*>(last);
    ASSERT_TRUE(innerOff && innerOff->colorEnabled);
    EXPECT_EQ(innerOff->colorScale.w, 0.5f);
    // After the outer group's content, a sibling turns colour transforms off, since none was in
    // force before.
    auto* off = dynamic_cast<svg::ColorTransform*>(inner->nextSibling());
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->colorEnabled);

    // The clip: a group with the mask shape in the element's user space.
    svg::Node* clip = svg.find("clipped clip");
    ASSERT_TRUE(clip);
    std::vector<uint64_t> operations;
    for (svg::Node* n = clip->firstChild(); n; n = n->nextSibling())
        if (auto* s = dynamic_cast<svg::ScissorState*>(n)) operations.push_back(s->scissorOperation);
    EXPECT_EQ(operations, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    // The mask shape takes the clipped element's translate(7 0), so it sits in that element's user
    // space.
    svg::Node* mask = svg.find("c");
    ASSERT_TRUE(mask && mask->firstChild());
    EXPECT_EQ(mask->firstChild()->transform().preMatrix.transformPoint({0, 0}), Vec2(7, 0));
}

TEST_F(TextImageCompose, SvgElementsThatCannotBeUsedAreSkippedWithOneWarning) {
    // Every element here fails in its own way, each on a separate line of the file.
    ImportedSvg svg(R"svg(<rect id="a" width="1" height="1" clip-path="url(#nothing)"/>
        <image href="data:image/png,notbase64"/>
        <image href="data:image/png;base64,AAAA"/>
        <image href="/dev/zero"/>
        <text font-family="DejaVu Sans"><textPath href="#a">x</textPath></text>)svg");
    ASSERT_TRUE(svg.root) << svg.messages();
    const std::string m = svg.messages();
    for (const char* expected : {"art.svg:1: warning: clip-path \"#nothing\" is not a <clipPath>; ignored",
                                 "only base64 data URIs are read; <image> skipped",
                                 "not a PNG or JPEG image that can be decoded; <image> skipped",
                                 "cannot open the image file \"/dev/zero\": it is not a regular file; <image> skipped",
                                 "<textPath> needs a <path> to follow"})
        EXPECT_NE(m.find(expected), std::string::npos) << expected << "\n" << m;
    // Without scene assets text and images keep their single warning.
    Diagnostics plain;
    // With no SceneAssets, text and images are unsupported outright. That gives exactly one
    // warning each: two in all.
    compose::importSvgText("<svg><text>hi</text><image href='x.png'/></svg>", "p.svg", "p", plain);
    ASSERT_EQ(plain.messages().size(), 2u);
    EXPECT_EQ(plain.messages()[0].text, "element <text> is not supported; skipped");
}

// A clip path inside a clip to a straight rectangle (editors clip to the
// artboard) is their intersection when it lies inside the rectangle: the
// inner mask is made with the outer clip off, and the rectangle's mask is
// made again after it for what follows. Any other nesting is left out.
TEST_F(TextImageCompose, SvgClipPathsInsideARectangleClip) {
    // "small" (330..370, 230..270) lies inside the 400 x 300 board. "wide" starts at x -10,
    // outside it. "round" is not a rectangle, so "deep" has no rectangle clip to intersect with.
    ImportedSvg svg(R"svg(<clipPath id="board"><rect width="400" height="300"/></clipPath>
        <clipPath id="small"><rect width="40" height="40" transform="translate(330 230)"/></clipPath>
        <clipPath id="wide"><rect x="-10" width="40" height="40"/></clipPath>
        <clipPath id="round"><circle cx="50" cy="50" r="40"/></clipPath>
        <g id="page" clip-path="url(#board)">
          <rect id="inner" width="400" height="300" clip-path="url(#small)"/>
          <rect id="after" width="10" height="10"/>
          <rect id="outside" width="10" height="10" clip-path="url(#wide)"/>
        </g>
        <g id="circled" clip-path="url(#round)"><rect id="deep" width="10" height="10" clip-path="url(#small)"/></g>)svg");
    ASSERT_TRUE(svg.root) << svg.messages();
    const std::string m = svg.messages();
    // The inner clip reaching outside the rectangle and the one inside a
    // round clip are left out.
    EXPECT_NE(m.find("art.svg:8: warning: a clip path inside a clipped element is not supported"), std::string::npos) << m;
    EXPECT_NE(m.find("art.svg:10: warning: a clip path inside a clipped element is not supported"), std::string::npos) << m;
    // Exactly two lines: nothing else in the file warns.
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 2) << m;
    svg::Node* inner = svg.find("inner clip");
    ASSERT_TRUE(inner);
    std::vector<uint64_t> operations;
    for (svg::Node* n = inner->firstChild(); n; n = n->nextSibling())
        if (auto* s = dynamic_cast<svg::ScissorState*>(n)) operations.push_back(s->scissorOperation);
    // 5 first turns the board's clip off, with the same value as the disable at 806. Then 1 to 5
    // build, use and drop the inner clip. The trailing 1 to 4 rebuild the board's mask and leave
    // it enabled for the siblings after it.
    EXPECT_EQ(operations, (std::vector<uint64_t>{5, 1, 2, 3, 4, 5, 1, 2, 3, 4}));
    // The rectangle made again is the board's, in the same place.
    svg::Node* again = svg.find("page clip again");
    ASSERT_TRUE(again && again->firstChild());
    const auto* board = dynamic_cast<svg::Model*>(again->firstChild());
    ASSERT_TRUE(board);
    // The pre-matrix is used only when its flag is set; otherwise the identity applies.
    const math::Mat3 m0 = board->transform().flags & svg::NodeTransform::HasPreMatrix ? board->transform().preMatrix : math::Mat3();
    // The board rectangle's far corner lands back at (400, 300).
    EXPECT_EQ(m0.transformPoint(board->localBounds().max), Vec2(400, 300));
    // Clips that are left out produce no clip node at all.
    EXPECT_FALSE(svg.find("outside clip"));
    EXPECT_FALSE(svg.find("deep clip"));
}

// Masks of one opaque colour are clip paths (with a fade below full
// luminance); any other is left out with a warning saying why.
TEST_F(TextImageCompose, SvgMasksOfOneColourClipAndOthersAreNamed) {
    // Each mask breaks one rule: different luminances, a stroke, partial opacity, a gradient fill,
    // or a text. "#g" is not a mask at all. Only "grey" qualifies.
    ImportedSvg svg(R"svg(<linearGradient id="g"><stop offset="0" stop-color="white"/></linearGradient>
        <mask id="grey"><rect width="10" height="10" fill="#808080"/></mask>
        <mask id="two"><rect width="5" height="5" fill="white"/><rect x="5" width="5" height="5" fill="black"/></mask>
        <mask id="stroked"><rect width="5" height="5" fill="white" stroke="white"/></mask>
        <mask id="soft"><rect width="5" height="5" fill="white" fill-opacity="0.5"/></mask>
        <mask id="painted"><rect width="5" height="5" fill="url(#g)"/></mask>
        <mask id="text"><text>x</text></mask>
        <rect id="faded" width="10" height="10" mask="url(#grey)"/>
        <rect width="10" height="10" mask="url(#two)"/>
        <rect width="10" height="10" mask="url(#stroked)"/>
        <rect width="10" height="10" mask="url(#soft)"/>
        <rect width="10" height="10" mask="url(#painted)"/>
        <rect width="10" height="10" mask="url(#text)"/>
        <rect width="10" height="10" mask="url(#g)"/>)svg");
    ASSERT_TRUE(svg.root) << svg.messages();
    const std::string m = svg.messages();
    for (const char* expected : {"art.svg:9: warning: mask \"#two\" is not supported (its shapes differ in luminance",
                                 "art.svg:10: warning: mask \"#stroked\" is not supported (a shape in it is stroked",
                                 "art.svg:11: warning: mask \"#soft\" is not supported (a shape in it is not filled opaque",
                                 "art.svg:12: warning: mask \"#painted\" is not supported (a shape in it is not filled",
                                 "art.svg:13: warning: mask \"#text\" is not supported (it holds a <text>",
                                 "art.svg:14: warning: mask \"#g\" is not a <mask>; ignored"})
        EXPECT_NE(m.find(expected), std::string::npos) << expected << "\n" << m;
    EXPECT_EQ(m.find("art.svg:8:"), std::string::npos) << m;
    // The grey mask: a clip whose content is faded by its luminance.
    svg::Node* clip = svg.find("faded clip");
    ASSERT_TRUE(clip);
    const svg::ColorTransform* fade = nullptr;
    // Stops at the first colour transform among the clip's children.
    for (svg::Node* n = clip->firstChild(); n && !fade; n = n->nextSibling())
        fade = dynamic_cast<svg::ColorTransform*>(n);
    ASSERT_TRUE(fade);
    // #808080 has luminance 128/255, about 0.502, which becomes the alpha scale.
    EXPECT_NEAR(fade->colorScale.w, 0.502f, 1e-3f);
}

// A pattern fill is the shape as a stencil mask with a copy of the tile at
// every place that covers the shape's box; where that cannot be drawn the
// fallback colour is used, with a warning.
TEST_F(TextImageCompose, SvgPatternFillsAreTilesThroughTheShape) {
    // "p" has 10 x 10 tiles in user space. "tiny" has tiles so small that a 30 x 20 box would need
    // about 600 million of them. "clipped" uses "p" in a clip path, which cannot be drawn, so it
    // falls back to blue.
    ImportedSvg svg(R"svg(<pattern id="p" width="10" height="10" patternUnits="userSpaceOnUse"><rect width="5" height="5"/></pattern>
        <pattern id="tiny" width="0.001" height="0.001" patternUnits="userSpaceOnUse"><rect width="5" height="5"/></pattern>
        <clipPath id="c"><rect width="50" height="50"/></clipPath>
        <rect id="tiled" x="0" y="0" width="30" height="20" fill="url(#p)"/>
        <rect id="many" width="30" height="20" fill="url(#tiny) red"/>
        <rect id="clipped" width="30" height="20" fill="url(#p) blue" clip-path="url(#c)"/>)svg");
    ASSERT_TRUE(svg.root) << svg.messages();
    const std::string m = svg.messages();
    // Far past 4096 tiles, "many" falls back to its red.
    EXPECT_NE(m.find("art.svg:5: warning: the pattern \"#tiny\" cannot be drawn here (more than 4096 tiles)"),
              std::string::npos) << m;
    EXPECT_NE(m.find("art.svg:6: warning: the pattern \"#p\" cannot be drawn here (inside a clip path"),
              std::string::npos) << m;
    svg::Node* tiles = svg.find("p tiles");
    ASSERT_TRUE(tiles);
    int copies = 0;
    // Only group children count as tile copies. Other children, such as the stencil states, are
    // skipped.
    for (svg::Node* n = tiles->firstChild(); n; n = n->nextSibling())
        copies += dynamic_cast<svg::Group*>(n) != nullptr;
    EXPECT_EQ(copies, 3 * 2); // 30 x 20 in tiles of 10 x 10
    // Tiles of many elements each: the copies in the file are bounded.
    std::string crowded = "<pattern id='crowd' width='1' height='1' patternUnits='userSpaceOnUse'>";
    for (int i = 0; i < 100; ++i)
        crowded += "<rect width='0.5' height='0.5'/>";
    crowded += "</pattern><rect width='60' height='60' fill='url(#crowd)'/>";
    ImportedSvg crowd(crowded);
    ASSERT_TRUE(crowd.root) << crowd.messages();
    EXPECT_NE(crowd.messages().find("cannot be drawn here (its copies would pass 200000 nodes"), std::string::npos)
        << crowd.messages();
    auto* many = dynamic_cast<svg::Model*>(svg.find("many"));
    ASSERT_TRUE(many && many->fillPaint);
    // The fallback colour after "url(#tiny)" becomes the plain fill.
    EXPECT_EQ(many->fillPaint->color(), math::Vec4(1, 0, 0, 1)); // the fallback
}

} // namespace
} // namespace tyx::test
