#include "app/Quorla.h"

#include <exception>

#include "app/LauncherDialog.h"
#include "app/PlayerFrame.h"
#include "core/Log.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"

namespace tyx::app {

namespace {

constexpr int32_t escapeKey = 27;

core::Log& log() { return core::Log::instance(); }

} // namespace

Quorla::Quorla(std::string demoPath) : demoPath_(std::move(demoPath)) {}

Quorla::~Quorla() { device.reset(); }

ApplicationSettings Quorla::startSettings() {
    ApplicationSettings s;
    s.title = "Tarnvik Suite";
    s.samples = 4;
    s.vsync = true;
    return s;
}

bool Quorla::configure() {
    ApplicationSettings local = startSettings();
    // A dialog that cannot be shown at all leaves the prepared settings.
    if (launcher::run(local) == launcher::Cancel) return false;
    local.samples = 1;
    settings = local;
    return true;
}

bool Quorla::initiate() {
    core::Ref<rend::Device> made(new rend::Device);
    made->setMultisampleBackbuffer(settings.samples > 1);
    if (!made->initiate()) made.reset();
    device = made;
    if (!device) {
        log().write("Unable to init GL");
        return false;
    }
    device->setBackbufferSize(settings.width, settings.height);
    if (!initiatePlayer(demo::DemoPlayer::instance(), *device)) {
        log().write("Unable to init DemoPlayer");
        return false;
    }
    return loadDemo();
}

bool Quorla::loadDemo() {
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    bool loaded = false;
    try {
        // The load opens the song itself once the audio output runs; a song
        // it could not open is tried once more here, for its log line.
        loaded = player.load(demoPath_) &&
                 (player.music().musicStream != 0 || player.music().openSong(player.config().song));
    } catch (const std::exception& e) {
        log().write(e.what());
        return false;
    } catch (...) {
        log().write("Caught exception while loading demo.");
        return false;
    }
    if (!loaded) {
        log().write("Failed to load demo.");
        return false;
    }
    player.music().startMusic();
    return true;
}

void Quorla::terminate() {
    terminatePlayer(demo::DemoPlayer::instance());
    if (device) {
        device->resetDevice();
        device.reset();
    }
}

void Quorla::update() {
    demo::DemoPlayer& player = demo::DemoPlayer::instance();
    demo::Music& music = player.music();
    if (device) {
        device->resetDevice();
        renderPlayer(player, *device);
    }
    music.fireTriggers(player.triggers); // does nothing until the music has started
    if (device) postProcessPlayer(player, *device);
    music.update();
    music.updateTime(); // the time the next frame draws with
    swapBuffers();
    if (music.musicEnded()) postClose();
}

void Quorla::keyUp(int32_t key, int) {
    if (key == escapeKey) postClose();
}

void Quorla::resize(int width, int height) {
    if (width != 0 && height != 0 && device) device->setBackbufferSize(width, height);
}

} // namespace tyx::app
