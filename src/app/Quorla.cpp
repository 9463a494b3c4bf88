#include "app/Quorla.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

#include "app/LauncherDialog.h"
#include "app/PlayerFrame.h"
#include "core/Log.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "demo/FrameFit.h"
#include "demo/RenderTargets.h"

namespace tyx::app {

namespace {

constexpr int32_t escapeKey = 27;
// Milliseconds between loop turns while the window is minimised: input and
// the music's end are still seen within a frame of a 60 Hz display.
constexpr uint32_t minimisedWait = 10;

core::Log& log() { return core::Log::instance(); }

} // namespace

Quorla::Quorla(std::string demoPath) : demoPath_(std::move(demoPath)) { options_.demoPath = demoPath_; }

Quorla::Quorla(const PlayerOptions& options) : options_(options), demoPath_(options.demoPath) {}

Quorla::~Quorla() { device.reset(); }

ApplicationSettings Quorla::startSettings() {
    ApplicationSettings s;
    s.title = "Tarnvik Suite";
    s.samples = 4;
    s.vsync = true;
    return s;
}

bool Quorla::checkFiles() {
    std::error_code error;
    if (std::filesystem::is_directory(demoPath_, error)) {
        reportFailure("cannot open the demo file \"" + demoPath_ + "\": it is a folder");
        return false;
    }
    std::ifstream probe(demoPath_, std::ios::binary);
    if (!probe) {
        reportFailure("cannot open the demo file \"" + demoPath_ + "\": " + std::strerror(errno));
        return false;
    }
    if (std::filesystem::file_size(demoPath_, error) == 0 && !error) {
        reportFailure("cannot open the demo file \"" + demoPath_ + "\": it is empty");
        return false;
    }
    std::string root, missing;
    if (!demo::targets::findDataRoot(demoPath_, root, missing)) {
        reportFailure(missing);
        return false;
    }
    return true;
}

bool Quorla::checkDisplay(int display) {
    // The first is there whenever a window can open at all; a display that
    // does not answer is reported by open().
    if (display == 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return true;
    const bool there = displayExists(display);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return there;
}

bool Quorla::configure() {
    // What cannot work is said before the launcher asks anything.
    if (!checkFiles()) return false;
    ApplicationSettings local = startSettings();
    applyOptions(options_, local);
    if (!checkDisplay(local.display)) return false;
    // A dialog that cannot be shown at all leaves the prepared settings.
    if (options_.launcher && launcher::run(local) == launcher::Cancel) return false;
    msaaSamples_ = local.samples;
    local.samples = 1;
    settings = local;
    return true;
}

void Quorla::applyOptions(const PlayerOptions& options, ApplicationSettings& s) {
    if (options.fullscreen) s.fullscreen = *options.fullscreen;
    if (options.width > 0) {
        s.width = options.width;
        s.height = options.height;
    }
    if (options.msaa > 0) s.samples = options.msaa;
    if (options.vsync) s.vsync = *options.vsync;
    if (options.native) s.nativeResolution = true;
    s.display = options.display;
}

bool Quorla::initiate() {
    core::Ref<rend::Device> made(new rend::Device);
    made->setMultisampleBackbuffer(settings.samples > 1);
    if (!made->initiate()) made.reset();
    device = made;
    if (!device) {
        log().write("Unable to init GL");
        reportFailure("the render device cannot start on this OpenGL driver (see demo.log)");
        return false;
    }
    int width = settings.width, height = settings.height;
    if (window()) SDL_GL_GetDrawableSize(window(), &width, &height);
    const PixelSize usable = usablePixels(width, height);
    device->setBackbufferSize(usable.width, usable.height);
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    std::string missing;
    if (!demo::targets::findDataRoot(demoPath_, player.dataRoot, missing)) {
        player.dataRoot.clear();
        reportFailure(missing);
    }
    player.msaaSamples = msaaSamples_;
    // The player starts at 1280 x 720 and a native frame is sized as a
    // resize does it, so that targets that cannot be made at the drawable's
    // size fall back to 1280 x 720 here too.
    refusedFrame_ = {};
    player.setFrameSize(demo::targets::width, demo::targets::height);
    if (!initiatePlayer(player, *device)) {
        log().write("Unable to init DemoPlayer");
        const std::string& why = demo::targets::lastFailure();
        reportFailure("the player cannot start: " +
                      (why.empty() ? std::string("its render targets or effects cannot be made (see demo.log)") : why));
        return false;
    }
    const bool drawable = usable.width > 0 && usable.height > 0;
    if (settings.nativeResolution && drawable && !fitNativeFrame(usable.width, usable.height)) return false;
    if (!loadDemo()) return false;
    if (options_.frameLimit > 0) frameGuard_ = std::make_unique<demo::FrameWatchdog>(options_.frameLimit, "tyxplay", demoPath_);
    return true;
}

bool Quorla::loadDemo() {
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    const std::string quoted = "\"" + demoPath_ + "\"";
    bool loaded = false, songOpened = false;
    uint64_t linesBefore = log().lineCount();
    // A damaged file's bytes can reach a log line; the terminal gets text.
    auto printable = [](std::string text, const char* otherwise) {
        if (text.empty()) text = otherwise;
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
        return text;
    };
    // The log's last line since `linesBefore` says why, when there is one.
    auto reason = [&](const char* otherwise) {
        return printable(log().lineCount() > linesBefore ? log().lastLine() : std::string(), otherwise);
    };
    try {
        // Exceptions are logged and turned into a failure with their text
        // as the reason.
        loaded = player.tryLoad(demoPath_);
        if (!loaded) {
            reportFailure("Failed to load demo. " + quoted + ": " +
                          printable(player.loadFailure(), "not a demo file this player reads"));
        } else {
            // The load opens the song itself once the audio output runs; a
            // song it could not open is tried once more here, for its log line.
            linesBefore = log().lineCount();
            songOpened = player.music().musicStream != 0 || player.music().openSong(player.config().song);
            if (!songOpened)
                reportFailure("Failed to load demo. The song of " + quoted + " was refused: " +
                              reason("no song in the demo file"));
        }
    } catch (const std::exception& e) {
        log().write(e.what());
        reportFailure("Failed to load demo. " + quoted + ": " + e.what());
        return false;
    } catch (...) {
        log().write("Caught exception while loading demo.");
        reportFailure("Failed to load demo. " + quoted + ": an unknown exception");
        return false;
    }
    if (!loaded || !songOpened) {
        log().write("Failed to load demo.");
        return false;
    }
    // The window takes the demo's own title when the demo file has one.
    if (const std::string& title = player.config().song.songTitle; !title.empty() && window()) {
        settings.title = title;
        SDL_SetWindowTitle(window(), title.c_str());
    }
    if (!seekToStart()) return false;
    player.music().startMusic();
    if (options_.dev) devMode_ = std::make_unique<DevMode>(player, demoPath_, player.dataRoot);
    // Outside the development mode nothing but the player's own passes
    // reads the scene or the glow after a frame: the resolve and the glow's
    // enlargement run only where the frame needs them, as in offline
    // capture. The development mode keeps both.
    player.resolveOnDemand = player.glowOnDemand = !devMode_;
    return true;
}

bool Quorla::seekToStart() {
    if (!options_.start) return true;
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    demo::Music& music = player.music();
    const demo::SongSettings& song = player.config().song;
    const double rowsPerSecond = music.rowsPerSecond > 0 ? music.rowsPerSecond : song.rowsPerSecond();
    startRows_ = options_.start->rows(rowsPerSecond, double(song.rowsPerBeat));
    const double seconds = rowsPerSecond > 0 ? startRows_ / rowsPerSecond : 0;
    audio::Audio& out = music.output();
    const double length = music.musicStream ? out.bytesToSeconds(music.musicStream, out.length(music.musicStream)) : 0;
    if (!music.musicStream || seconds >= length) {
        char line[160];
        std::snprintf(line, sizeof line, "--start %.3f s is past the end of the music of \"%s\" (%.3f s)", seconds,
                      demoPath_.c_str(), length);
        log().print("Application: %s", line);
        reportFailure(line);
        return false;
    }
    const auto frame = uint64_t(seconds * demo::Music::outputFrequency);
    out.setPosition(music.musicStream, frame * audio::Audio::bytesPerFrame);
    music.time = startRows_;
    return true;
}

void Quorla::terminate() {
    frameGuard_.reset();
    devMode_.reset();
    terminatePlayer(demo::DemoPlayer::instance());
    if (device) {
        device->resetDevice();
        device.reset();
    }
}

void Quorla::update() {
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    demo::Music& music = player.music();
    // A minimised window shows nothing: the music, its samples and the end
    // of the demo go on, the drawing waits (and the loop does not spin).
    const bool draw = device && !minimised();
    if (devMode_) devMode_->beforeRender();
    if (draw && frameGuard_)
        frameGuard_->begin(music.time / (music.rowsPerSecond > 0 ? music.rowsPerSecond : 1), runningLabel(player));
    if (draw) {
        device->resetDevice();
        if (beyondViewport()) clearWholeWindow();
        renderPlayer(player, *device);
    }
    music.fireTriggers(player.triggers); // does nothing until the music has started
    if (draw) postProcessPlayer(player, *device);
    if (devMode_ && draw) devMode_->drawOverlay(*device);
    music.update();
    music.updateTime(); // the time the next frame draws with
    if (draw)
        swapBuffers();
    else
        SDL_Delay(minimisedWait);
    if (frameGuard_) frameGuard_->end();
    if (devMode_) {
        // The development mode holds an ended song at its end instead.
        devMode_->endFrame();
        return;
    }
    if (!music.musicEnded()) return;
    if (options_.loop && music.musicStream) {
        // Once more from the start time, with the samples stopped.
        music.stopTriggers(player.triggers);
        const double rowsPerSecond = music.rowsPerSecond > 0 ? music.rowsPerSecond : 1;
        const auto frame = uint64_t(startRows_ / rowsPerSecond * demo::Music::outputFrequency);
        music.output().setPosition(music.musicStream, frame * audio::Audio::bytesPerFrame);
        music.output().play(music.musicStream, false);
        music.time = startRows_;
        return;
    }
    postClose();
}

const std::string& Quorla::runningLabel(const demo::DemoPlayer& player) {
    player.describeSelectedEffect(running_);
    return running_;
}

void Quorla::clearWholeWindow() {
    // A swap leaves the back buffer undefined, so every frame. The clear
    // reaches all of the window's framebuffer: the scissor test is off after
    // resetDevice, and viewports do not limit clears.
    device->setBackbuffer();
    device->clearColorBuffer(0, 0, 0, 1);
}

void Quorla::keyUp(int32_t key, int) {
    if (key == escapeKey) postClose();
}

void Quorla::keyDown(int32_t key, int) {
    if (devMode_) devMode_->keyDown(key);
}

demo::FrameRect Quorla::frameSizeFor(int width, int height) const {
    if (!settings.nativeResolution || width <= 0 || height <= 0)
        return {0, 0, demo::targets::width, demo::targets::height};
    const demo::FrameRect frame =
        demo::fitFrame(width, height, demo::targets::width, demo::targets::height, demo::FrameFit::Bars);
    const int largest = demo::targets::largestSide();
    const int64_t most = maxNativePixels(msaaSamples_);
    const demo::FrameRect limited = demo::limitFrame(frame.width, frame.height, largest, most);
    if (limited.width != frame.width || limited.height != frame.height)
        log().print("Application: a %dx%d frame is beyond the native limit (%d a side, %lld pixels at %dx MSAA); "
                    "drawing at %dx%d and scaling",
                    frame.width, frame.height, largest, static_cast<long long>(most), msaaSamples_, limited.width,
                    limited.height);
    return limited;
}

bool Quorla::fitNativeFrame(int width, int height) {
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    const demo::FrameRect frame = frameSizeFor(width, height);
    // A size already refused is not tried (and logged) again.
    const bool refused = frame.width == refusedFrame_.width && frame.height == refusedFrame_.height;
    if (!refused && player.setFrameSize(frame.width, frame.height)) {
        refusedFrame_ = {};
        return true;
    }
    if (!refused) {
        // Targets of that size cannot be made here: the picture goes on at
        // 1280 x 720, scaled.
        refusedFrame_ = {frame.width, frame.height};
        log().print("Application: no %dx%d render targets; drawing at %dx%d and scaling", frame.width, frame.height,
                    demo::targets::width, demo::targets::height);
    }
    if (player.setFrameSize(demo::targets::width, demo::targets::height)) return true;
    reportFailure("the player's render targets cannot be made: " + demo::targets::lastFailure());
    return false;
}

void Quorla::resize(int width, int height) {
    if (width <= 0 || height <= 0 || !device) return;
    device->setBackbufferSize(width, height);
    if (!settings.nativeResolution || !running()) return;
    if (!fitNativeFrame(width, height)) postClose();
}

} // namespace tyx::app
