#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "demo/DemoPlayer.h"
#include "math/Envelope.h"
#include "math/Vec.h"

namespace tyx::vg {
class Paint;
class Path;
struct ColorStop;
} // namespace tyx::vg

namespace tyx::svg {
class Camera;
class Controller;
class Group;
class Model;
class Node;
class Renderer;
class System;
} // namespace tyx::svg

namespace tyx::demo {

// Building demos in code: the objects of a scene with sensible defaults, and
// a builder that puts scenes, the timeline, channels, song, samples and
// effects into a player, which then writes the demo file.
namespace make {

math::EnvelopeKey key(double time, double value, math::KeyShape shape = math::KeyShape::Linear,
                      std::initializer_list<double> params = {});
core::Ref<math::Envelope> envelope(std::initializer_list<math::EnvelopeKey> keys,
                                   math::EnvelopeBehavior pre = math::EnvelopeBehavior::Constant,
                                   math::EnvelopeBehavior post = math::EnvelopeBehavior::Constant);
core::Ref<math::Envelope> constant(double value);

// A path from raw commands and coordinates; null when they do not match.
core::Ref<vg::Path> path(std::span<const uint8_t> commands, std::span<const float> coordinates);
core::Ref<vg::Path> rectangle(float x, float y, float width, float height);
// A closed polygon through `points` (at least two).
core::Ref<vg::Path> polygon(std::initializer_list<math::Vec2> points);
// A circle of four arcs.
core::Ref<vg::Path> circle(math::Vec2 center, float radius);

core::Ref<vg::Paint> solid(math::Vec4 color);
core::Ref<vg::Paint> linearGradient(math::Vec2 start, math::Vec2 end, std::vector<vg::ColorStop> stops);
core::Ref<vg::Paint> radialGradient(math::Vec2 center, math::Vec2 focus, float radius,
                                    std::vector<vg::ColorStop> stops);

core::Ref<svg::Group> group(const std::string& name);
core::Ref<svg::Camera> camera();
// A model drawing `path`, filled and / or stroked (null paints are left out).
core::Ref<svg::Model> model(const std::string& name, core::Ref<vg::Path> path, core::Ref<vg::Paint> fill,
                            core::Ref<vg::Paint> stroke = nullptr, float strokeWidth = 8);

core::Ref<svg::Controller> translate(core::Ref<math::Envelope> x, core::Ref<math::Envelope> y);
core::Ref<svg::Controller> rotate(core::Ref<math::Envelope> radians);
core::Ref<svg::Controller> scale(core::Ref<math::Envelope> x, core::Ref<math::Envelope> y);
core::Ref<svg::Controller> visible(core::Ref<math::Envelope> on);

} // namespace make

class DemoBuilder {
public:
    explicit DemoBuilder(DemoPlayer& player) : player_(player) {}

    // Registers a scene with `root` (a camera is added first when the tree
    // has none, so that the scene draws). Null when the name is taken.
    svg::Renderer* addScene(const std::string& name, core::Ref<svg::Node> root,
                            math::Vec4 background = {0.75f, 0.75f, 0.75f, 1});
    // Shows the scene `name` on `lane` for start <= time < end (rows).
    bool addLaneEntry(int lane, const std::string& name, float start, float end);
    void setChannel(DemoPlayer::Channel channel, core::Ref<math::Envelope> envelope);
    // The song's bytes (any format the audio layer plays) and its tempo.
    void setSong(std::vector<uint8_t> bytes, int32_t beatsPerMinute = 120, int32_t rowsPerBeat = 8,
                 const std::string& title = {});
    core::Ref<DemoSample> addSample(const std::string& name, std::vector<uint8_t> bytes);
    void addTrigger(core::Ref<DemoSample> sample, int32_t row, float volume = 1, float pan = 0);
    void addEffect(core::Ref<CustomShaderEffect> effect);
    // The scene system, for the images and fonts that scenes share.
    svg::System& system() { return player_.system(); }
    // Writes the demo file (gzip for a ".tyz" name).
    bool save(const std::string& path) const { return player_.save(path); }
    // The player being filled: its system takes images and fonts.
    DemoPlayer& player() const { return player_; }

private:
    DemoPlayer& player_;
};

} // namespace tyx::demo
