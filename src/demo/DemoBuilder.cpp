/*
 * Builds demo content in code. The make functions each return a new reference-counted object set
 * up from their arguments: envelope keys and envelopes, paths, paints, scene nodes and
 * controllers. DemoBuilder puts what they make into a DemoPlayer. A lane entry needs its scene
 * registered first, and a trigger needs a sample from addSample, because the file stores a
 * trigger's sample as an index into the player's sample table.
 */
#include "demo/DemoBuilder.h"

#include "demo/DemoConfig.h"
#include "svg/Camera.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/NodeWalk.h"
#include "svg/Renderer.h"
#include "svg/RotationController.h"
#include "svg/ScaleController.h"
#include "svg/System.h"
#include "svg/TranslateController.h"
#include "svg/VisibleController.h"
#include "vg/ColorRamp.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::demo {

namespace make {

// Only the first four params are kept, and unlisted ones keep the key's defaults. For example,
// key(2, 5, Tcb, {a, b}) fills param[0] and param[1].
math::EnvelopeKey key(double time, double value, math::KeyShape shape, std::initializer_list<double> params) {
    math::EnvelopeKey k;
    k.time = time;
    k.value = value;
    k.shape = shape;
    int i = 0;
    for (double p : params)
        if (i < 4) k.param[i++] = p;
    return k;
}

core::Ref<math::Envelope> envelope(std::initializer_list<math::EnvelopeKey> keys, math::EnvelopeBehavior pre,
                                   math::EnvelopeBehavior post) {
    // The behaviors are set first, then the keys are added in list order; the key count is passed
    // to create.
    core::Ref<math::Envelope> e(math::Envelope::create(keys.size()));
    e->setPreBehavior(pre);
    e->setPostBehavior(post);
    for (const auto& k : keys)
        e->addKey(k);
    return e;
}

// One Step key at time 0, under the default Constant behaviors on both sides.
core::Ref<math::Envelope> constant(double value) { return envelope({key(0, value, math::KeyShape::Step)}); }

core::Ref<vg::Path> path(std::span<const uint8_t> commands, std::span<const float> coordinates) {
    core::Ref<vg::Path> p(new vg::Path);
    // setData decides whether the commands and coordinates match; when it fails, the path is
    // dropped and null is returned.
    return p->setData(commands, coordinates) ? p : nullptr;
}

core::Ref<vg::Path> rectangle(float x, float y, float width, float height) {
    return polygon({{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}});
}

core::Ref<vg::Path> polygon(std::initializer_list<math::Vec2> points) {
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
    for (math::Vec2 p : points) {
        // The first point moves and every later one draws a line. Three points give MoveTo,
        // LineTo, LineTo, ClosePath and six coordinates.
        commands.push_back(commands.empty() ? vg::Path::MoveTo : vg::Path::LineTo);
        coordinates.insert(coordinates.end(), {p.x, p.y});
    }
    commands.push_back(vg::Path::ClosePath);
    return path(commands, coordinates);
}

core::Ref<vg::Path> circle(math::Vec2 c, float r) {
    // On the y-down surface the quarter from (cx + r, cy) to (cx, cy + r) turns
    // clockwise on screen, which is counter-clockwise in path terms.
    const uint8_t arc = vg::Path::SCCWArcTo;
    // Each arc takes five coordinates: r, r, 0 and its end point. For a center of (0, 0) and r =
    // 10, the path runs (10, 0), (0, 10), (-10, 0), (0, -10) and back to (10, 0), using 22 floats
    // in all.
    const uint8_t commands[] = {vg::Path::MoveTo, arc, arc, arc, arc, vg::Path::ClosePath};
    const float coordinates[] = {c.x + r, c.y, r, r, 0,   c.x,     c.y + r, r, r, 0,       c.x - r,
                                 c.y,     r,   r, 0, c.x, c.y - r, r,       r, 0, c.x + r, c.y};
    return path(commands, coordinates);
}

core::Ref<vg::Paint> solid(math::Vec4 color) {
    core::Ref<vg::Paint> paint(new vg::Paint);
    paint->setPaintType(0);
    paint->setColor(color);
    return paint;
}

namespace {
// Shared by both gradient kinds: the paint's own color is white, and its colors come from a new
// ramp holding the stops.
core::Ref<vg::Paint> gradient(uint8_t kind, std::vector<vg::ColorStop> stops) {
    core::Ref<vg::Paint> paint(new vg::Paint);
    paint->setPaintType(kind);
    paint->setColor({1, 1, 1, 1});
    core::Ref<vg::ColorRamp> ramp(new vg::ColorRamp);
    ramp->setStops(std::move(stops));
    paint->setColorRamp(ramp);
    return paint;
}
} // namespace

core::Ref<vg::Paint> linearGradient(math::Vec2 start, math::Vec2 end, std::vector<vg::ColorStop> stops) {
    auto paint = gradient(vg::Paint::Linear, std::move(stops));
    paint->setStart(start);
    paint->setEnd(end);
    return paint;
}

core::Ref<vg::Paint> radialGradient(math::Vec2 center, math::Vec2 focus, float radius,
                                    std::vector<vg::ColorStop> stops) {
    auto paint = gradient(vg::Paint::Radial, std::move(stops));
    paint->setRadialGradient(center, focus, radius);
    return paint;
}

core::Ref<svg::Group> group(const std::string& name) {
    core::Ref<svg::Group> g(new svg::Group);
    g->setName(name);
    return g;
}

core::Ref<svg::Camera> camera() {
    core::Ref<svg::Camera> c(new svg::Camera);
    c->setName("camera");
    return c;
}

core::Ref<svg::Model> model(const std::string& name, core::Ref<vg::Path> path, core::Ref<vg::Paint> fill,
                            core::Ref<vg::Paint> stroke, float strokeWidth) {
    core::Ref<svg::Model> m(new svg::Model);
    m->setName(name);
    m->setPath(std::move(path));
    m->fillPaint = std::move(fill);
    m->strokePaint = std::move(stroke);
    m->strokeWidth = strokeWidth;
    return m;
}

core::Ref<svg::Controller> translate(core::Ref<math::Envelope> x, core::Ref<math::Envelope> y) {
    core::Ref<svg::TranslateController> c(new svg::TranslateController);
    c->x = std::move(x);
    c->y = std::move(y);
    return c;
}

core::Ref<svg::Controller> rotate(core::Ref<math::Envelope> radians) {
    core::Ref<svg::RotationController> c(new svg::RotationController);
    c->r = std::move(radians);
    return c;
}

core::Ref<svg::Controller> scale(core::Ref<math::Envelope> x, core::Ref<math::Envelope> y) {
    core::Ref<svg::ScaleController> c(new svg::ScaleController);
    c->x = std::move(x);
    c->y = std::move(y);
    return c;
}

core::Ref<svg::Controller> visible(core::Ref<math::Envelope> on) {
    core::Ref<svg::VisibleController> c(new svg::VisibleController);
    c->e = std::move(on);
    return c;
}

} // namespace make

svg::Renderer* DemoBuilder::addScene(const std::string& name, core::Ref<svg::Node> root, math::Vec4 background) {
    // Null for a null root or a name already registered; nothing is changed then.
    if (!root || player_.system().findRenderer(name)) return nullptr;
    bool hasCamera = false;
    // The whole tree is walked. Once a camera is found, the cast is skipped for the remaining
    // nodes.
    svg::walkNodes(root.get(),
                   [&](svg::Node& node, int) { hasCamera = hasCamera || dynamic_cast<svg::Camera*>(&node); });
    if (!hasCamera) root->appendChild(make::camera());
    core::Ref<svg::Renderer> renderer(new svg::Renderer);
    renderer->setRoot(std::move(root));
    renderer->setBackgroundColor(background);
    // A failed registration also returns null, even though a camera may already have been appended
    // to root as its last child.
    if (!player_.system().registerRenderer(name, renderer)) return nullptr;
    return renderer.get();
}

bool DemoBuilder::addLaneEntry(int lane, const std::string& name, float start, float end) {
    svg::Renderer* renderer = player_.system().findRenderer(name);
    // The scene must already be registered under name, and lanes run from 0 to laneCount - 1.
    // Entries are appended without an overlap check, and activeEntry shows the first one that
    // covers a time.
    if (!renderer || lane < 0 || lane >= DemoPlayer::laneCount) return false;
    player_.lanes[size_t(lane)].push_back({renderer, start, end});
    return true;
}

void DemoBuilder::setChannel(DemoPlayer::Channel channel, core::Ref<math::Envelope> envelope) {
    math::Envelope& target = player_.channel(channel);
    // The player's envelope object is kept and refilled from the given one's key list. Clearing
    // first removes the default key that resetChannels put there.
    target.clear();
    target.setPreBehavior(envelope->preBehavior());
    target.setPostBehavior(envelope->postBehavior());
    for (const math::EnvelopeKey* k = envelope->firstKey(); k; k = k->next)
        target.addKey(*k);
}

void DemoBuilder::setSong(std::vector<uint8_t> bytes, int32_t beatsPerMinute, int32_t rowsPerBeat,
                          const std::string& title) {
    // The bytes go to the music, and the tempo and title go to the configuration's song settings;
    // songPath and beats are left as they were.
    player_.music().songData = std::move(bytes);
    SongSettings& song = player_.config().song;
    song.beatsPerMinute = beatsPerMinute;
    song.rowsPerBeat = rowsPerBeat;
    song.songTitle = title;
}

core::Ref<DemoSample> DemoBuilder::addSample(const std::string& name, std::vector<uint8_t> bytes) {
    core::Ref<DemoSample> sample(new DemoSample);
    sample->name = name;
    sample->data = std::move(bytes);
    // The sample's position in the player's table is what the file stores for each trigger that
    // plays it.
    player_.samples.push_back(sample);
    return sample;
}

void DemoBuilder::addTrigger(core::Ref<DemoSample> sample, int32_t row, float volume, float pan) {
    SampleTrigger trigger;
    trigger.sample = std::move(sample);
    trigger.row = row;
    trigger.volume = volume;
    trigger.pan = pan;
    // The sample must be one in the player's table, or writing the file fails at this trigger.
    player_.triggers.push_back(std::move(trigger));
}

void DemoBuilder::addEffect(core::Ref<CustomShaderEffect> effect) {
    // Null is ignored, and effects beyond maxEffects are dropped without notice.
    if (effect && player_.effects.size() < DemoPlayer::maxEffects) player_.effects.push_back(std::move(effect));
}

} // namespace tyx::demo
