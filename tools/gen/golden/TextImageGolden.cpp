// Golden cases of the text, image and render-state nodes and their
// controllers.

#include "GoldenCase.h"
#include "demo/DemoBuilder.h"
#include "svg/Group.h"
#include "svg/Model.h"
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

namespace tyx::gen::golden {
namespace {

using core::Ref;
using demo::make::constant;
using demo::make::envelope;
using demo::make::key;

// Two outline glyphs, 'T' and 'o', and a space, registered as "golden".
vg::Font* goldenFont(demo::DemoBuilder& b) {
    // Looking the font up first means a second call on the same system returns the registered font
    // instead of registering "golden" again.
    if (vg::Font* font = b.system().findFont("golden")) return font;
    Ref<vg::Font> font(new vg::Font);
    std::vector<vg::Glyph> glyphs(3);
    glyphs[0].code = 'T';
    // The 'T' is 24 units wide and 30 tall above the baseline, with y negative upward. Its bar
    // spans y -30 to -26 and its stem spans x 10 to 14.
    glyphs[0].path = demo::make::polygon({{0, -30}, {24, -30}, {24, -26}, {14, -26}, {14, 0}, {10, 0}, {10, -26},
                                          {0, -26}});
    glyphs[0].advance = {26, 0};
    glyphs[0].bearing = {1, 0.5f};
    glyphs[1].code = 'o';
    // The 'o' circle is centred at (10, -10) with radius 10, so it spans x 0 to 20 and sits on the
    // baseline. The advance of 22 leaves a 2-unit gap after it.
    glyphs[1].path = demo::make::circle({10, -10}, 10);
    glyphs[1].advance = {22, 0};
    // The space has no path and only moves the pen 9 units.
    glyphs[2].code = ' ';
    glyphs[2].advance = {9, 0};
    font->setGlyphs(std::move(glyphs));
    font->setFontMetric(36);
    font->setBaseline(4);
    b.system().registerFont("golden", font);
    return font.get();
}

// A 4 x 2 RGBA bitmap with a quad of 64 x 32 units, registered as "golden".
vg::Image* goldenBitmap(demo::DemoBuilder& b) {
    if (vg::Image* image = b.system().findImage("golden")) return image;
    Ref<vg::Image> image(new vg::Image);
    std::vector<uint8_t> pixels;
    // Eight pixels make up the 4 x 2 bitmap, 4 bytes each, 32 bytes in all. Red rises 0, 30, …,
    // 210 and green falls 255, 225, …, 45, while blue stays 128 and alpha stays 255.
    for (int i = 0; i < 8; ++i)
        pixels.insert(pixels.end(), {uint8_t(i * 30), uint8_t(255 - i * 30), 128, 255});
    image->setPixels(vg::Image::Rgba, 4, 2, std::move(pixels));
    image->setImageFilter(vg::Image::linearImageFilter);
    image->setQuad({0, 0}, {0, 0}, {64, 32}, {1, 1});
    b.system().registerImage("golden", image);
    return image.get();
}

Ref<svg::Text> goldenText(demo::DemoBuilder& b) {
    Ref<svg::Text> text(new svg::Text);
    text->setName("title");
    text->font = goldenFont(b);
    // "To To" uses all three glyphs of the golden font.
    text->text = "To To";
    text->fillPaint = demo::make::solid({0.9f, 0.2f, 0.1f, 1});
    text->strokePaint = demo::make::solid({0, 0, 0.5f, 0.8f});
    text->blendMode = 2;
    text->spareByte = 3;
    text->spareBlock = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    text->setGeometryScale(2);
    // computeBounds runs once the font, text and geometry scale are set. The translation is
    // written only after it.
    text->computeBounds();
    // The flag is OR-ed in rather than assigned, so any transform flags already set stay.
    text->transform().flags |= svg::NodeTransform::HasTranslation;
    text->transform().translation = {100, 200};
    return text;
}

Ref<svg::PathText> goldenPathText(demo::DemoBuilder& b, Ref<svg::Model> carrier) {
    Ref<svg::PathText> text(new svg::PathText);
    text->setName("along");
    text->font = goldenFont(b);
    text->pathModel = carrier;
    text->text = "oTo";
    text->scaleEnvelope = envelope({key(0, 0.5), key(300, 1.5)});
    text->fillPaint = demo::make::solid({0.1f, 0.6f, 0.2f, 1});
    text->startDistance = 150;
    text->glyphScale = 1.25f;
    text->letterSpacing = 0.9f;
    text->baselineShift = -3;
    text->blendMode = 5;
    text->spareByte = 6;
    // Only element 4 of spareBlock is written; the others keep their defaults.
    text->spareBlock[4] = 2.5f;
    text->computeBounds();
    return text;
}

Ref<svg::Model> carrier() {
    // Both path-text cases append this carrier to the root before the text and pass the same Ref
    // as pathModel. The text therefore follows a node that is also drawn in the scene.
    return demo::make::model("carrier", demo::make::polygon({{100, 400}, {400, 300}, {700, 420}}), nullptr,
                             demo::make::solid({0.3f, 0.3f, 0.3f, 1}), 2);
}

const Register text("tyx::svg::Text", [](demo::DemoBuilder& b) {
    Ref<svg::Group> root = demo::make::group("text");
    root->appendChild(goldenText(b));
    b.addScene("text", root);
    b.addLaneEntry(0, "text", 0, 16);
});

const Register pathText("tyx::svg::PathText", [](demo::DemoBuilder& b) {
    Ref<svg::Group> root = demo::make::group("pathText");
    Ref<svg::Model> path = carrier();
    root->appendChild(path);
    root->appendChild(goldenPathText(b, path));
    b.addScene("pathText", root);
    b.addLaneEntry(0, "pathText", 0, 16);
});

const Register pathTextController("tyx::svg::PathTextController", [](demo::DemoBuilder& b) {
    Ref<svg::Group> root = demo::make::group("pathTextController");
    Ref<svg::Model> path = carrier();
    root->appendChild(path);
    Ref<svg::PathText> text = goldenPathText(b, path);
    Ref<svg::PathTextController> controller(new svg::PathTextController);
    // The start distance moves from 0 to 600 over keys 0 to 16. The glyph scale is held at 1.5,
    // against the node's own 1.25.
    controller->startDistance = envelope({key(0, 0), key(16, 600)});
    controller->glyphScale = constant(1.5);
    // The baseline shift goes from -4 at key 0 to 4 at key 8, with the second key's shape set to
    // Step.
    controller->baselineShift = envelope({key(0, -4), key(8, 4, math::KeyShape::Step)});
    text->addController(controller);
    root->appendChild(text);
    b.addScene("pathTextController", root);
    b.addLaneEntry(0, "pathTextController", 0, 16);
});

Ref<svg::Image> goldenImageNode(demo::DemoBuilder& b, const std::string& name, uint8_t mode) {
    Ref<svg::Image> image(new svg::Image);
    image->setName(name);
    image->image = goldenBitmap(b);
    // The mode arrives as a plain byte and is cast to vg::ImageMode; the two cases pass 2 and 1.
    image->imageMode = vg::ImageMode(mode);
    image->paint = demo::make::solid({0.5f, 0.25f, 1, 0.75f});
    image->sparePair = {1.5f, -2};
    image->size = {64, 32};
    image->blendMode = 3;
    image->spareByte = 4;
    image->spareBlock[8] = 7;
    image->setGeometryScale(0.5f);
    image->computeBounds();
    // Both scale and translation are flagged. The node is drawn at scale 4 while its geometry
    // scale is 0.5.
    image->transform().flags |= svg::NodeTransform::HasScale | svg::NodeTransform::HasTranslation;
    image->transform().scale = {4, 4};
    image->transform().translation = {320, 180};
    return image;
}

const Register image("tyx::svg::Image", [](demo::DemoBuilder& b) {
    Ref<svg::Group> root = demo::make::group("image");
    root->appendChild(goldenImageNode(b, "photo", 2));
    b.addScene("image", root);
    b.addLaneEntry(0, "image", 0, 16);
});

Ref<svg::ColorTransform> fade(const std::string& name, bool enabled) {
    Ref<svg::ColorTransform> node(new svg::ColorTransform);
    node->setName(name);
    // The tint and untint nodes differ only in this flag; both carry the same scale and bias.
    node->colorEnabled = enabled;
    node->colorScale = {0.9f, 0.8f, 0.7f, 0.6f};
    node->colorBias = {0.05f, 0.1f, 0.15f, 0};
    node->setGeometryScale(1.5f);
    return node;
}

const Register colorTransform("tyx::svg::ColorTransform", [](demo::DemoBuilder& b) {
    Ref<svg::Group> root = demo::make::group("colorTransform");
    // Children order matters here: an enabled transform comes before the model, and a disabled one
    // comes after it.
    root->appendChild(fade("tint", true));
    root->appendChild(demo::make::model("tinted", demo::make::rectangle(100, 100, 200, 120),
                                        demo::make::solid({0.2f, 0.4f, 0.8f, 1})));
    root->appendChild(fade("untint", false));
    b.addScene("colorTransform", root);
    b.addLaneEntry(0, "colorTransform", 0, 16);
});

const Register colorTransformController("tyx::svg::ColorTransformController", [](demo::DemoBuilder& b) {
    Ref<svg::Group> root = demo::make::group("colorTransformController");
    Ref<svg::ColorTransform> node = fade("fade", true);
    Ref<svg::ColorTransformController> controller(new svg::ColorTransformController);
    // Index 3, the channel whose static scale is 0.6, goes from 1 to 0 across keys 0 to 16. Index
    // 0 is held at 0.5.
    controller->scale[3] = envelope({key(0, 1), key(16, 0)});
    controller->scale[0] = constant(0.5);
    // Bias channel 2 rises to 0.25 at key 8, where the shape is Tcb, and falls back to 0 at key
    // 16. Channels 1 and 3 get no envelope.
    controller->bias[2] = envelope({key(0, 0), key(8, 0.25, math::KeyShape::Tcb), key(16, 0)});
    node->addController(controller);
    root->appendChild(node);
    // The image follows the color transform in child order, so it comes after the controlled node.
    root->appendChild(goldenImageNode(b, "faded", 1));
    b.addScene("colorTransformController", root);
    b.addLaneEntry(0, "colorTransformController", 0, 16);
});

Ref<svg::ScissorState> scissor(const std::string& name, uint64_t operation) {
    Ref<svg::ScissorState> node(new svg::ScissorState);
    node->setName(name);
    node->scissorOperation = operation;
    return node;
}

// Clear, define the mask from a circle, clip a rectangle to it, stop.
const Register scissorState("tyx::svg::ScissorState", [](demo::DemoBuilder& b) {
    Ref<svg::Group> root = demo::make::group("scissorState");
    // The steps must stay in this child order. The circle of radius 200 at (640, 360) lies between
    // BeginMask and EndMask, and the full 1280 x 720 rectangle lies between Enable and Disable.
    root->appendChild(scissor("clear", svg::ScissorState::ClearMask));
    root->appendChild(scissor("begin", svg::ScissorState::BeginMask));
    root->appendChild(demo::make::model("hole", demo::make::circle({640, 360}, 200),
                                        demo::make::solid({1, 1, 1, 1})));
    root->appendChild(scissor("end", svg::ScissorState::EndMask));
    root->appendChild(scissor("enable", svg::ScissorState::Enable));
    root->appendChild(demo::make::model("clipped", demo::make::rectangle(0, 0, 1280, 720),
                                        demo::make::solid({0.8f, 0.5f, 0.1f, 1})));
    root->appendChild(scissor("disable", svg::ScissorState::Disable));
    b.addScene("scissorState", root);
    b.addLaneEntry(0, "scissorState", 0, 16);
});

} // namespace
} // namespace tyx::gen::golden
