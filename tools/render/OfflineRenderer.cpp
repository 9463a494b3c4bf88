#include "OfflineRenderer.h"

#include <GL/glew.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "demo/FrameWatchdog.h"
#include "core/Log.h"
#include "demo/BlitEffect.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "demo/FrameFit.h"
#include "demo/RenderTargets.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/Texture2D.h"
#include "vg/Context.h"

namespace tyx::render {

namespace {

demo::DemoPlayer& player() { return demo::DemoPlayer::instance(); }

} // namespace

OfflineRenderer::OfflineRenderer(Settings settings) : settings_(std::move(settings)) {}

OfflineRenderer::~OfflineRenderer() {
    if (playerInitiated_) player().terminate();
    reader_.terminate();
    for (auto& output : outputs_)
        output.reset();
    for (auto& texture : outputTextures_)
        texture.reset();
    if (device_) {
        device_->resetDevice();
        device_->terminate();
        device_.reset();
    }
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (window_ || context_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    core::Log::instance().close();
}

bool OfflineRenderer::open(std::string& error) {
    // A failed load hands back its reason, so a log file is kept only when
    // one was asked for.
    if (!settings_.logPath.empty()) core::Log::instance().open(settings_.logPath);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no X display could be opened (") + SDL_GetError() +
                "); run under scripts/with-display.sh, which starts Xvfb when there is none";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    window_ = SDL_CreateWindow("tyx-render", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
        error = std::string("no window: ") + SDL_GetError() + " (an X display is needed: scripts/with-display.sh)";
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("no OpenGL 4.6 core context: ") + SDL_GetError() +
                " (with Mesa, run under scripts/with-display.sh)";
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    while (glGetError() != GL_NO_ERROR) {
    }
    if ((glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) || !GLEW_VERSION_4_6) {
        error = "OpenGL 4.6 is not available";
        return false;
    }

    device_ = new rend::Device;
    if (!device_->initiate()) {
        device_.reset();
        error = "the render device could not be initiated";
        return false;
    }
    device_->setBackbufferSize(settings_.width, settings_.height);
    for (size_t i = 0; i < outputs_.size(); ++i) {
        outputTextures_[i] = rend::Texture2D::create(settings_.width, settings_.height, rend::pixel_format::RGBA8);
        if (!outputTextures_[i]) {
            error = "the output target could not be made";
            return false;
        }
        outputs_[i] = new rend::Framebuffer("tyx_render_output");
        outputs_[i]->setAttachment(rend::AttachmentPoint::Color0, outputTextures_[i].get());
        if (!outputs_[i]->initiate()) {
            error = "the output framebuffer is not complete";
            return false;
        }
    }
    if (!reader_.initiate(settings_.width, settings_.height)) {
        error = "the read-back could not be set up";
        return false;
    }
    player().dataRoot = settings_.dataRoot;
    int frameWidth = 0, frameHeight = 0;
    frameSize(settings_, frameWidth, frameHeight);
    player().setFrameSize(frameWidth, frameHeight);
    playerInitiated_ = true;
    if (!player().initiate(device_.get(), audio::OutputMode::Offline)) {
        error = "the player could not be set up (are the data textures under " +
                (settings_.dataRoot.empty() ? std::string("./data") : settings_.dataRoot + "/data") + "?)";
        return false;
    }
    player().setOutput(outputs_[size_t(output_)].get());
    // Only the output is read back: the composition and the blur may take
    // the scene's samples themselves, without a resolve pass, and the glow
    // goes into the composition at half size, without its enlargement.
    player().resolveOnDemand = true;
    player().glowOnDemand = true;
    if (demo::BlitEffect* blit = player().blitEffect()) blit->fit = settings_.crop ? demo::FrameFit::Crop : demo::FrameFit::Bars;
    return true;
}

void OfflineRenderer::frameSize(const Settings& settings, int& width, int& height) {
    width = demo::targets::width;
    height = demo::targets::height;
    if (!settings.native) return;
    const demo::FrameRect rect = demo::fitFrame(settings.width, settings.height, demo::targets::width,
                                                demo::targets::height,
                                                settings.crop ? demo::FrameFit::Crop : demo::FrameFit::Bars);
    width = rect.width;
    height = rect.height;
}

bool OfflineRenderer::load(const std::string& demoPath, std::string& error) {
    if (!player().tryLoad(demoPath)) {
        std::string reason = player().loadFailure();
        // A damaged file's bytes can reach the log line; the terminal gets text.
        for (char& c : reason)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
        error = "\"" + demoPath + "\" is not a demo this player can read: " +
                (reason.empty() ? std::string("the file ended early or holds other data") : reason);
        return false;
    }
    demoPath_ = demoPath;
    fresh_ = true;
    updates_ = 0;
    return true;
}

double OfflineRenderer::segmentStart(double seconds) const {
    const double rows = seconds * rowsPerSecond();
    double start = seconds;
    for (int lane = 0; lane < demo::DemoPlayer::laneCount; ++lane)
        if (const demo::LaneEntry* entry = player().activeEntry(lane, rows); entry && entry->renderer)
            start = std::min(start, double(entry->start) / rowsPerSecond());
    return std::max(0.0, start);
}

namespace {

// Times within this many steps of a grid time count as on it.
constexpr double gridSlack = 1e-6;

double firstOnGridFrom(double seconds, double rate) { return std::ceil(seconds * rate - gridSlack) / rate; }
double nextOnGridAfter(double seconds, double rate) { return (std::floor(seconds * rate + gridSlack) + 1) / rate; }

} // namespace

void OfflineRenderer::updateAt(double seconds) {
    player().music().time = seconds * rowsPerSecond();
    player().updateScenes(player().sceneTime());
    simulated_ = seconds;
    fresh_ = false;
    ++updates_;
}

bool OfflineRenderer::simulateTo(double seconds) {
    const double start = segmentStart(seconds);
    const double sim = settings_.simulationRate, fps = settings_.frameRate;
    // The update times: the simulation grid merged with the frame grid, a
    // time on both taken from the frame grid (the exact frame time).
    auto merge = [&](double onSim, double onFrame) {
        return std::abs(onSim - onFrame) * sim < gridSlack ? onFrame : std::min(onSim, onFrame);
    };
    double t = 0;
    if (!fresh_ && start == segment_ && seconds > simulated_) {
        t = merge(nextOnGridAfter(simulated_, sim), nextOnGridAfter(simulated_, fps));
    } else {
        if (!fresh_) {
            if (!player().tryLoad(demoPath_)) {
                core::Log::instance().write("tyx-render: the demo could not be loaded again.");
                return false;
            }
            updates_ = 0;
            if (audioStarted_) startAudio(seconds);
        }
        segment_ = start;
        t = merge(firstOnGridFrom(start, sim), firstOnGridFrom(start, fps));
    }
    for (; t < seconds - gridSlack / sim; t = merge(nextOnGridAfter(t, sim), nextOnGridAfter(t, fps)))
        updateAt(t);
    return true;
}

double OfflineRenderer::songSeconds() const {
    demo::Music& music = player().music();
    if (!music.musicStream) return 0;
    audio::Audio& out = music.output();
    return out.bytesToSeconds(music.musicStream, out.length(music.musicStream));
}

double OfflineRenderer::rowsPerSecond() const {
    const demo::Music& music = player().music();
    if (music.rowsPerSecond > 0) return music.rowsPerSecond;
    return player().config().song.rowsPerSecond();
}

void OfflineRenderer::setTime(double seconds) {
    player().music().time = seconds * rowsPerSecond();
    // The composition's noise moves on with every frame drawn. Offline, the
    // noise of a time is that of the 60 Hz frame at that time (two random
    // draws, four counter steps, per frame), so that a frame does not depend
    // on the frames rendered before it.
    if (demo::BlitEffect* blit = player().blitEffect())
        blit->randomCounter = 171717u + 4u * uint32_t(std::llround(seconds * 60.0));
    device_->resetDevice();
}

void OfflineRenderer::updateScenes() { player().updateScenes(player().sceneTime()); }

void OfflineRenderer::render() {
    player().render();
    glFinish();
}

void OfflineRenderer::dropGeometry() {
    if (vg::Context* context = player().context()) context->resetCaches();
}

void OfflineRenderer::postProcess() {
    player().postProcess();
    glFinish();
}

void OfflineRenderer::readBack(std::vector<uint8_t>& rgba) {
    const size_t row = size_t(settings_.width) * 4;
    rgba.resize(row * size_t(settings_.height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, outputs_[size_t(output_)]->glName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, settings_.width, settings_.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL rows run bottom-up; images top-down.
    std::vector<uint8_t> line(row);
    for (int y = 0; y < settings_.height / 2; ++y) {
        uint8_t* a = rgba.data() + size_t(y) * row;
        uint8_t* b = rgba.data() + size_t(settings_.height - 1 - y) * row;
        std::memcpy(line.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line.data(), row);
    }
    // The composition writes alpha 1; the read-back says so too.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
}

void OfflineRenderer::drawFrame(double seconds) {
    {
        // Simulating a long segment takes its time; frames in flight are
        // not to blame for it.
        demo::FrameWatchdog::Pause pause(watchdog_);
        simulateTo(seconds);
    }
    setTime(seconds);
    // The next output target in turn: the ones before may still be waiting
    // to be read back.
    output_ = (output_ + 1) % int(outputs_.size());
    player().setOutput(outputs_[size_t(output_)].get());
    if (watchdog_) watchdog_->begin(seconds, runningEffect());
    // The update at the frame's time is the one the player makes as it
    // draws: a scene is updated once per update time (a spray emits at
    // every update, even one at the same time).
    player().render();
    simulated_ = seconds;
    fresh_ = false;
    ++updates_;
    player().postProcess();
}

void OfflineRenderer::renderFrame(double seconds, std::vector<uint8_t>& rgba) {
    drawFrame(seconds);
    readBack(rgba);
    if (watchdog_) watchdog_->end();
}

bool OfflineRenderer::queueReadBack() { return reader_.queue(outputs_[size_t(output_)]->glName()); }

bool OfflineRenderer::takeFrame(uint8_t* rgba) {
    const bool taken = reader_.take(rgba);
    if (taken && watchdog_) watchdog_->end();
    return taken;
}

const std::string& OfflineRenderer::runningEffect() {
    player().describeSelectedEffect(running_);
    return running_;
}

void OfflineRenderer::startAudio(double seconds) {
    demo::Music& music = player().music();
    audioStarted_ = true;
    if (!music.musicStream) return;
    audio::Audio& out = music.output();
    const uint64_t frame = uint64_t(std::max(0.0, seconds) * demo::Music::outputFrequency);
    out.setPosition(music.musicStream, frame * audio::Audio::bytesPerFrame);
    music.startMusic();
}

void OfflineRenderer::mixAudio(double seconds, size_t frames, std::vector<float>& out) {
    demo::DemoPlayer& p = player();
    p.music().time = seconds * rowsPerSecond();
    p.music().fireTriggers(p.triggers);
    const size_t at = out.size();
    out.resize(at + frames * 2, 0.0f);
    const size_t written = p.music().output().render(out.data() + at, frames);
    std::fill(out.begin() + std::ptrdiff_t(at + written * 2), out.end(), 0.0f);
}

} // namespace tyx::render
