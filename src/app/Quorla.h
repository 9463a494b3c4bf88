#pragma once

#include <memory>
#include <string>

#include "app/Application.h"
#include "app/DevMode.h"
#include "demo/FrameWatchdog.h"
#include "app/PlayerOptions.h"
#include "core/Ref.h"
#include "demo/FrameFit.h"
#include "rend/Device.h"

namespace tyx::demo {
class DemoPlayer;
}

namespace tyx::app {

// The demo application: the launcher dialog, the render device, the
// process-wide demo player with its demo file and music, one frame per loop
// turn until Escape is released or the music stops.
class Quorla : public Application {
public:
    static constexpr const char* defaultDemoPath = "demo.tyx";

    explicit Quorla(std::string demoPath = defaultDemoPath);
    explicit Quorla(const PlayerOptions& options);
    ~Quorla() override;

    // Checks that the demo file opens and the data textures are found (beside
    // the demo, else in the working folder), then runs the launcher over the
    // Quorla start values changed by the command-line options (the launcher
    // is left out with --no-launcher); false when cancelled or when a file is
    // missing (failure() then says which). The launcher's multisampling level
    // becomes the sample count of the player's target.
    // The window's own framebuffer is never multisampled (samples becomes 1):
    // the player draws into its own multisample target.
    bool configure() override;
    // Device, player, demo file and music; every failure is logged and gives
    // false.
    bool initiate() override;
    void terminate() override;
    // One frame: draw, fire sample triggers, post-process, advance the music
    // time, present; asks the loop to end once the music has stopped. While
    // the window is minimised nothing is drawn or presented (the loop waits
    // a few milliseconds instead); the music and the triggers go on.
    void update() override;
    // With --loop, music that has ended starts again at the start time.
    // Escape (27) ends the program on release.
    void keyUp(int32_t key, int repeat) override;
    // With --dev, the development mode's keys (DevMode::Keys).
    void keyDown(int32_t key, int repeat) override;
    // The window's new size; with native resolution the player's targets
    // follow the frame's rectangle in it (1280 x 720 scaled when targets of
    // that size cannot be made, at start-up as on a resize).
    void resize(int width, int height) override;

    // Native multisample targets hold at most this many samples (8K UHD at
    // 4x, about 1 GiB of colour and depth): a larger frame, or one at more
    // samples, is drawn at the largest size of its shape within it (and
    // within the driver's largest target) and scaled.
    static constexpr int64_t maxNativeSamples = int64_t(7680) * 4320 * 4;
    // The pixels of a native frame at `samples` samples (1: none).
    static int64_t maxNativePixels(int samples) { return maxNativeSamples / (samples > 4 ? samples : 4); }

    // The settings Quorla starts the launcher from.
    static ApplicationSettings startSettings();
    // `settings` with what the command line gives instead.
    static void applyOptions(const PlayerOptions& options, ApplicationSettings& settings);

    const std::string& demoPath() const { return demoPath_; }
    const PlayerOptions& options() const { return options_; }
    // Samples of the player's multisample target chosen by configure (the
    // launcher's level; 1: none).
    int msaaSamples() const { return msaaSamples_; }

    core::Ref<rend::Device> device; // empty until initiate
    // With --dev, from initiate to terminate.
    DevMode* devMode() const { return devMode_.get(); }

private:
    // Pixel size of the player's targets for a drawable of width x height
    // pixels: the frame's rectangle in it with native resolution (limited
    // to maxNativePixels(msaaSamples()) and the driver's largest target,
    // with a log line when it is), else 1280 x 720.
    demo::FrameRect frameSizeFor(int width, int height) const;
    // Gives the player's targets frameSizeFor(width, height), or 1280 x 720
    // (scaled, with a log line) when targets of that size cannot be made;
    // false, with the failure reported, when not even those can be.
    bool fitNativeFrame(int width, int height);
    // Clears all of the window's framebuffer to black: with a drawable
    // beyond the largest viewport, the part the frame cannot reach (the
    // composition clears and draws only within the usable part).
    void clearWholeWindow();
    // The demo file can be opened and the data textures are found; reports
    // the failure otherwise.
    bool checkFiles();
    // The display of --display is there; reports the failure otherwise.
    bool checkDisplay(int display);
    bool loadDemo();
    // Moves the music to the start time; false (reported) past its end.
    bool seekToStart();

    // What the frame runs, for the frame guard's line (FrameWatchdog::begin).
    const std::string& runningLabel(const demo::DemoPlayer& player);

    PlayerOptions options_;
    std::string demoPath_;
    std::unique_ptr<demo::FrameWatchdog> frameGuard_; // from initiate, with --frame-limit above 0
    std::string running_;                    // runningLabel's text, kept so that frames do not allocate
    int msaaSamples_ = 4;
    double startRows_ = 0;
    std::unique_ptr<DevMode> devMode_;
    PixelSize refusedFrame_; // the last native frame size whose targets could not be made
};

} // namespace tyx::app
