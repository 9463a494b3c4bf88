/*
 * Three checks on a loaded player, each stopping at the first failure with a reason and adding
 * notes_ on success. audio decodes the song and every sample, and geometry builds each drawn
 * model's fill or stroke and each glyph, detecting budget overruns by new log lines. shaders
 * compiles the effect programs in an offscreen OpenGL context and reads failures from log_.
 */
#include "DemoCheck.h"

#include <cstdio>
#include <span>

#include "AudioSummary.h"
#include "LogCapture.h"
#include "OffscreenContext.h"
#include "core/Log.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "vg/Font.h"
#include "vg/PathGeometryBuilder.h"

namespace tyx::tools {

namespace {

std::string secondsText(double seconds) {
    char text[32];
    // Three significant digits, so 59.9876 prints as "60".
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

} // namespace

bool DemoCheck::audio(std::string& reason) {
    demo::Music& music = player_.music();
    const std::string& songPath = player_.config().song.songPath;
    if (music.songData.empty()) {
        // The player reads a song the demo only names when it starts it.
        if (songPath.empty() || !music.loadSongFile(songPath)) {
            reason = songPath.empty() ? "the demo holds no song and names no song file"
                                      : "the song file \"" + songPath + "\" that the demo names cannot be read";
            return false;
        }
    }
    const AudioSummary song = summariseAudio(music.songData);
    if (!song.decoded) {
        reason = "the song (" + song.format + ", " + std::to_string(music.songData.size()) +
                 " bytes) cannot be decoded: " + song.error;
        return false;
    }
    notes_.push_back("song: " + song.format + ", " + secondsText(song.seconds) + " s, decoded");
    for (const auto& sample : player_.samples) {
        const AudioSummary summary = summariseAudio(sample->data);
        if (!summary.decoded) {
            reason = "the sample \"" + sample->name + "\" (" + summary.format + ", " +
                     std::to_string(sample->data.size()) + " bytes) cannot be decoded: " +
                     (summary.error.empty() ? "it is empty" : summary.error);
            return false;
        }
    }
    if (!player_.samples.empty()) notes_.push_back(std::to_string(player_.samples.size()) + " sample(s) decoded");
    return true;
}

bool DemoCheck::geometry(std::string& reason) {
    vg::cache::PathGeometryBuilder builder;
    // A build that hits a budget logs it: that line is the reason.
    auto prepares = [&](vg::Path& path, vg::cache::GeometryKind kind, float scale, const std::string& what) {
        // A growing log line count is taken as the sign that the build hit a budget.
        const uint64_t before = core::Log::instance().lineCount();
        builder.build(path, kind, scale, path.fillRule() == vg::FillRule::NonZero);
        if (core::Log::instance().lineCount() == before) return true;
        reason = std::string("the ") + (kind == vg::cache::GeometryKind::Fill ? "fill" : "stroke") + " of " + what +
                 " does not prepare within its budget: " + core::Log::instance().lastLine();
        return false;
    };
    size_t models = 0, glyphs = 0;
    bool ok = true;
    player_.system().renderers().forEach([&](const std::string& scene, const core::Ref<svg::Renderer>& renderer) {
        if (!ok || !renderer) return;
        for (svg::Drawable* drawable : renderer->drawList()) {
            auto* model = dynamic_cast<svg::Model*>(drawable);
            // Models with no path or a non-positive geometry scale are skipped and not counted.
            if (!model || !model->path || model->geometryScale() <= 0) continue;
            const svg::Model::DrawMode mode = model->pushStyle();
            const std::string what = "\"" + model->name() + "\" in the scene \"" + scene + "\"";
            for (auto kind : {vg::cache::GeometryKind::Fill, vg::cache::GeometryKind::Stroke})
                if ((mode & int(kind)) && !prepares(*model->path, kind, model->geometryScale(), what)) {
                    ok = false;
                    // This return leaves only the current renderer's callback. ok = false makes
                    // the later calls return at once.
                    return;
                }
            ++models;
        }
    });
    // Glyphs are drawn at their font's size.
    player_.system().fonts().forEach([&](const std::string& name, const core::Ref<vg::Font>& font) {
        if (!ok || !font) return;
        for (const vg::Glyph* glyph : font->glyphs()) {
            if (!glyph || !glyph->path) continue;
            if (!prepares(*glyph->path, vg::cache::GeometryKind::Fill, 1,
                          "glyph " + std::to_string(glyph->code) + " of the font \"" + name + "\"")) {
                ok = false;
                return;
            }
            ++glyphs;
        }
    });
    if (ok)
        notes_.push_back(std::to_string(models) + " model(s) and " + std::to_string(glyphs) +
                         " glyph(s) prepared within their budgets");
    return ok;
}

bool DemoCheck::shaders(std::string& reason) {
    // With no effects, no context is opened and no note is added.
    if (player_.effects.empty()) return true;
    OffscreenContext context;
    std::string why;
    if (!context.open(why)) {
        notes_.push_back("shader compilation skipped: no OpenGL context (" + why + ")");
        // A missing context is noted but not counted as a failure.
        return true;
    }
    for (const auto& effect : player_.effects) {
        // The mark limits firstReason to log lines written by this build.
        const size_t mark = log_.lines().size();
        const bool built = effect->buildProgram();
        // The program is dropped before the result is checked, so neither path keeps a program
        // from a context that is about to close.
        effect->program = nullptr; // the context goes away with this check
        if (!built) {
            const std::string detail = log_.firstReason(mark);
            reason = "the effect \"" + effect->name + "\" does not compile: " +
                     (detail.empty() ? std::string("its program cannot be built") : detail);
            return false;
        }
    }
    notes_.push_back(std::to_string(player_.effects.size()) + " effect program(s) compiled");
    return true;
}

} // namespace tyx::tools
