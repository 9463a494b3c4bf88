// Golden cases of the scene graph's first classes: nodes, models, the
// controllers, paths, paints, ramps, dash patterns, envelopes, images, fonts,
// the renderer and the system.
#include "golden/GoldenCase.h"

#include "demo/DemoBuilder.h"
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
#include "svg/RotationController.h"
#include "svg/ScaleController.h"
#include "svg/ShakeStaggerController.h"
#include "svg/SkewController.h"
#include "svg/StrokeLengthController.h"
#include "svg/StrokeSegmentController.h"
#include "svg/System.h"
#include "svg/TranslateController.h"
#include "svg/UniformScaleController.h"
#include "svg/VisibleController.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Font.h"
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::gen::golden {

namespace {

using core::Ref;
using demo::DemoBuilder;
namespace make = demo::make;

// Default-constructs a T into a Ref, for classes that have no make helper.
template <class T> Ref<T> object() { return Ref<T>(new T); }

// Keys at 0 and 16, spanning the 16 rows that `scene` shows on lane 0.
Ref<math::Envelope> ramp(double from, double to) { return make::envelope({make::key(0, from), make::key(16, to)}); }

// One scene "golden" shown on lane 0 for 16 rows, holding `content` under a
// root group beside a camera.
void scene(DemoBuilder& b, Ref<svg::Node> content) {
    auto root = make::group("root");
    // The camera goes in before the content, so every case built through `scene` has a camera.
    root->appendChild(make::camera());
    root->appendChild(std::move(content));
    // The background colour is set away from black, so it too is stored with a value that shows.
    b.addScene("golden", root, {0.2f, 0.3f, 0.4f, 1});
    b.addLaneEntry(0, "golden", 0, 16);
}

// `name` lets one case hold several squares under distinct names, as the group case does with "a"
// and "b".
Ref<svg::Model> square(const char* name = "square") {
    return make::model(name, make::rectangle(10, 20, 30, 40), make::solid({1, 0.5f, 0.25f, 1}),
                       make::solid({0, 0, 1, 0.5f}), 3);
}

// A model carrying `controller`.
void controlled(DemoBuilder& b, Ref<svg::Controller> controller) {
    auto model = square();
    // The controller is moved onto the model before the model is placed in a scene.
    model->addController(std::move(controller));
    scene(b, model);
}

Ref<vg::DashPattern> dashes() {
    auto pattern = object<vg::DashPattern>();
    // Four unequal lengths, 6, 3, 2 and 3, so reversed or shortened dash lists show.
    const float lengths[] = {6, 3, 2, 3};
    pattern->setDashLengths(lengths);
    return pattern;
}

// Every segment kind, absolute and relative.
Ref<vg::Path> everySegment() {
    using P = vg::Path;
    // Thirteen commands; each takes its own run of values from `coordinates` in order, so adding
    // or reordering a command means moving its values in step.
    const uint8_t commands[] = {P::MoveTo,   P::LineTo,           P::HLineTo,          P::VLineTo | P::Relative,
                                P::QuadTo,   P::SQuadTo,          P::CubicTo,          P::SCubicTo | P::Relative,
                                P::SCCWArcTo, P::ClosePath,       P::MoveTo | P::Relative, P::LineTo,
                                P::ClosePath};
    const float coordinates[] = {10, 10, 50, 10, 80, 30,            // move, line, h, v
                                 90, 40, 100, 60, 120, 70,          // quad, smooth quad
                                 130, 80, 140, 90, 150, 100, 10, 10, 20, 0, // cubic, smooth cubic
                                 20, 10, 15, 160, 120,              // arc
                                 5, 5, 40, 40};
    auto path = make::path(commands, coordinates);
    // Every stroke setting is changed away from its default, so a lost or swapped path attribute
    // shows.
    path->setStrokeWidth(2.5f);
    path->setCapStyle(vg::CapStyle::Round);
    path->setJoinStyle(vg::JoinStyle::Bevel);
    path->setFillRule(vg::FillRule::EvenOdd);
    path->setMiterLimit(7);
    path->setDashPhase(1.5f);
    path->setDashPattern(dashes().get());
    return path;
}

// Builds its own root rather than calling `scene`, which would add a second default camera; this
// camera has both translation and scale set.
const Register camera("tyx::svg::Camera", [](DemoBuilder& b) {
    auto root = make::group("root");
    auto cam = make::camera();
    cam->transform().flags = svg::NodeTransform::HasTranslation | svg::NodeTransform::HasScale;
    cam->transform().translation = {-40, 25};
    cam->transform().scale = {1.5f, 1.5f};
    root->appendChild(cam);
    root->appendChild(square());
    b.addScene("golden", root);
    b.addLaneEntry(0, "golden", 0, 16);
});

const Register group("tyx::svg::Group", [](DemoBuilder& b) {
    auto g = make::group("group");
    // The Listed flag is cleared, so the stored flag word differs from that of a fresh group.
    g->setFlag(svg::Node::Listed, false);
    // Rotation is set with a pivot, and both flags are raised so both values are carried.
    g->transform().flags = svg::NodeTransform::HasRotation | svg::NodeTransform::HasPivot;
    g->transform().rotation = 0.25f;
    g->transform().pivot = {20, 30};
    g->appendChild(square("a"));
    g->appendChild(square("b"));
    scene(b, g);
});

const Register drawableGroup("tyx::svg::DrawableGroup", [](DemoBuilder& b) {
    auto g = object<svg::DrawableGroup>();
    g->setName("drawable group");
    g->setGeometryScale(2);
    // FillPaintChain is raised beside translation, so a flag beyond the plain transform bits is
    // stored.
    g->transform().flags = svg::NodeTransform::HasTranslation | svg::NodeTransform::FillPaintChain;
    g->transform().translation = {300, 200};
    g->appendChild(square("inner"));
    scene(b, g);
});

// Every field of the model, including its spare byte and spare block, holds a distinct value.
const Register model("tyx::svg::Model", [](DemoBuilder& b) {
    auto m = square("model");
    m->dashPattern = dashes();
    m->dashPhase = 2;
    m->dashPhaseReset = false;
    m->fillRule = vg::FillRule::EvenOdd;
    m->joinStyle = vg::JoinStyle::Round;
    m->capStyle = vg::CapStyle::Square;
    m->strokeWidth = 5;
    m->miterLimit = 4;
    m->blendMode = 3;
    m->spareByte = 9;
    m->spareBlock = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    m->setGeometryScale(1.25f);
    scene(b, m);
});

const Register morphModel("tyx::svg::MorphModel", [](DemoBuilder& b) {
    auto morph = object<svg::MorphModel>();
    morph->setName("morph");
    morph->addMorphPath(make::polygon({{0, 0}, {100, 0}, {50, 80}}));
    morph->addMorphPath(make::polygon({{0, 20}, {120, 10}, {60, 120}}));
    // 0.5 places the morph halfway between the two three-point polygons.
    morph->setMorphPosition(0.5f);
    morph->fillPaint = make::solid({0, 1, 0, 1});
    scene(b, morph);
});

const Register path("tyx::vg::Path", [](DemoBuilder& b) {
    auto m = make::model("path", everySegment(), make::solid({1, 1, 1, 1}), make::solid({0, 0, 0, 1}), 2);
    scene(b, m);
});

const Register dashPattern("tyx::vg::DashPattern", [](DemoBuilder& b) {
    auto m = square("dashed");
    m->dashPattern = dashes();
    scene(b, m);
});

// The fill is a radial gradient with Reflect tiling and the stroke a linear gradient, so both
// paint kinds and a tiling mode are stored.
const Register paint("tyx::vg::Paint", [](DemoBuilder& b) {
    auto m = make::model("paint", make::circle({200, 200}, 80),
                         make::radialGradient({200, 200}, {220, 190}, 80, {{{1, 1, 1, 1}, 0}, {{0, 0, 0, 0.5f}, 1}}),
                         make::linearGradient({120, 0}, {280, 0}, {{{1, 0, 0, 1}, 0}, {{0, 0, 1, 1}, 1}}), 4);
    m->fillPaint->setTilingMode(vg::Paint::Reflect);
    scene(b, m);
});

const Register colorRamp("tyx::vg::ColorRamp", [](DemoBuilder& b) {
    auto m = make::model("ramp", make::rectangle(0, 0, 400, 100),
                         make::linearGradient({0, 0}, {400, 0},
                                              {{{1, 0, 0, 1}, 0}, {{1, 1, 0, 1}, 0.3f}, {{0, 0, 1, 0.5f}, 1}}));
    scene(b, m);
});

const Register envelope("tyx::math::Envelope", [](DemoBuilder& b) {
    // Five keys, each with a different KeyShape and a parameter list of 3, 2, 0, 0 and 4 values,
    // with Repeat before and Oscillate after.
    auto e = make::envelope({make::key(0, 0, math::KeyShape::Tcb, {0.5, -0.25, 0.1}),
                             make::key(4, 2, math::KeyShape::Hermite2, {0.2, 0.4}),
                             make::key(8, 1, math::KeyShape::Linear), make::key(12, 3, math::KeyShape::Step),
                             make::key(16, 0, math::KeyShape::Bezier, {0, 0, 0.3, 0.1})},
                            math::EnvelopeBehavior::Repeat, math::EnvelopeBehavior::Oscillate);
    // Placed on channel 0, so the envelope is stored as a channel rather than only inside a
    // controller.
    b.setChannel(demo::DemoPlayer::Channel(0), e);
    // A second envelope with Linear and Offset behaviours covers two more behaviour values through
    // a rotation controller.
    controlled(b, make::rotate(make::envelope({make::key(0, 0), make::key(16, 1)}, math::EnvelopeBehavior::Linear,
                                              math::EnvelopeBehavior::Offset)));
});

const Register image("tyx::vg::Image", [](DemoBuilder& b) {
    Ref<vg::Image> pixels(new vg::Image);
    // A 3 by 2 RGBA image is 24 bytes; byte i holds i * 11, from 0 up to 253, all within a byte.
    std::vector<uint8_t> bytes(3 * 2 * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 11);
    pixels->setPixels(vg::Image::Rgba, 3, 2, bytes);
    // Registered with the player's system under "checker", so the image is stored through the
    // system rather than through a node.
    b.player().system().registerImage("checker", pixels);
    scene(b, square());
});

const Register font("tyx::vg::Font", [](DemoBuilder& b) {
    Ref<vg::Font> f(new vg::Font);
    std::vector<vg::Glyph> glyphs;
    for (char32_t code : {U'A', U'v'}) {
        vg::Glyph glyph;
        glyph.code = code;
        // The third point's height is code % 13: 'A' (65) gives 0 and 'v' (118) gives 1, so the
        // two glyph paths differ.
        glyph.path = make::polygon({{0, 0}, {10, 0}, {5, float(code % 13)}});
        glyph.advance = {12, 0};
        glyphs.push_back(glyph);
    }
    f->setGlyphs(std::move(glyphs));
    b.player().system().registerFont("sans", f);
    scene(b, square());
});

// A second scene with a red background on lane 2 from 8 to 24, so the renderer holds two scenes on
// two lanes.
const Register renderer("tyx::svg::Renderer", [](DemoBuilder& b) {
    scene(b, square());
    auto second = make::group("second root");
    second->appendChild(square("second"));
    b.addScene("second", second, {1, 0, 0, 1});
    b.addLaneEntry(2, "second", 8, 24);
});

const Register system("tyx::svg::System", [](DemoBuilder& b) {
    scene(b, square());
    // An extra scene with only an empty root and no lane entry.
    b.addScene("empty", make::group("empty root"));
});

// These four controllers come from make helpers and take their envelopes directly.
const Register translate("tyx::svg::TranslateController",
                         [](DemoBuilder& b) { controlled(b, make::translate(ramp(0, 100), ramp(10, 20))); });
const Register scale("tyx::svg::ScaleController",
                     [](DemoBuilder& b) { controlled(b, make::scale(ramp(1, 2), ramp(0.5, 1))); });
const Register rotation("tyx::svg::RotationController", [](DemoBuilder& b) { controlled(b, make::rotate(ramp(0, 3))); });
const Register visible("tyx::svg::VisibleController", [](DemoBuilder& b) { controlled(b, make::visible(ramp(1, 0))); });

const Register uniformScale("tyx::svg::UniformScaleController", [](DemoBuilder& b) {
    // Controllers without a make helper set only the fields the cases below assign; the rest keep
    // their defaults.
    auto c = object<svg::UniformScaleController>();
    c->s = ramp(1, 3);
    controlled(b, c);
});

const Register skew("tyx::svg::SkewController", [](DemoBuilder& b) {
    auto c = object<svg::SkewController>();
    c->y = ramp(0, 0.3);
    controlled(b, c);
});

const Register pivot("tyx::svg::PivotPointController", [](DemoBuilder& b) {
    auto c = object<svg::PivotPointController>();
    c->x = ramp(0, 20);
    c->y = ramp(5, 10);
    controlled(b, c);
});

const Register shake("tyx::svg::ShakeStaggerController", [](DemoBuilder& b) {
    auto c = object<svg::ShakeStaggerController>();
    // Unequal amplitudes of 2 and 3, so swapped components show.
    c->amplitude = {2, 3};
    c->amplitudeRotation = 0.1f;
    c->x = ramp(1, 0);
    controlled(b, c);
});

const Register enable("tyx::svg::EnableController", [](DemoBuilder& b) {
    auto c = object<svg::EnableController>();
    c->e = ramp(1, 0);
    controlled(b, c);
});

const Register color("tyx::svg::ColorController", [](DemoBuilder& b) {
    auto c = object<svg::ColorController>();
    // Three stops, the middle at 0.4, with selector 1 and a ramped position.
    c->stops = {{{0, 0, 0, 1}, 0}, {{1, 0.5f, 0, 1}, 0.4f}, {{1, 1, 1, 1}, 1}};
    c->selector = 1;
    c->p = ramp(0, 1);
    controlled(b, c);
});

const Register gradient("tyx::svg::PaintGradientController", [](DemoBuilder& b) {
    auto c = object<svg::PaintGradientController>();
    c->selector = 2;
    // Only slots 0 and 3 of `e` get ramps, from 500 to 600 and from 80 to 90.
    c->e[0] = ramp(500, 600);
    c->e[3] = ramp(80, 90);
    controlled(b, c);
});

const Register gradientOffset("tyx::svg::PaintGradientOffsetController", [](DemoBuilder& b) {
    auto c = object<svg::PaintGradientOffsetController>();
    c->selector = 1;
    c->o = ramp(0, 1);
    controlled(b, c);
});

const Register dashPhase("tyx::svg::DashPhaseController", [](DemoBuilder& b) {
    auto c = object<svg::DashPhaseController>();
    c->p = ramp(0, 50);
    // Phase only matters with dashes, so this case builds its own dashed square instead of using
    // `controlled`.
    auto m = square("dashed");
    m->dashPattern = dashes();
    m->addController(c);
    scene(b, m);
});

const Register strokeLength("tyx::svg::StrokeLengthController", [](DemoBuilder& b) {
    auto c = object<svg::StrokeLengthController>();
    c->v = ramp(0, 140);
    controlled(b, c);
});

const Register strokeSegment("tyx::svg::StrokeSegmentController", [](DemoBuilder& b) {
    auto c = object<svg::StrokeSegmentController>();
    c->s = ramp(0, 20);
    c->e = ramp(30, 140);
    controlled(b, c);
});

const Register morphing("tyx::svg::MorphModelController", [](DemoBuilder& b) {
    auto morph = object<svg::MorphModel>();
    morph->setName("morph");
    morph->addMorphPath(make::polygon({{0, 0}, {100, 0}, {50, 80}}));
    morph->addMorphPath(make::polygon({{0, 20}, {120, 10}, {60, 120}}));
    morph->fillPaint = make::solid({0, 1, 0, 1});
    auto c = object<svg::MorphModelController>();
    // Constant before the keys and Oscillate after, a pairing no other case here uses.
    c->position = make::envelope({make::key(0, 0), make::key(16, 1)}, math::EnvelopeBehavior::Constant,
                                 math::EnvelopeBehavior::Oscillate);
    morph->addController(c);
    scene(b, morph);
});

// Controllers that point at other nodes: targets are pointer records.
Ref<svg::Group> pointing(Ref<svg::Controller> controller, Ref<svg::Model> target) {
    auto g = make::group("pointing");
    g->appendChild(target);
    auto follower = square("follower");
    follower->addController(std::move(controller));
    g->appendChild(follower);
    return g;
}

const Register followPath("tyx::svg::FollowPathController", [](DemoBuilder& b) {
    // The two listed edges measure 500 and 400, and the distance ramp runs from 0 to 900.
    auto track = make::model("track", make::polygon({{100, 100}, {600, 100}, {600, 500}}), nullptr,
                             make::solid({0, 1, 0, 1}));
    auto c = object<svg::FollowPathController>();
    c->distance = ramp(0, 900);
    c->model = track;
    c->wrap = svg::FollowPathController::PingPong;
    c->orient = true;
    scene(b, pointing(c, track));
});

const Register lookAt("tyx::svg::LookAtController", [](DemoBuilder& b) {
    auto target = square("target");
    auto c = object<svg::LookAtController>();
    c->target = target;
    scene(b, pointing(c, target));
});

const Register lazy("tyx::svg::LazyObjectsController", [](DemoBuilder& b) {
    auto target = square("echo");
    auto c = object<svg::LazyObjectsController>();
    // A fixed delay of 2 beside a delay envelope falling from 1.5 to 1.
    c->delay = 2;
    c->delayEnvelope = ramp(1.5, 1);
    c->targets = {target};
    scene(b, pointing(c, target));
});

const Register keepDistance("tyx::svg::KeepAverageDistanceController", [](DemoBuilder& b) {
    auto target = square("neighbour");
    auto c = object<svg::KeepAverageDistanceController>();
    c->distance = 30;
    c->targets = {target};
    scene(b, pointing(c, target));
});

} // namespace

} // namespace tyx::gen::golden
