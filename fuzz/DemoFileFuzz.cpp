// Any bytes loaded as a demo file must end in a loaded demo or a failed load:
// never a crash, a hang, a leak or an unbounded allocation. The input goes
// where a real load takes it: through gzip when it starts with the gzip
// magic, then the song and every sample are decoded, the demo plays a few
// frames without drawing (channels evaluated, every scene updated and its
// particles stepped at the scene times the channels give), the models' and
// glyphs' geometry is prepared on the processor (flattening, stroking,
// tessellation) under the budgets, and the demo is written back. None of
// this needs a window, GPU or audio device.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/Codec.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "vg/Font.h"
#include "tess/Tessellator.h"
#include "vg/PathGeometryBuilder.h"

namespace {

using namespace tyx;

// Smaller than the player's defaults so that one input stays quick; the
// code paths are the same.
constexpr uint64_t inflatedLimit = uint64_t(16) << 20;
constexpr int64_t tessellationBudget = int64_t(64) << 20;
constexpr int decodeFrequency = 8000;
constexpr size_t maxModelsPrepared = 64;

bool gzipped(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 0x1f && data[1] == 0x8b; }

bool loadGzip(demo::DemoPlayer& player, const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tyx-fuzz-demo-" + std::to_string(getpid()) + ".tyz";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) return false;
    }
    player.fileLimit = inflatedLimit;
    const bool loaded = player.load(path);
    std::remove(path.c_str());
    return loaded;
}

void decodeSounds(demo::DemoPlayer& player) {
    audio::Pcm pcm;
    std::string error;
    if (!player.music().songData.empty()) audio::decodeAudio(player.music().songData, decodeFrequency, pcm, error);
    for (const auto& sample : player.samples)
        if (sample) audio::decodeAudio(sample->data, decodeFrequency, pcm, error);
}

// Music times a few frames apart, and far ones where envelopes run past
// their last key.
constexpr double musicTimes[] = {0.0, 0.75, 16.5, 1000.0};

// What a frame does before it draws, for every scene rather than the active
// lanes only, so that scenes no lane shows are reached too.
void playFrames(demo::DemoPlayer& player) {
    for (double time : musicTimes) {
        player.music().time = time;
        for (int channel = 0; channel < demo::DemoPlayer::ChannelCount; ++channel)
            player.channel(channel).evaluate(time);
        player.selectedEffect();
        for (int lane = 0; lane < demo::DemoPlayer::laneCount; ++lane) player.activeEntry(lane, time);
        const double sceneTime = player.sceneTime();
        player.system().renderers().forEach([&](const std::string&, const core::Ref<svg::Renderer>& renderer) {
            if (renderer) demo::DemoPlayer::updateScene(*renderer, sceneTime);
        });
    }
}

void prepareGeometry(demo::DemoPlayer& player) {
    static vg::cache::PathGeometryBuilder builder;
    builder.tessellator().setMemoryBudget(tessellationBudget);
    size_t prepared = 0;
    player.system().renderers().forEach([&](const std::string&, const core::Ref<svg::Renderer>& renderer) {
        if (!renderer) return;
        for (svg::Drawable* drawable : renderer->drawList()) {
            auto* model = dynamic_cast<svg::Model*>(drawable);
            if (!model || !model->path || prepared >= maxModelsPrepared) continue;
            ++prepared;
            const int mode = model->pushStyle();
            const float scale = model->geometryScale() > 0 ? model->geometryScale() : 1.0f;
            if (mode & svg::Model::Fill)
                builder.build(*model->path, vg::cache::GeometryKind::Fill, scale,
                              model->fillRule == vg::FillRule::NonZero);
            if (mode & svg::Model::Stroke) builder.build(*model->path, vg::cache::GeometryKind::Stroke, scale, true);
        }
    });
    player.system().fonts().forEach([&](const std::string&, const core::Ref<vg::Font>& font) {
        if (!font) return;
        for (const vg::Glyph* glyph : font->glyphs())
            if (glyph && glyph->path && prepared++ < maxModelsPrepared)
                builder.build(*glyph->path, vg::cache::GeometryKind::Fill, 1,
                              glyph->path->fillRule() == vg::FillRule::NonZero);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    demo::DemoConfig config;
    demo::DemoPlayer player(&config);
    try {
        bool loaded = false;
        if (gzipped(data, size)) {
            loaded = loadGzip(player, data, size);
        } else {
            std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
            loaded = player.loadFrom(in, "fuzz");
        }
        if (loaded) {
            decodeSounds(player);
            playFrames(player);
            prepareGeometry(player);
            std::ostringstream out;
            player.writeToStream(out);
        }
    } catch (const std::exception&) {
        // A failed load; the player is reset below either way.
    }
    player.reset();
    player.clearEffects();
    return 0;
}
