/*
 * Builds the demo in code and loads it straight into a DemoPlayer through a DemoBuilder. Path
 * helpers turn corner lists into closed polygon paths, and `animated` switches on the transform
 * parts that controllers drive. `buildDemo` resets the player and then adds, in order: three scene
 * groups, their lane entries, player channels keyed by envelopes, a custom shader effect, the
 * encoded song and sample, and the sample triggers. Every key time goes through `at`, which turns
 * a share of the song into a row, so the layout scales with `songSeconds` and the tempo options.
 */
#include "DemoScene.h"

#include <cmath>
#include <cstdio>

#include "Song.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoPlayer.h"
#include "svg/ColorController.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/MorphModel.h"
#include "svg/MorphModelController.h"
#include "svg/NodeTransform.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::gen {

namespace {

using demo::make::key;
using math::KeyShape;
using math::Vec2;
using math::Vec4;

constexpr double pi = 3.14159265358979323846;

// A closed polygon through `corners`.
core::Ref<vg::Path> closedPolygon(const std::vector<Vec2>& corners) {
    // The first corner becomes a MoveTo and each later corner a LineTo, with two floats per
    // corner; an empty list yields a path of only ClosePath.
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
    for (Vec2 p : corners) {
        commands.push_back(commands.empty() ? vg::Path::MoveTo : vg::Path::LineTo);
        coordinates.insert(coordinates.end(), {p.x, p.y});
    }
    commands.push_back(vg::Path::ClosePath);
    return demo::make::path(commands, coordinates);
}

// A star of `points` tips: 2 * points corners alternating between the radii.
core::Ref<vg::Path> star(Vec2 center, float outer, float inner, int points) {
    std::vector<Vec2> corners;
    // Corners are pi / points apart, starting at -pi/2, so corner 0 is an outer tip straight up in
    // y-down coordinates; for 5 points that gives 10 corners 36 degrees apart, with even indices
    // on `outer`.
    for (int i = 0; i < points * 2; ++i) {
        const double a = pi * i / points - pi / 2;
        const float r = (i % 2) ? inner : outer;
        corners.push_back({center.x + r * float(std::cos(a)), center.y + r * float(std::sin(a))});
    }
    return closedPolygon(corners);
}

// A circle about the origin as a 64-corner polygon.
core::Ref<vg::Path> roundShape(float radius) {
    std::vector<Vec2> corners;
    // The angle steps by pi/32, which is 5.625 degrees, so the 64 corners close the full turn.
    for (int i = 0; i < 64; ++i)
        corners.push_back({radius * float(std::cos(pi * i / 32)), radius * float(std::sin(pi * i / 32))});
    return closedPolygon(corners);
}

// A square with ten corners (points along its sides), blendable with star().
core::Ref<vg::Path> tenCornerSquare(Vec2 center, float half) {
    // Ten corners match the 2 * 5 corners of a five-point star(), and the first corner sits at the
    // top middle like the star's first tip, so a morph pairs corners in order.
    const float h = half;
    const float x = center.x, y = center.y;
    return demo::make::polygon({{x, y - h},
                                {x + h * 0.6f, y - h},
                                {x + h, y - h * 0.3f},
                                {x + h, y + h * 0.5f},
                                {x + h, y + h},
                                {x + h * 0.2f, y + h},
                                {x - h * 0.7f, y + h},
                                {x - h, y + h * 0.4f},
                                {x - h, y - h * 0.5f},
                                {x - h, y - h}});
}

// Lets the controllers' translation, rotation and scale take part in the
// node's matrix.
template <class NodeRef> NodeRef animated(NodeRef node) {
    // The flags are OR'd in, so any flags already on the node stay set.
    node->transform().flags |=
        svg::NodeTransform::HasTranslation | svg::NodeTransform::HasRotation | svg::NodeTransform::HasScale;
    return node;
}

// Param1.x sets how many ripples fit along the distance from the centre, Param1.y is their
// displacement in UV units, and Param1.z is the texel offset that pulls red and blue apart; the
// 1e-5 keeps normalize off a zero vector at the exact centre.
const char* const rippleShader = R"(#version 460 core
uniform sampler2D tex1;
uniform vec4 Param1;
uniform vec2 TexelSize;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
void main()
{
    vec2 d = uv - vec2(0.5);
    float ripple = sin(length(d) * Param1.x) * Param1.y;
    vec2 offs = normalize(d + vec2(1e-5)) * ripple;
    float r = texture(tex1, uv + offs + vec2(TexelSize.x * Param1.z, 0.0)).r;
    float g = texture(tex1, uv + offs).g;
    float b = texture(tex1, uv + offs - vec2(TexelSize.x * Param1.z, 0.0)).b;
    frag_color = vec4(r, g, b, 1.0);
}
)";

} // namespace

bool buildDemo(demo::DemoPlayer& player, const DemoOptions& options) {
    namespace make = demo::make;
    // Both resets run before anything is added, so calling buildDemo again does not stack scenes
    // or effects onto a previous build.
    player.reset();
    player.clearEffects();
    demo::DemoBuilder builder(player);
    // Example: 120 bpm at 8 rows per beat gives 16 rows per second, so a 60 s song ends at row 960
    // and at(0.25) is row 240.
    const double rowsPerSecond = options.beatsPerMinute * options.rowsPerBeat / 60.0;
    const double end = options.songSeconds * rowsPerSecond; // rows
    auto at = [end](double share) { return end * share; };

    // Scene 1: the backdrop, a slow gradient sky and a turning sun.
    core::Ref<svg::Group> backdrop = make::group("backdrop");
    auto sky =
        make::model("sky", make::rectangle(0, 0, 1280, 720),
                    make::linearGradient({0, 0}, {0, 720},
                                         {{{0.05f, 0.08f, 0.22f, 0.85f}, 0.0f}, {{0.55f, 0.25f, 0.35f, 0.85f}, 1.0f}}));
    backdrop->appendChild(sky);
    auto sun = animated(
        make::model("sun", roundShape(150),
                    make::radialGradient({0, 0}, {-40, -40}, 150,
                                         {{{1.0f, 0.95f, 0.6f, 1.0f}, 0.0f}, {{0.95f, 0.45f, 0.2f, 0.0f}, 1.0f}})));
    // The sun crosses from x 200 to 1080 over the whole song while y rises from 560 to 220 at
    // mid-song and falls back, tracing an arc.
    sun->addController(
        make::translate(make::envelope({key(0, 200), key(at(1), 1080)}),
                        make::envelope({key(0, 560), key(at(0.5), 220, KeyShape::Tcb), key(at(1), 560)})));
    backdrop->appendChild(sun);
    builder.addScene("backdrop", backdrop);

    // Scene 2: stroked shapes, a dashed ring and a spinning star.
    core::Ref<svg::Group> shapes = make::group("shapes");
    auto ring = animated(make::model("ring", roundShape(200), nullptr, make::solid({0.9f, 0.95f, 1.0f, 0.9f}), 10));
    core::Ref<vg::DashPattern> dashes(new vg::DashPattern);
    // The lengths alternate dash and gap: a long dash, a gap, a short dash, the same gap.
    const float lengths[] = {40, 22, 8, 22};
    dashes->setDashLengths(lengths);
    ring->dashPattern = dashes;
    ring->capStyle = vg::CapStyle::Round;
    ring->addController(make::translate(make::constant(640), make::constant(360)));
    ring->addController(make::rotate(make::envelope({key(0, 0), key(at(1), -12)})));
    shapes->appendChild(ring);
    auto spinner =
        make::model("spinner", star({0, 0}, 120, 50, 5),
                    make::linearGradient({-120, 0}, {120, 0}, {{{0.2f, 0.9f, 0.8f, 1}, 0}, {{0.1f, 0.3f, 0.9f, 1}, 1}}),
                    make::solid({1, 1, 1, 1}), 6);
    // The returned reference is discarded; the flags are set on the node the reference points to.
    animated(spinner);
    spinner->joinStyle = vg::JoinStyle::Round;
    spinner->addController(make::translate(
        make::envelope({key(0, 300), key(at(0.5), 980, KeyShape::Tcb), key(at(1), 300)}), make::constant(360)));
    spinner->addController(make::rotate(make::envelope({key(0, 0), key(at(1), 20)})));
    // Both axes get identical keys, so the star scales uniformly and never distorts.
    spinner->addController(
        make::scale(make::envelope({key(0, 0.6), key(at(0.25), 1.2), key(at(0.5), 0.8), key(at(1), 1.1)}),
                    make::envelope({key(0, 0.6), key(at(0.25), 1.2), key(at(0.5), 0.8), key(at(1), 1.1)})));
    shapes->appendChild(spinner);
    builder.addScene("shapes", shapes);

    // Scene 3: a square that morphs into a star and back, changing colour.
    core::Ref<svg::Group> morphing = make::group("morphing");
    core::Ref<svg::MorphModel> morph(new svg::MorphModel);
    morph->setName("morph");
    animated(morph);
    morph->addMorphPath(tenCornerSquare({0, 0}, 110));
    morph->addMorphPath(star({0, 0}, 160, 60, 5));
    morph->fillPaint = make::solid({0.95f, 0.4f, 0.3f, 0.9f});
    morph->strokePaint = make::solid({0.1f, 0.05f, 0.1f, 1});
    morph->strokeWidth = 5;
    core::Ref<svg::MorphModelController> morphControl(new svg::MorphModelController);
    // With end at 960 rows, the morph sits at the square until row 288, reaches the star at 480,
    // returns at 672 and is the star again from 864.
    morphControl->position = make::envelope(
        {key(at(0.3), 0), key(at(0.5), 1, KeyShape::Tcb), key(at(0.7), 0, KeyShape::Tcb), key(at(0.9), 1)});
    morph->addController(morphControl);
    core::Ref<svg::ColorController> colour(new svg::ColorController);
    colour->selector = 1;
    colour->stops = {{{0.95f, 0.4f, 0.3f, 0.9f}, 0}, {{0.3f, 0.8f, 0.4f, 0.9f}, 1}};
    // Sharing the morph's envelope makes the colour blend follow the shape blend exactly.
    colour->p = morphControl->position;
    morph->addController(colour);
    morph->addController(make::translate(make::constant(900), make::constant(300)));
    morphing->appendChild(morph);
    builder.addScene("morphing", morphing);

    // Timeline: the backdrop throughout, shapes from the start, the morph
    // from a quarter on; a second, later entry in the shapes lane never wins.
    builder.addLaneEntry(0, "backdrop", 0, float(at(1) + 1));
    builder.addLaneEntry(1, "shapes", 0, float(at(0.9)));
    builder.addLaneEntry(2, "morphing", float(at(0.25)), float(at(1) + 1));

    // Background fades from black to mid grey over the first tenth.
    for (auto channel :
         {demo::DemoPlayer::BackgroundRed, demo::DemoPlayer::BackgroundGreen, demo::DemoPlayer::BackgroundBlue})
        builder.setChannel(channel, make::envelope({key(0, 0), key(at(0.1), 127)}));
    // Effects: none, then glow, then the ripple, then none.
    builder.setChannel(demo::DemoPlayer::EffectSelect,
                       make::envelope({key(0, 0, KeyShape::Step), key(at(0.35), 1, KeyShape::Step),
                                       key(at(0.6), 2, KeyShape::Step), key(at(0.85), 0, KeyShape::Step)}));
    builder.setChannel(demo::DemoPlayer::BlurPasses, make::constant(3));
    builder.setChannel(demo::DemoPlayer::BlurThreshold, make::constant(0.3));
    builder.setChannel(demo::DemoPlayer::BlurGain, make::constant(1.5));
    // The amount rises just before the glow starts at 0.35 and drops to 0 as the selection returns
    // to none at 0.85.
    builder.setChannel(
        demo::DemoPlayer::FxAmount,
        make::envelope({key(at(0.34), 0), key(at(0.4), 0.8), key(at(0.6), 1.0), key(at(0.84), 1.0), key(at(0.85), 0)}));
    // The source is hidden only while the ripple is selected, so that section shows just the
    // effect output.
    builder.setChannel(demo::DemoPlayer::SourceAmount,
                       make::envelope({key(at(0.59), 1), key(at(0.6), 0), key(at(0.84), 0), key(at(0.85), 1)}));
    builder.setChannel(demo::DemoPlayer::NoiseAmount, make::constant(0.02));
    builder.setChannel(demo::DemoPlayer::ColorFade,
                       make::envelope({key(at(0.85), 0), key(at(0.95), 0.6), key(at(1), 0.6)}));

    core::Ref<demo::CustomShaderEffect> ripple(new demo::CustomShaderEffect);
    ripple->name = "ripple";
    ripple->vertexSource = demo::Effect::vertexShader;
    ripple->fragmentSource = rippleShader;
    // These four values feed the shader's Param1: ripple frequency 40, displacement 0.006 and a
    // 3-texel colour split.
    ripple->parameters = {{40.0f, 0.006f, 3.0f, 0.0f}};
    ripple->targetName = "fx_dest";
    ripple->textureNames[0] = "vg_color";
    builder.addEffect(ripple);

    // Both clips are synthesised and encoded at the player's output frequency.
    const std::vector<uint8_t> song =
        encodeOgg(synthesiseSong(options.songSeconds, options.beatsPerMinute, demo::Music::outputFrequency),
                  demo::Music::outputFrequency);
    const std::vector<uint8_t> hit =
        encodeOgg(synthesiseHit(demo::Music::outputFrequency), demo::Music::outputFrequency);
    // On an encoding failure this returns false after the scenes, channels and effect have already
    // been added.
    if (song.empty() || hit.empty()) return false;
    builder.setSong(song, options.beatsPerMinute, options.rowsPerBeat, "Tyx Theme");
    core::Ref<demo::DemoSample> sample = builder.addSample("hit.ogg", hit);
    // The hit on the first beat of every second bar after the first two.
    const int rowsPerBar = 4 * options.rowsPerBeat;
    // With 8 rows per beat a bar is 32 rows, so hits land on rows 64, 128, 192 and so on, stopping
    // half a bar before the end; row 64 gives 64 / 64 = 1, which is odd, so it pans right at 0.4,
    // and row 128 pans left.
    for (int row = 2 * rowsPerBar; row < int(end) - rowsPerBar / 2; row += 2 * rowsPerBar)
        builder.addTrigger(sample, row, 0.8f, (row / (2 * rowsPerBar)) % 2 ? 0.4f : -0.4f);
    // A short song still gets one hit, on its second beat.
    if (int(end) < 3 * rowsPerBar) builder.addTrigger(sample, options.rowsPerBeat, 0.8f, 0.0f);
    return true;
}

} // namespace tyx::gen
