// tyx-hostile-demos FOLDER: writes small demo files that ask for a great deal
// of work when they are drawn (and one shader that never finishes), for the
// hostile-file run (hostile.py --replay FOLDER/*.tyx). Each is a playable
// demo with a four-second song, so that the player draws it too.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Song.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoPlayer.h"
#include "demo/Effect.h"
#include "math/Random.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/System.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/RadialClone.h"
#include "svg/simulation/ParticleSystem.h"
#include "svg/simulation/PointEmitter.h"
#include "svg/state/Image.h"
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace {

using tyx::core::Ref;
namespace make = tyx::demo::make;
namespace svg = tyx::svg;
namespace demo = tyx::demo;

constexpr int bpm = 120, rowsPerBeat = 8;
constexpr float songRows = 64; // four seconds

Ref<svg::Model> fullScreen(const char* name) {
    return make::model(name, make::rectangle(0, 0, 1280, 720), make::solid({0.5f, 0.2f, 0.7f, 0.02f}));
}

void show(demo::DemoBuilder& b, Ref<svg::Node> content) {
    auto root = make::group("root");
    root->appendChild(std::move(content));
    b.addScene("hostile", root);
    b.addLaneEntry(0, "hostile", 0, songRows);
}

// A polygon of `points` corners spread over the frame: nearly every edge
// crosses nearly every other one.
void crossings(demo::DemoBuilder& b, int points) {
    std::vector<uint8_t> commands;
    std::vector<float> coordinates;
    uint32_t state = 12345;
    auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8 & 0xffff; };
    for (int i = 0; i < points; ++i) {
        commands.push_back(i ? tyx::vg::Path::LineTo : tyx::vg::Path::MoveTo);
        coordinates.push_back(float(next() % 1280));
        coordinates.push_back(float(next() % 720));
    }
    commands.push_back(tyx::vg::Path::ClosePath);
    show(b, make::model("star", make::path(commands, coordinates), make::solid({1, 1, 1, 1}),
                        make::solid({1, 0, 0, 1}), 3));
}

// One full-frame shape drawn columns x rows times.
void overdraw(demo::DemoBuilder& b, int columns, int rows) {
    auto root = make::group("g");
    auto shape = fullScreen("sheet");
    shape->setFlag(svg::Node::Listed, false);
    Ref<svg::GridClone> grid(new svg::GridClone);
    grid->setName("grid");
    grid->columns = columns;
    grid->rows = rows;
    grid->cellSpacing = {0, 0};
    grid->sources = {shape};
    root->appendChild(shape);
    root->appendChild(grid);
    show(b, root);
}

// A particle system at its largest, every particle a full-frame shape.
void particles(demo::DemoBuilder& b) {
    auto root = make::group("g");
    auto shape = fullScreen("sheet");
    shape->setFlag(svg::Node::Listed, false);
    root->appendChild(shape);
    Ref<svg::ParticleSystem> system(new svg::ParticleSystem);
    system->setName("particles");
    system->setMaxParticles(svg::ParticleSystem::maxParticlesLimit);
    auto* emitter = new svg::PointEmitter;
    emitter->setName("emitter");
    emitter->particle = shape;
    emitter->rate = 1e9f;
    emitter->speed = 1;
    emitter->size = 1;
    emitter->life = 1e6f;
    root->appendChild(Ref<svg::Node>(emitter));
    system->emitters().emplace_back(emitter);
    root->appendChild(system);
    show(b, root);
}

// Groups inside groups, far deeper than any scene needs.
void nesting(demo::DemoBuilder& b, int depth) {
    Ref<svg::Node> inner = fullScreen("leaf");
    for (int i = 0; i < depth; ++i) {
        auto group = make::group("level");
        group->appendChild(inner);
        inner = group;
    }
    show(b, inner);
}

// A custom effect whose fragment shader loops for ever.
void endlessShader(demo::DemoBuilder& b) {
    show(b, fullScreen("sheet"));
    Ref<demo::CustomShaderEffect> effect(new demo::CustomShaderEffect);
    effect->name = "endless";
    effect->vertexSource = demo::Effect::vertexShader;
    // Loop bounds from a parameter, so that no compiler shortens them.
    effect->fragmentSource = "#version 460 core\n"
                             "uniform vec4 Param1;\n"
                             "in vec2 uv;\n"
                             "layout (location = 0) out vec4 frag_color;\n"
                             "void main() {\n"
                             "    vec4 c = vec4(uv, 0.0, 1.0);\n"
                             "    for (int i = 0; i < int(Param1.x); ++i)\n"
                             "        for (int j = 0; j < int(Param1.x); ++j) c = sin(c * 1.37 + Param1.y);\n"
                             "    frag_color = c;\n"
                             "}\n";
    effect->parameters = {{1.0e9f, 0.37f, 0, 0}};
    effect->targetName = "fx_dest";
    effect->textureNames[0] = "vg_color";
    b.addEffect(effect);
    b.setChannel(demo::DemoPlayer::EffectSelect, make::constant(2));
    b.setChannel(demo::DemoPlayer::FxAmount, make::constant(1));
}

// The scene's time run at a huge rate: every scene time is far beyond its
// envelopes and simulations.
void hugeSceneTime(demo::DemoBuilder& b) {
    particles(b);
    b.setChannel(demo::DemoPlayer::SceneTimeScale, make::constant(1e30));
}

// Blur at the largest pass count the channel can ask for.
void blur(demo::DemoBuilder& b) {
    show(b, fullScreen("sheet"));
    b.setChannel(demo::DemoPlayer::EffectSelect, make::constant(1));
    b.setChannel(demo::DemoPlayer::BlurPasses, make::constant(1e9));
    b.setChannel(demo::DemoPlayer::FxAmount, make::constant(1));
}

// An image of width x height pixels drawn over the frame: wider or taller
// than a GL texture may be, or large.
void image(demo::DemoBuilder& b, int32_t width, int32_t height) {
    Ref<tyx::vg::Image> bitmap(new tyx::vg::Image);
    bitmap->setPixels(tyx::vg::Image::Rgba, width, height,
                      std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0x80));
    bitmap->setQuad({0, 0}, {0, 0}, {1280, 720}, {1, 1});
    b.system().registerImage("huge", bitmap);
    Ref<svg::Image> node(new svg::Image);
    node->setName("huge");
    node->image = bitmap.get();
    node->size = {1280, 720};
    node->computeBounds();
    show(b, node);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tyx-hostile-demos FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<uint8_t> song = tyx::gen::encodeOgg(
        tyx::gen::synthesiseSong(4, bpm, demo::Music::outputFrequency), demo::Music::outputFrequency);
    if (song.empty()) return 1;
    const std::vector<std::pair<std::string, std::function<void(demo::DemoBuilder&)>>> cases = {
        {"crossings_2k", [](demo::DemoBuilder& b) { crossings(b, 2000); }},
        {"crossings_100k", [](demo::DemoBuilder& b) { crossings(b, 100000); }},
        {"crossings_10k", [](demo::DemoBuilder& b) { crossings(b, 10000); }},
        {"overdraw_1000x1000", [](demo::DemoBuilder& b) { overdraw(b, 1000, 1000); }},
        {"overdraw_int_max", [](demo::DemoBuilder& b) { overdraw(b, 0x7fffffff, 0x7fffffff); }},
        {"particles_max", particles},
        {"nesting_250", [](demo::DemoBuilder& b) { nesting(b, 250); }},
        {"endless_shader", endlessShader},
        {"huge_scene_time", hugeSceneTime},
        {"blur_passes", blur},
        {"image_wide", [](demo::DemoBuilder& b) { image(b, 100000, 1); }},
        {"image_tall", [](demo::DemoBuilder& b) { image(b, 1, 100000); }},
        {"image_8k", [](demo::DemoBuilder& b) { image(b, 8192, 4096); }},
    };
    int failures = 0;
    for (const auto& [name, build] : cases) {
        demo::DemoPlayer player;
        demo::DemoBuilder builder(player);
        builder.setSong(song, bpm, rowsPerBeat, "hostile");
        build(builder);
        const std::string path = folder + "/" + name + ".tyx";
        if (!builder.save(path)) {
            std::fprintf(stderr, "tyx-hostile-demos: cannot write \"%s\"\n", path.c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
