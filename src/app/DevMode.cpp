/*
 * Runs the development mode through three hooks around each player frame. beforeRender decides
 * whether a paused picture is held, and drawOverlay writes the status lines into the composed
 * frame. endFrame measures the frame, applies the clock's loop and end-of-song rules and polls the
 * watched files. Key presses map to DevClock calls and report one line each. reload checks the
 * file in a throwaway player before it clears and reloads the live one, then restores tempo, marks
 * and music time from the clock.
 */
#include "app/DevMode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "core/Log.h"
#include "demo/BlitEffect.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "demo/FrameFit.h"
#include "demo/RenderTargets.h"
#include "rend/Device.h"
#include "svg/Renderer.h"
#include "vg/Context.h"

namespace tyx::app {

namespace {

core::Log& log() { return core::Log::instance(); }

// Text from the log or a damaged file, fit for a terminal line.
std::string printable(std::string text) {
    // Each byte outside printable ASCII becomes one '?', including each byte of a multibyte UTF-8
    // character.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return text;
}

} // namespace

DevMode::DevMode(demo::DemoPlayer& player, std::string demoPath, const std::string& dataRoot)
    : player_(player), demoPath_(std::move(demoPath)), transport_(player), clock_(transport_) {
    std::vector<std::string> files{demoPath_};
    for (const auto& texture : demo::targets::dataTextures)
        files.push_back(demo::targets::dataPath(dataRoot, texture.file));
    watch_.watch(std::move(files));
    // start_ is the zero of now(), the time FileWatch polls with. lastFrame_ makes the first frame
    // time count from construction.
    start_ = lastFrame_ = std::chrono::steady_clock::now();
    takeDemoTiming();
}

DevMode::~DevMode() {
    player_.holdScenes = false;
}

double DevMode::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void DevMode::takeDemoTiming() {
    const demo::SongSettings& song = player_.config().song;
    // The music's own rate wins when it is positive. Otherwise it is derived from the song
    // settings: 120 BPM at 8 rows per beat gives 120 × 8 / 60 = 16.
    const double rowsPerSecond = player_.music().rowsPerSecond > 0
                                     ? player_.music().rowsPerSecond
                                     : double(song.beatsPerMinute) * song.rowsPerBeat / 60.0;
    clock_.setTempo(rowsPerSecond, double(song.rowsPerBeat), double(song.beats));
    // Entry starts of every lane, in rows; setMarks converts, sorts and removes repeats.
    std::vector<double> starts;
    for (const auto& lane : player_.lanes)
        for (const demo::LaneEntry& entry : lane)
            starts.push_back(entry.start);
    clock_.setMarks(starts);
}

void DevMode::report(const char* action) {
    char line[160];
    // A longer line is cut at the buffer's 159 characters.
    std::snprintf(line, sizeof line, "DEV: %s at %.3f s (row %.2f, beat %.3f)", action, clock_.seconds(),
                  clock_.rows(), clock_.beats());
    std::fprintf(stderr, "%s\n", line);
    log().write(line);
}

bool DevMode::keyDown(int32_t key) {
    switch (key) {
    case Keys::pause:
        clock_.togglePause();
        report(clock_.paused() ? "paused" : "playing");
        break;
    case Keys::beatBack: clock_.seekBeats(-1); report("beat back"); break;
    case Keys::beatOn: clock_.seekBeats(1); report("beat on"); break;
    case Keys::barBack: clock_.seekBars(-1); report("bar back"); break;
    case Keys::barOn: clock_.seekBars(1); report("bar on"); break;
    case Keys::entryBack: report(clock_.jumpToMark(-1) ? "previous entry" : "no previous entry"); break;
    case Keys::entryOn: report(clock_.jumpToMark(1) ? "next entry" : "no next entry"); break;
    case Keys::start: clock_.seekTo(0); report("start"); break;
    case Keys::loopStart: clock_.setLoopStart(); report("loop start"); break;
    case Keys::loopEnd: clock_.setLoopEnd(); report("loop end"); break;
    case Keys::loopClear: clock_.clearLoop(); report("loop cleared"); break;
    case Keys::halfSpeed:
    case Keys::fullSpeed:
    case Keys::doubleSpeed: {
        clock_.setSpeed(key == Keys::halfSpeed ? 0.5 : key == Keys::fullSpeed ? 1.0 : 2.0);
        char what[48];
        std::snprintf(what, sizeof what, "speed %gx%s", clock_.speed(), clock_.muted() ? " (muted)" : "");
        report(what);
        break;
    }
    case Keys::step:
        clock_.step(stepSeconds);
        report(clock_.paused() ? "step" : "step (only while paused)");
        break;
    case Keys::overlay:
        overlay_.visible = !overlay_.visible;
        report(overlay_.visible ? "overlay shown" : "overlay hidden");
        break;
    case Keys::reload:
        reload();
        report("reload");
        break;
    default: return false;
    }
    return true;
}

void DevMode::beforeRender() {
    const double rows = player_.music().time;
    // A paused picture holds: its scenes are not stepped again (particles
    // would drift) and the composition's noise repeats.
    const bool hold = clock_.paused() && !redraw_ && rows == drawnRows_;
    player_.holdScenes = hold;
    if (demo::BlitEffect* blit = player_.blitEffect()) {
        // A held frame gets back the counter of the picture it holds, and every other frame
        // records its counter for a later hold.
        if (hold)
            blit->randomCounter = heldNoise_;
        else
            heldNoise_ = blit->randomCounter;
    }
    // drawnRows_ starts at -1, so the first frame is never held.
    drawnRows_ = rows;
    redraw_ = false;
}

void DevMode::drawOverlay(rend::Device& device) {
    vg::Context* context = player_.context();
    if (!context || !overlay_.visible) return;
    updateOverlay();
    // The overlay is fitted to the same 16:9 area as the picture, using the blit effect's fit or
    // bars without one.
    const demo::FrameFit fit = player_.blitEffect() ? player_.blitEffect()->fit : demo::FrameFit::Bars;
    device.setBackbuffer();
    const demo::FrameRect frame = demo::fitFrame(device.targetWidth(), device.targetHeight(), 16, 9, fit);
    overlay_.draw(*context, frame.x, frame.y, frame.width, frame.height);
}

void DevMode::updateOverlay() {
    char line[DevOverlay::lineCapacity + 1];
    const double beats = clock_.beats();
    const double bar = std::floor(beats / clock_.beatsPerBar());
    const int written =
        std::snprintf(line, sizeof line, "TIME %.3f S  ROW %.2f  BEAT %.2f  BAR %.0f:%.0f  %s  SPEED %gX%s",
                      clock_.seconds(), clock_.rows(), beats, bar + 1, std::floor(beats - bar * clock_.beatsPerBar()) + 1,
                      clock_.paused() ? "PAUSED" : "PLAYING", clock_.speed(), clock_.muted() ? " MUTED" : "");
    if (clock_.loopStart() || clock_.loopEnd()) {
        // snprintf returns the length it would have written, so a truncated first part leaves at
        // >= sizeof line and nothing is appended. A negative error result counts as 0.
        const size_t at = size_t(std::max(written, 0));
        if (at < sizeof line)
            std::snprintf(line + at, sizeof line - at, "  LOOP %.3f-%s", clock_.loopStart().value_or(0.0),
                          clock_.loopEnd() ? "" : "?");
        if (clock_.loopEnd()) {
            // strlen rather than a returned length, because the previous write may have been cut.
            const size_t end = std::strlen(line);
            std::snprintf(line + end, sizeof line - end, "%.3f", *clock_.loopEnd());
        }
    }
    overlay_.clear();
    overlay_.setLine(0, line);

    // used counts the characters each write would need, so the loop stops once the line is full.
    // If it is still 5 after the loop, only "LANES" was written and no lane has an active entry.
    size_t used = size_t(std::snprintf(line, sizeof line, "LANES"));
    for (int lane = 0; lane < demo::DemoPlayer::laneCount && used < sizeof line; ++lane) {
        const demo::LaneEntry* entry = player_.activeEntry(lane, player_.music().time);
        if (!entry || !entry->renderer) continue;
        used += size_t(std::snprintf(line + used, sizeof line - used, "  %d:%s", lane, entry->renderer->name().c_str()));
    }
    if (used == 5) std::snprintf(line + used, sizeof line - used, "  -");
    overlay_.setLine(1, line);

    const vg::Context* context = player_.context();
    // The CPU figure is scaled by 1e3 and the GPU figure by 1e-6 so that both print in
    // milliseconds. Each is 0 when there is no context or profiler.
    const double cpu = context && context->cpuProfiler() ? context->cpuProfiler()->statistics().last() * 1e3 : 0.0;
    const double gpu = context && context->gpuProfiler() ? context->gpuProfiler()->statistics().last() * 1e-6 : 0.0;
    std::snprintf(line, sizeof line, "FRAME %.2f MS  SCENE CPU %.2f MS  GPU %.2f MS", frameSeconds_ * 1e3, cpu, gpu);
    overlay_.setLine(2, line);

    if (vg::Context* drawing = player_.context()) {
        const auto& cache = drawing->pathCache();
        const auto& stats = cache.statistics();
        std::snprintf(line, sizeof line, "PATH CACHE EVENODD %u NONZERO %u STROKES %u  MADE %llu SUB %llu RE %llu USE %llu",
                      cache.usedSlots(vg::cache::PathCache::EvenOddFills),
                      cache.usedSlots(vg::cache::PathCache::NonZeroFills),
                      cache.usedSlots(vg::cache::PathCache::Strokes), static_cast<unsigned long long>(stats.total),
                      static_cast<unsigned long long>(stats.sub), static_cast<unsigned long long>(stats.re),
                      static_cast<unsigned long long>(stats.usage));
        overlay_.setLine(3, line);
    }
    if (!error_.empty()) {
        std::snprintf(line, sizeof line, "RELOAD FAILED: %s", error_.c_str());
        overlay_.setLine(4, line);
    }
}

void DevMode::endFrame() {
    const auto frameEnd = std::chrono::steady_clock::now();
    // The time between successive endFrame calls, shown on the overlay's third line.
    frameSeconds_ = std::chrono::duration<double>(frameEnd - lastFrame_).count();
    lastFrame_ = frameEnd;
    clock_.update();
    // A detected change reloads exactly as the reload key does.
    if (watch_.poll(now())) reload();
}

bool DevMode::candidateReads(std::string& why) {
    // A separate player with its own configuration: the one playing is not
    // touched by a file that turns out not to read.
    demo::DemoConfig config;
    demo::DemoPlayer candidate(&config);
    const bool ok = candidate.tryLoad(demoPath_);
    if (!ok)
        why = !candidate.loadFailure().empty() ? printable(candidate.loadFailure())
                                               : std::string("not a demo file this player reads");
    return ok;
}

bool DevMode::reload() {
    // Read before any teardown, so the song can be put back at this time.
    const double seconds = clock_.seconds();
    std::string why;
    if (!candidateReads(why)) {
        error_ = why;
        std::fprintf(stderr, "tyxplay: reload of \"%s\" failed, the old demo plays on: %s\n", demoPath_.c_str(),
                     why.c_str());
        log().print("DEV: reload of \"%s\" failed: %s", demoPath_.c_str(), why.c_str());
        return false;
    }
    // The custom effects and the configuration's tables are added to by a
    // load, not replaced: both are emptied first.
    for (auto& effect : player_.effects)
        effect->terminate();
    // Effects are terminated before they are cleared, and the configuration is emptied, so that
    // the load fills fresh tables.
    player_.clearEffects();
    player_.config().clear();
    bool loaded = false;
    // Tells whether the failing load or the caught exception wrote a log line, which then becomes
    // the reported reason.
    const uint64_t linesBefore = log().lineCount();
    try {
        loaded = player_.tryLoad(demoPath_);
    } catch (const std::exception& e) {
        log().write(e.what());
    }
    if (!loaded) {
        // Changed again between the two reads: nothing is left to play until
        // the next change.
        error_ = !player_.loadFailure().empty()      ? printable(player_.loadFailure())
                 : log().lineCount() > linesBefore ? printable(log().lastLine())
                                                   : "the file changed while read";
        std::fprintf(stderr, "tyxplay: reload of \"%s\" failed: %s\n", demoPath_.c_str(), error_.c_str());
        return false;
    }
    error_.clear();
    // The data textures are read again too: a change to one of them is what
    // may have brought the reload about. One that does not read keeps its
    // old pixels, and the overlay says why.
    if (!player_.reloadDataTextures()) {
        // The demo itself loaded, so the reload still counts and continues, but the texture
        // failure is shown.
        error_ = printable(demo::targets::lastFailure());
        std::fprintf(stderr, "tyxplay: %s\n", error_.c_str());
    }
    ++reloads_;
    takeDemoTiming();
    // attach restores the time, speed and pause on the new song. The player's music time is then
    // set in rows, so the next frame draws there, and redraw_ makes even a paused frame update
    // once.
    clock_.attach(seconds);
    player_.music().time = clock_.seconds() * clock_.rowsPerSecond();
    redraw_ = true;
    log().print("DEV: reloaded \"%s\" at %.3f s", demoPath_.c_str(), clock_.seconds());
    std::fprintf(stderr, "DEV: reloaded \"%s\" at %.3f s\n", demoPath_.c_str(), clock_.seconds());
    return true;
}

} // namespace tyx::app
