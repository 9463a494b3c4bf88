/*
 * Builds one large demo for the round-trip tests. It holds scenes with many node classes and
 * controllers, a registered image and font, lanes, channel envelopes, a song, samples with
 * triggers, a custom effect and configuration entries. controlledScene, addSkinAndFields and
 * textImageScene build node trees. buildFullDemo passes them to a DemoBuilder as scenes and fills
 * in everything else. The image and font are registered before the text scene is added, because
 * that scene keeps raw pointers to them. demoBytes serialises the player so that the tests can
 * compare bytes.
 */
#include <gtest/gtest.h>

#include "DemoFixture.h"

#include <sstream>

#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "svg/Camera.h"
#include "svg/ColorController.h"
#include "svg/DashPhaseController.h"
#include "svg/DrawableGroup.h"
#include "svg/EnableController.h"
#include "svg/FollowPathController.h"
#include "svg/Group.h"
#include "svg/KeepAverageDistanceController.h"
#include "svg/LazyObjectsController.h"
#include "svg/LookAtController.h"
#include "svg/Model.h"
#include "svg/MorphModel.h"
#include "svg/MorphModelController.h"
#include "svg/PaintGradientController.h"
#include "svg/PaintGradientOffsetController.h"
#include "svg/PivotPointController.h"
#include "svg/ShakeStaggerController.h"
#include "svg/SkewController.h"
#include "svg/StrokeLengthController.h"
#include "svg/StrokeSegmentController.h"
#include "svg/System.h"
#include "svg/UniformScaleController.h"
#include "svg/fields/GridField.h"
#include "svg/fields/ImageField.h"
#include "svg/fields/ObjectGrid.h"
#include "svg/fields/ObjectLayer.h"
#include "svg/fields/ObjectLayerController.h"
#include "svg/skinning/SkinnedBone.h"
#include "svg/skinning/SkinnedModel.h"
#include "svg/state/ColorTransform.h"
#include "svg/state/ColorTransformController.h"
#include "svg/state/Image.h"
#include "svg/state/ScissorState.h"
#include "svg/text/PathText.h"
#include "svg/text/PathTextController.h"
#include "svg/text/Text.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Font.h"
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::test {

using core::Ref;
using namespace demo;

namespace {

// Unqualified make<T> wraps a fresh T in a Ref; the qualified make:: calls are the demo builder's
// helpers.
template <class T> Ref<T> make() { return Ref<T>(new T); }

Ref<svg::Node> controlledScene() {
    auto root = make::group("root");
    auto walker =
        make::model("walker", make::rectangle(0, 0, 40, 20), make::solid({1, 0, 0, 1}), make::solid({0, 0, 1, 1}), 3);
    // The track has no fill paint, only a stroke; it is the path that the follow controller walks
    // and the stroke segment controller trims.
    auto track =
        make::model("track", make::polygon({{100, 100}, {600, 100}, {600, 500}}), nullptr, make::solid({0, 1, 0, 1}));
    track->dashPattern = make<vg::DashPattern>();
    const float dashes[] = {10, 5, 10, 5};
    track->dashPattern->setDashLengths(dashes);
    auto gradientShape =
        make::model("gradient", make::circle({640, 360}, 100),
                    make::linearGradient({540, 360}, {740, 360}, {{{1, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 1}}));

    // x moves from 0 at beat 0 to 500 at beat 64, while y stays at 50.
    walker->addController(make::translate(make::envelope({make::key(0, 0), make::key(64, 500)}), make::constant(50)));
    // The Tcb keys carry extra parameters, and the two behaviours differ, so both key shape data
    // and out-of-range modes go through the file.
    walker->addController(make::rotate(
        make::envelope({make::key(0, 0, math::KeyShape::Tcb, {0.5, 0, 0}), make::key(32, 3, math::KeyShape::Tcb)},
                       math::EnvelopeBehavior::Repeat, math::EnvelopeBehavior::Oscillate)));
    walker->addController(make::scale(make::constant(1), make::constant(2)));
    walker->addController(make::visible(make::constant(1)));
    auto uniform = make<svg::UniformScaleController>();
    // Bezier and Hermite2 keys each carry their own parameter lists, which widens the set of key
    // shapes that get written.
    uniform->s = make::envelope({make::key(0, 1, math::KeyShape::Bezier, {0, 0, 0.3, 0.1}),
                                 make::key(8, 2, math::KeyShape::Hermite2, {0.2, 0.4})});
    walker->addController(uniform);
    auto skew = make<svg::SkewController>();
    skew->y = make::constant(0.1);
    walker->addController(skew);
    auto pivot = make<svg::PivotPointController>();
    pivot->x = make::constant(20);
    walker->addController(pivot);
    auto shake = make<svg::ShakeStaggerController>();
    shake->amplitude = {2, 3};
    shake->amplitudeRotation = 0.1f;
    walker->addController(shake);
    auto enable = make<svg::EnableController>();
    enable->e = make::constant(1);
    walker->addController(enable);
    auto color = make<svg::ColorController>();
    color->stops = {{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 1}};
    color->p = make::envelope({make::key(0, 0), make::key(16, 1)});
    walker->addController(color);

    // The follower walks the track, distance 0 to 900 over 32 beats, with PingPong wrap and
    // orientation on.
    auto follow = make<svg::FollowPathController>();
    follow->distance = make::envelope({make::key(0, 0), make::key(32, 900)});
    follow->model = track;
    follow->wrap = svg::FollowPathController::PingPong;
    follow->orient = true;
    auto look = make<svg::LookAtController>();
    // look, keep and lazy hold Refs to nodes that also sit elsewhere in the tree, so the file must
    // tie them to the same objects rather than to copies.
    look->target = walker;
    auto lazy = make<svg::LazyObjectsController>();
    lazy->delay = 2;
    lazy->delayEnvelope = make::constant(1.5);
    auto keep = make<svg::KeepAverageDistanceController>();
    keep->distance = 30;
    auto followers = make::group("followers");
    followers->addController(follow);
    followers->addController(look);
    followers->addController(lazy);
    followers->addController(keep);
    auto echo = make::group("echo");
    lazy->targets = {echo};
    keep->targets = {walker, echo};

    auto segment = make<svg::StrokeSegmentController>();
    segment->s = make::constant(10);
    // The segment starts at a fixed 10 while its end rises from 10 to 1000 over 32 beats.
    segment->e = make::envelope({make::key(0, 10), make::key(32, 1000)});
    track->addController(segment);
    auto strokeLength = make<svg::StrokeLengthController>();
    strokeLength->v = make::constant(400);
    auto phase = make<svg::DashPhaseController>();
    phase->p = make::envelope({make::key(0, 0), make::key(64, 100)});
    auto dashed = make::model("dashed", make::rectangle(200, 500, 300, 50), nullptr, make::solid({1, 1, 0, 1}));
    dashed->dashPattern = make<vg::DashPattern>();
    const float two[] = {4, 4};
    dashed->dashPattern->setDashLengths(two);
    dashed->addController(strokeLength);
    dashed->addController(phase);

    auto gradient = make<svg::PaintGradientController>();
    // Only e[0] and e[2] get envelopes; the other slots stay empty, so unset slots are written
    // too.
    gradient->selector = 1;
    gradient->e[0] = make::constant(500);
    gradient->e[2] = make::constant(800);
    auto offset = make<svg::PaintGradientOffsetController>();
    offset->o = make::envelope({make::key(0, 0), make::key(16, 1)});
    gradientShape->addController(gradient);
    gradientShape->addController(offset);

    auto morph = make<svg::MorphModel>();
    morph->setName("morph");
    // Both morph paths are triangles with three points each.
    morph->addMorphPath(make::polygon({{0, 0}, {100, 0}, {50, 80}}));
    morph->addMorphPath(make::polygon({{0, 20}, {120, 10}, {60, 120}}));
    morph->fillPaint = make::radialGradient({50, 50}, {60, 60}, 80, {{{1, 1, 1, 1}, 0}, {{0, 0, 0, 0}, 1}});
    auto morphing = make<svg::MorphModelController>();
    morphing->position = make::envelope({make::key(0, 0), make::key(16, 1)}, math::EnvelopeBehavior::Constant,
                                        math::EnvelopeBehavior::Oscillate);
    morph->addController(morphing);

    auto drawableGroup = make<svg::DrawableGroup>();
    drawableGroup->setName("drawable group");
    drawableGroup->appendChild(make::model("inner", make::rectangle(0, 0, 10, 10), make::solid({0, 0, 0, 1})));
    // The flags are set by hand together with a translation of (300, 300).
    drawableGroup->transform().flags = svg::NodeTransform::HasTranslation | svg::NodeTransform::FillPaintChain;
    drawableGroup->transform().translation = {300, 300};

    // The camera is a direct child of root; the player test expects the loaded "main" renderer to
    // have one.
    root->appendChild(make::camera());
    root->appendChild(walker);
    root->appendChild(track);
    root->appendChild(dashed);
    root->appendChild(gradientShape);
    root->appendChild(followers);
    followers->appendChild(echo);
    root->appendChild(morph);
    root->appendChild(drawableGroup);
    return root;
}

// A bent skinned strip and the fields and layers, under `root`.
void addSkinAndFields(svg::Group& root) {
    // This is a four-point strip with one bone at its right end; its radius is 40 and its falloff
    // 1.
    auto skin = make<svg::SkinnedModel>();
    skin->setName("skin");
    skin->path = make::polygon({{0, 0}, {100, 0}, {100, 20}, {0, 20}});
    skin->fillPaint = make::solid({0, 1, 0, 1});
    auto bone = make<svg::SkinnedBone>();
    bone->setName("tip");
    bone->boneRadius = 40;
    bone->falloff = 1;
    bone->transform().flags = svg::NodeTransform::HasTranslation;
    bone->transform().translation = {100, 10};
    // x stays at 100 while y goes from 10 to 40 over 16 beats, moving the tip away from where it
    // was bound.
    bone->addController(make::translate(make::constant(100), make::envelope({make::key(0, 10), make::key(16, 40)})));
    skin->appendChild(bone);
    root.appendChild(skin);
    // The bone is already a child here; the skin is updated at time 0, then its bones are
    // collected, then the pose is bound, all before the demo is written.
    skin->update(0);
    skin->collectBones();
    skin->bindPose();

    // The dot is the one source shared by the image field, the grid field and the layer, and it is
    // also in the tree itself.
    auto dot = make::model("dot", make::rectangle(-5, -5, 10, 10), make::solid({1, 0, 1, 1}));
    root.appendChild(dot);
    auto image = make<svg::ImageField>();
    image->setName("image field");
    image->columns = 2;
    image->rows = 2;
    // There are four values, one per cell of the 2 by 2 grid.
    image->values = {1, 0.5f, 0.25f, 1};
    image->cellSize = {40, 40};
    image->turn = 0.5f;
    image->radius = 20;
    image->sources = {dot};
    root.appendChild(image);
    auto grid = make<svg::GridField>();
    grid->setName("grid field");
    grid->cellSize = {32, 32};
    grid->minScale = 0.5f;
    grid->maxScale = 1.5f;
    grid->radius = 16;
    grid->sources = {dot};
    root.appendChild(grid);
    auto layer = make<svg::ObjectLayer>();
    layer->setName("layer");
    layer->objects = {{10, 10, 1}, {50, 10, 2}};
    layer->sources = {dot};
    auto fading = make<svg::ObjectLayerController>();
    fading->fade = make::envelope({make::key(0, 0), make::key(32, 1)});
    layer->addController(fading);
    root.appendChild(layer);
    // The object grid is given no sources, only its size and spacing.
    auto objects = make<svg::ObjectGrid>();
    objects->setName("object grid");
    objects->columns = 4;
    objects->rows = 3;
    objects->spacing = 24;
    root.appendChild(objects);
}

// Text along a curve, a title, an image, a colour transform and a scissor
// mask, drawing with the system's font and image.
Ref<svg::Node> textImageScene(vg::Font* font, vg::Image* bitmap) {
    auto root = make::group("text and image root");
    auto fade = make<svg::ColorTransform>();
    fade->setName("fade");
    fade->colorEnabled = true;
    fade->colorBias = {0.1f, 0, 0, 0};
    auto fading = make<svg::ColorTransformController>();
    // Only the fourth scale component is animated, from 1 down to 0.25 over 16 beats.
    fading->scale[3] = make::envelope({make::key(0, 1), make::key(16, 0.25)});
    fade->addController(fading);
    auto title = make<svg::Text>();
    title->setName("title");
    title->font = font;
    // Only 'A' is used, since the font built in buildFullDemo has that glyph alone.
    title->text = "AAA";
    title->fillPaint = make::solid({1, 1, 0, 1});
    // Bounds are computed after the font and text are set, because they depend on both.
    title->computeBounds();
    auto curve = make::model("curve", make::polygon({{100, 600}, {600, 400}, {1100, 600}}), nullptr,
                             make::solid({1, 1, 1, 1}), 2);
    auto along = make<svg::PathText>();
    along->setName("along");
    along->font = font;
    along->pathModel = curve;
    along->text = "AA";
    along->strokePaint = make::solid({0, 1, 1, 1});
    along->startDistance = 300;
    along->computeBounds();
    auto moving = make<svg::PathTextController>();
    moving->startDistance = make::envelope({make::key(0, 0), make::key(16, 900)});
    along->addController(moving);
    auto picture = make<svg::Image>();
    picture->setName("picture");
    picture->image = bitmap;
    picture->imageMode = vg::ImageMode::Multiply;
    picture->paint = make::solid({0.5f, 1, 1, 1});
    picture->size = {2, 2};
    picture->computeBounds();
    auto scissor = [](const char* name, uint64_t operation) {
        auto node = make<svg::ScissorState>();
        node->setName(name);
        node->scissorOperation = operation;
        return node;
    };
    root->appendChild(fade);
    // The scissor nodes bracket what lies between them: the window circle sits between begin and
    // end, and the title, curve, text and picture sit between enable and disable.
    root->appendChild(scissor("clear", svg::ScissorState::ClearMask));
    root->appendChild(scissor("begin", svg::ScissorState::BeginMask));
    root->appendChild(make::model("window", make::circle({640, 360}, 300), make::solid({1, 1, 1, 1})));
    root->appendChild(scissor("end", svg::ScissorState::EndMask));
    root->appendChild(scissor("enable", svg::ScissorState::Enable));
    root->appendChild(title);
    root->appendChild(curve);
    root->appendChild(along);
    root->appendChild(picture);
    root->appendChild(scissor("disable", svg::ScissorState::Disable));
    return root;
}

} // namespace

void buildFullDemo(DemoPlayer& player) {
    DemoBuilder builder(player);
    builder.addScene("main", controlledScene(), {0.1f, 0.2f, 0.3f, 1});
    auto second = make::group("second root");
    second->appendChild(make::model("square", make::rectangle(100, 100, 200, 200), make::solid({1, 1, 1, 1})));
    addSkinAndFields(*second);
    builder.addScene("second", second);

    // On lane 0 the two entries meet at beat 64, and since an entry's end is exclusive, "second"
    // takes over exactly there.
    builder.addLaneEntry(0, "main", 0, 64);
    builder.addLaneEntry(0, "second", 64, 128);
    // "second" appears on lane 3 as well, so one renderer is referenced from two lanes.
    builder.addLaneEntry(3, "second", 16, 32);

    Ref<vg::Image> image(new vg::Image);
    // A 2 by 2 RGBA image needs 16 bytes, all set to 200.
    image->setPixels(vg::Image::Rgba, 2, 2, std::vector<uint8_t>(16, 200));
    // "checker" is also the name that the effect's textureNames[2] uses below.
    player.system().registerImage("checker", image);
    Ref<vg::Font> font(new vg::Font);
    vg::Glyph glyph;
    glyph.code = 'A';
    glyph.path = make::polygon({{0, 0}, {10, 0}, {5, 10}});
    glyph.advance = {12, 0};
    std::vector<vg::Glyph> glyphs;
    glyphs.push_back(glyph);
    font->setGlyphs(std::move(glyphs));
    player.system().registerFont("sans", font);
    // The text scene is added only now, after the font and image it points to exist and are
    // registered.
    builder.addScene("text and image", textImageScene(font.get(), image.get()));
    builder.addLaneEntry(1, "text and image", 0, 64);

    // Channel c runs from c*0.5 at beat 0 to c+1 at beat 32; for example, c = 2 gives 1 and then
    // 3, which the player test checks at beat 32.
    for (int c = 0; c < DemoPlayer::ChannelCount; ++c)
        builder.setChannel(DemoPlayer::Channel(c),
                           make::envelope({make::key(0, c * 0.5), make::key(32, c + 1.0, math::KeyShape::Tcb)}));
    // The song has 300 bytes at 140 beats per minute, the two values the player test reads back.
    builder.setSong(std::vector<uint8_t>(300, 7), 140, 4, "test song");
    auto snare = builder.addSample("snare", std::vector<uint8_t>(50, 3));
    auto kick = builder.addSample("kick", std::vector<uint8_t>(40, 5));
    // kick fires twice, so triggers 0 and 2 share one sample object after loading.
    builder.addTrigger(kick, 0);
    builder.addTrigger(snare, 16, 0.5f, -0.25f);
    builder.addTrigger(kick, 32, 1, 0.5f);

    Ref<CustomShaderEffect> effect(new CustomShaderEffect);
    effect->name = "invert";
    effect->vertexSource = "void main() {}";
    effect->fragmentSource = "void main() {}";
    // Two four-value parameter rows are given.
    effect->parameters = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    effect->targetName = "fx_dest";
    effect->sourceName = "fx_temp";
    // Texture slots 1 and 3 and every extra name except extraNamesA[1] stay empty, so gaps between
    // set names are written too.
    effect->textureNames[0] = "vg_color";
    effect->textureNames[2] = "checker";
    effect->extraNamesA[1] = "kept";
    builder.addEffect(effect);

    // One entry of each of the four kinds is added, plus one tag spanning beats 0 to 64.
    DemoConfig& config = player.config();
    config.switchEntries.insert(core::hashName("quality"), "quality", {"quality", "high", 1});
    config.typedEntries.insert(core::hashName("size"), "size", {"size", "1280 720", "Vector", 96, 3});
    config.toggleEntries.insert(core::hashName("vsync"), "vsync", {"vsync", "on", true});
    config.textEntries.insert(core::hashName("title"), "title", {"title", "A test"});
    config.tags.push_back({"intro", 0, 64});
}

std::string demoBytes(const DemoPlayer& player) {
    std::ostringstream out;
    // A failed write is recorded, but whatever was written is still returned.
    EXPECT_TRUE(player.writeToStream(out));
    return out.str();
}

} // namespace tyx::test
