#pragma once

#include <string>

#include "app/Application.h"
#include "core/Ref.h"
#include "rend/Device.h"

namespace tyx::app {

// The demo application: the launcher dialog, the render device, the
// process-wide demo player with its demo file and music, one frame per loop
// turn until Escape is released or the music stops.
class Quorla : public Application {
public:
    static constexpr const char* defaultDemoPath = "demo.tyx";

    explicit Quorla(std::string demoPath = defaultDemoPath);
    ~Quorla() override;

    // Runs the launcher over the Quorla start values; false when cancelled.
    // The window's own framebuffer is never multisampled (samples becomes 1):
    // the player draws into its own multisample target.
    bool configure() override;
    // Device, player, demo file and music; every failure is logged and gives
    // false.
    bool initiate() override;
    void terminate() override;
    // One frame: draw, fire sample triggers, post-process, advance the music
    // time, present; asks the loop to end once the music has stopped.
    void update() override;
    // Escape (27) ends the program on release.
    void keyUp(int32_t key, int repeat) override;
    void resize(int width, int height) override;

    // The settings Quorla starts the launcher from.
    static ApplicationSettings startSettings();

    const std::string& demoPath() const { return demoPath_; }

    core::Ref<rend::Device> device; // empty until initiate

private:
    bool loadDemo();

    std::string demoPath_;
};

} // namespace tyx::app
