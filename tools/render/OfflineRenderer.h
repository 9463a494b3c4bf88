#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "PixelReader.h"
#include "core/Ref.h"

struct SDL_Window;

namespace tyx::rend {
class Device;
class Framebuffer;
class Texture2D;
} // namespace tyx::rend

namespace tyx::demo {
class FrameWatchdog;
} // namespace tyx::demo

namespace tyx::render {


// Renders a demo frame by frame without real time: the player's own set-up,
// render and post-processing on a hidden window's GL context (an X display
// is needed), with the composition pass drawing into an off-screen target of
// the output size, and the offline audio output mixing the song and the
// triggered samples on demand. Frame k of a run at f frames per second shows
// music time k / f seconds; the same time always gives the same pixels.
class OfflineRenderer {
public:
    struct Settings {
        int width = 1280;
        int height = 720;
        std::string dataRoot; // folder holding "data/"; empty: the working folder
        std::string logPath;  // the player's log; empty: a scratch log, removed at the end
        bool crop = false;    // another shape than 16:9: crop the frame instead of adding bars
        // An output of another size than 1280 x 720 is drawn at its own
        // resolution (the frame's rectangle in it); false: at 1280 x 720 and
        // scaled, as the player does by default.
        bool native = true;
        double frameRate = 30;      // output frames per second (their times are update times too)
        double simulationRate = 60; // scene updates per second
    };

    explicit OfflineRenderer(Settings settings);
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;

    // The hidden window, its OpenGL 4.6 core context, the device, the
    // player's GPU set-up (its targets at the frame's size in the output
    // when native) and the output target. False with `error`.
    bool open(std::string& error);
    // Loads the demo (and its song). False with `error`, which names the file
    // and gives the log's last line of the failed load as the cause.
    bool load(const std::string& demoPath, std::string& error);

    // Length of the song in seconds (0 without one).
    double songSeconds() const;
    // Rows per second of the demo's tempo.
    double rowsPerSecond() const;

    // Runs the scene updates up to `seconds` (see above), draws the frame at
    // `seconds` and reads it back: width x height RGBA, top row first.
    void renderFrame(double seconds, std::vector<uint8_t>& rgba);

    // The same in a pipeline: drawFrame runs the scene updates and sends the
    // frame's drawing to the driver without waiting for it; queueReadBack
    // marks it for reading back (false when PixelReader::depth frames are in
    // flight); takeFrame waits for the oldest frame queued and writes its
    // pixels (width x height x 4 bytes, as renderFrame gives) to `rgba`.
    // Between queueReadBack and takeFrame the next frame can be drawn; with
    // PixelReader::depth frames in flight, takeFrame comes first (each frame
    // in flight holds an output target of its own).
    // False from takeFrame when nothing is in flight or the driver fails.
    void drawFrame(double seconds);
    bool queueReadBack();
    bool takeFrame(uint8_t* rgba);
    int framesInFlight() const { return reader_.pending(); }

    // Watches every frame drawn from now on (null: none); not owned.
    void setWatchdog(demo::FrameWatchdog* watchdog) { watchdog_ = watchdog; }
    // What the frame at the current time runs after its scenes, for the
    // watchdog's message: the custom effect (by name) or the blur chosen by
    // the effect channel, or the composition alone.
    const std::string& runningEffect();
    // The scene updates of the simulation run before `seconds` (the update
    // at `seconds` is the frame's own, made by the player as it draws),
    // reloading the demo first when `seconds` lies in another segment than
    // the run so far, or not after it. False (logged) when the reload fails.
    bool simulateTo(double seconds);
    // Start (seconds) of the earliest lane entry active at `seconds`;
    // `seconds` itself when no entry is active.
    double segmentStart(double seconds) const;
    // Scene updates run since the last (re)load.
    long simulationUpdates() const { return updates_; }
    // The parts of renderFrame, for profiling: set the time, update the
    // active scenes alone, draw (update, draw, resolve) and post-process; the
    // GPU work of each is finished before it returns. dropGeometry empties
    // the path cache, so that the next draw builds every geometry again.
    void setTime(double seconds);
    void updateScenes();
    void render();
    void postProcess();
    void dropGeometry();
    void readBack(std::vector<uint8_t>& rgba);

    // Starts the song at `seconds` for mixing.
    void startAudio(double seconds);
    // Fires the triggers due at `seconds` and mixes the next `frames` stereo
    // frames (appended to `out`).
    void mixAudio(double seconds, size_t frames, std::vector<float>& out);

    // Pixel size of the player's targets for `settings`: the frame's
    // rectangle in the output (bars or crop) when native, else 1280 x 720.
    static void frameSize(const Settings& settings, int& width, int& height);

    int width() const { return settings_.width; }
    int height() const { return settings_.height; }

private:
    Settings settings_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    core::Ref<rend::Device> device_;
    // The output targets, one per frame in flight: the composition of a
    // frame draws into the next in turn, so that it does not wait for the
    // frame before it to be read back.
    std::array<core::Ref<rend::Texture2D>, PixelReader::depth> outputTextures_;
    std::array<core::Ref<rend::Framebuffer>, PixelReader::depth> outputs_;
    int output_ = 0; // the target of the frame drawn last
    bool playerInitiated_ = false;
    std::string demoPath_;
    bool audioStarted_ = false;
    bool fresh_ = true;    // no update since the demo was (re)loaded
    double segment_ = 0;   // segment start of the run
    double simulated_ = 0; // time of the run's last update
    long updates_ = 0;
    PixelReader reader_;
    demo::FrameWatchdog* watchdog_ = nullptr;
    std::string running_; // runningEffect's text, its storage kept between frames

    void updateAt(double seconds);
};

} // namespace tyx::render
