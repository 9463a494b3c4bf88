#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/Object.h"
#include "core/Ref.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoSample.h"
#include "demo/Music.h"
#include "math/Envelope.h"

namespace tyx::svg {
class Renderer;
class System;
} // namespace tyx::svg
namespace tyx::vg {
class Context;
class Image;
} // namespace tyx::vg
namespace tyx::rend {
class Device;
class Framebuffer;
class Texture2DMultisample;
} // namespace tyx::rend

namespace tyx::demo {

class BlitEffect;
class BlurEffect;
class DemoConfig;

// Which renderer draws while the music time t satisfies start <= t < end
// (rows).
struct LaneEntry {
    core::Ref<svg::Renderer> renderer;
    float start = 0;
    float end = 0;
};

// The run-time heart of a demo: the scene system, the timeline of lanes, the
// post-effect list, the music with its samples and triggers, and nineteen
// envelope channels over the music time.
//
// A demo file is this object's stream, from its first byte: the system
// block, the configuration block, the lanes ("DPFG" v1.3, 1.2 read too), the
// triggers ("TRIG"), at most 16 custom effects ("POST"), the nineteen channel
// envelopes, the song ("SONG") and the sample table ("SMPS"); the layout is
// DemoPlayer::describe in DemoPlayer.cpp.
//
// Loading needs no window, GPU or audio device: the song is opened and the
// samples are loaded only once the audio output has been started, and custom
// effects get their GPU side only once the player is initiated.
//
// Drawing (initiate, render, postProcess, terminate) needs the GL context of
// `device` current; a frame is render(), the sample triggers, postProcess().
class DemoPlayer : public core::Object {
public:
    static constexpr int laneCount = 8;
    static constexpr size_t maxEffects = 16;

    // The channels, in their stream order.
    enum Channel : int {
        BlurPasses,
        EffectSelect,
        BlurThreshold,
        BlurGain,
        Exposure,
        Gamma,
        FxAmount,
        SourceAmount,
        NoiseAmount,
        ColorFade,
        DistortFreq,
        DistortAmount,
        BackgroundRed,
        BackgroundGreen,
        BackgroundBlue,
        BackgroundAlpha,
        SceneTimeOffset,
        SceneTimeHold,
        SceneTimeScale,
        ChannelCount
    };
    // Name of a channel as the authoring side and the inspector spell it.
    static const char* channelName(int channel);
    // The single key a channel holds until a demo file replaces it.
    static math::EnvelopeKey defaultKey(int channel);

    // The process-wide player.
    static DemoPlayer& instance();

    // A player with a fresh system and channels at their defaults, using the
    // process-wide configuration unless another is given.
    explicit DemoPlayer(DemoConfig* config = nullptr);
    ~DemoPlayer() override;

    // Starts the audio output (44.1 kHz): needed before a load opens the song.
    bool startAudio(audio::OutputMode mode = audio::OutputMode::Device);

    // The GPU and audio set-up: drawing context, system reset, render
    // targets, data textures (read from `dataRoot`), target images, blur and
    // composition effects, default channels, audio output in `mode` (kept
    // when already running). Logs "DEMO: initiate" (twice on failure of the
    // context, system, targets or images).
    bool initiate(rend::Device* device, audio::OutputMode mode = audio::OutputMode::Device);
    // Logs "DEMO: terminate"; stops the music and samples and closes the
    // audio output, empties the lanes, restores the channels' default keys,
    // terminates and drops every effect, the context and the device.
    void terminate();
    bool makeRenderTargets();
    bool registerImages();
    bool makeEffects();
    // Reads the data textures again from `dataRoot` into the textures in use
    // and lets the composition see what changed (see
    // targets::reloadDataTextures); false, logged, when one could not be read.
    bool reloadDataTextures();
    // Pixel size of the render targets (1280 x 720 by default; native
    // resolution gives the frame's size in the output). The scene keeps its
    // 1280 x 720 surface, scaled into the targets, and the post effects keep
    // their sizes on the picture: blur offsets, noise grains and the custom
    // effects' TextureSize and TexelSize are in surface units. Before
    // initiate it only sets the size; afterwards it gives the targets the new
    // size in place and fits the context and the effects to them (false,
    // logged, when the targets cannot be made: the player cannot draw then).
    bool setFrameSize(int width, int height);
    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    // Draws the active scenes at the scene time into "vg_backbuffer" and,
    // when that is multisampled, resolves it into "vg_resolvebuffer" (at one
    // sample both draw into "vg_color"); with resolveOnDemand the resolve
    // may wait (below).
    void render();
    // While set, render() leaves the multisampled scene unresolved and
    // postProcess resolves it only when something reads "vg_color": an
    // effect, or a composition that cannot read the multisample target
    // itself (BlitEffect::takeSceneSamples). A scene that draws the image
    // "vg_color" keeps the resolve in every frame. Whoever else reads
    // "vg_color" after a frame calls resolveScene() first. Offline capture
    // and the window player outside the development mode set it: the
    // resolve is a full-screen pass of its own.
    bool resolveOnDemand = false;
    // Resolves the scene into "vg_color" when the last render() left it
    // unresolved; else nothing.
    void resolveScene();
    // While set, the blur reads the scene's samples itself where the
    // composition does too, so that a frame with the blur needs no resolve
    // either, and it leaves its glow at half size in "fx_glow", which the
    // composition enlarges as it reads it (BlurEffect::enlargeOnDemand):
    // "fx_dest" gets the glow only when something else reads it, a custom
    // effect that runs or holds "fx_dest" among its textures, or a scene
    // that draws the image "fx_dest". Whoever else reads "fx_dest" after a
    // frame calls enlargeGlow() first. Offline capture and the window player
    // outside the development mode set it beside resolveOnDemand (which the
    // scene's samples need as well).
    bool glowOnDemand = false;
    // Enlarges a glow left at half size into "fx_dest"; else nothing.
    void enlargeGlow();
    // The selected effect (1 blur, 2.. custom effect value - 2) and the
    // composition pass into the output.
    void postProcess();
    // Where the composition pass draws: null (the default) is the window.
    // Offline capture gives a framebuffer of the output size.
    void setOutput(rend::Framebuffer* framebuffer);
    // What postProcess runs: nothing, the blur, or custom effect i as
    // FirstCustom + i (the floor of the EffectSelect channel).
    enum class EffectSelection : int { None = 0, Blur = 1, FirstCustom = 2 };
    // The effect that postProcess runs at the current time.
    EffectSelection selectedEffect() const;
    // Writes what the frame at the current time runs after its scenes into
    // `out`, for a frame watchdog's message: the custom effect (by name), the
    // blur, or the composition alone. Reuses `out`'s storage.
    void describeSelectedEffect(std::string& out) const;

    // The parts of render(), for profiling: update every active scene, then
    // draw them (between the context's frame begin and end).
    void updateScenes(double sceneTime);
    void drawScenes();
    // One scene's update: the tree at `sceneTime`, then each of its particle
    // systems steps.
    static void updateScene(svg::Renderer& renderer, double sceneTime);

    rend::Device* device() const { return device_.get(); }
    vg::Context* context() const { return context_.get(); }
    BlurEffect* blurEffect() const { return blurEffect_.get(); }
    BlitEffect* blitEffect() const { return blitEffect_.get(); }

    // Frees the song and samples, empties the system, lanes and triggers and
    // restores every channel's default key. The effect list stays.
    void reset();
    // Empties the custom-effect list (which reset() keeps).
    void clearEffects();
    // Reads a demo file: "tyz" files through gzip, others plain. A file that
    // cannot be opened fails without a message. After the read the object
    // stream is linked, every renderer's tree is checked, and the renderers
    // are prepared. A gzip stream is read to its end, so that a damaged
    // trailer (check value, length, or none) fails the load, logged.
    // Factory errors propagate as exceptions.
    bool load(const std::string& path);
    // The same for a stream already open; `name` is for the log line.
    bool loadFrom(std::istream& in, const std::string& name);
    // The most bytes a demo file may hold, as many as the largest song file
    // the player opens: real demos are far smaller, and a bomb that claims a
    // song of gigabytes grows its buffer no further than this.
    static constexpr uint64_t defaultFileLimit = uint64_t(256) << 20;
    // The same bound for both kinds of file, so that a compressed file cannot
    // stand for a plain one the player would refuse: a larger plain file
    // fails before it is read, and a "tyz" file stops inflating there, each
    // with a log line (a bomb stops after this many bytes, not at its end).
    uint64_t fileLimit = defaultFileLimit;
    // load(), with exceptions logged (their text as the whole line) and
    // turned into false; a failed load leaves the player reset.
    bool tryLoad(const std::string& path);
    // Why the last load() or tryLoad() failed, in one line: the log's last
    // line of the load (an exception's text for tryLoad), the inflation
    // limit's line when a "tyz" file hit it, and what header was wanted when
    // one was read that did not match. Empty after a load that succeeded, or
    // that failed without a word (a file that cannot be opened).
    const std::string& loadFailure() const { return loadFailure_; }
    // Drops the link that closes each loop of image source chains (a
    // damaged file can link them so), logged; `images` are the images read.
    static void cutImageSourceLoops(const std::vector<vg::Image*>& images);
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    // Writes the demo file: gzip for a "tyz" name, plain otherwise.
    bool save(const std::string& path) const;

    // u + v * max(time - u - w, 0) with u, w, v the scene-time channels at
    // the music time; equal to the music time with the default channels.
    double sceneTime() const;
    // The first entry of `lane` active at `time`, or null.
    const LaneEntry* activeEntry(int lane, double time) const;

    svg::System& system() { return *system_; }
    const svg::System& system() const { return *system_; }
    DemoConfig& config() { return *config_; }
    const DemoConfig& config() const { return *config_; }
    Music& music() { return music_; }
    const Music& music() const { return music_; }
    math::Envelope& channel(int index) { return *channels_[size_t(index)]; }
    const math::Envelope& channel(int index) const { return *channels_[size_t(index)]; }

    std::vector<core::Ref<DemoSample>> samples;
    std::array<std::vector<LaneEntry>, laneCount> lanes;
    std::vector<SampleTrigger> triggers;
    std::vector<core::Ref<CustomShaderEffect>> effects;
    // Sample count of the multisample targets.
    int32_t msaaSamples = 4;
    // While set, render() draws the scenes as they stand, without updating
    // them (a paused picture stays as it is, particles included).
    bool holdScenes = false;
    // Folder the "data\..." textures are read under; empty: the working folder.
    std::string dataRoot;

private:
    // The demo file's layout, for reading and writing (DemoPlayer.cpp).
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar);
    template <class Self, class Ar> static bool describeLanes(Self& self, Ar& ar);
    template <class Self, class Ar> static bool describeTriggers(Self& self, Ar& ar);
    template <class Self, class Ar> static bool describeEffects(Self& self, Ar& ar);
    template <class Self, class Ar> static bool describeSamples(Self& self, Ar& ar);
    void resetChannels();
    // Whether a scene holds the image "vg_color".
    bool sceneImageInUse() const;
    // Whether anything but the composition reads "fx_dest": a scene that
    // holds the image, or a custom effect that holds the texture.
    bool effectImageInUse() const;
    // The multisample texture "vg_backbuffer" draws into, or null.
    rend::Texture2DMultisample* multisampleColor() const;
    bool checkLoadedScene(std::vector<core::Ref<core::Object>>& objectsRead);
    bool loadFile(const std::string& path);
    // Sets loadFailure_ from what was logged since the load began.
    void noteLoadFailure(uint64_t linesBefore, uint64_t mismatchesBefore);

    core::Ref<rend::Device> device_;
    core::Ref<vg::Context> context_;
    core::Ref<BlurEffect> blurEffect_;
    core::Ref<BlitEffect> blitEffect_;
    core::Ref<rend::Framebuffer> output_;
    core::Ref<rend::Framebuffer> backbuffer_;    // "vg_backbuffer"
    core::Ref<rend::Framebuffer> resolvebuffer_; // "vg_resolvebuffer"
    DemoConfig* config_;
    core::Ref<svg::System> system_;
    std::array<core::Ref<math::Envelope>, ChannelCount> channels_;
    Music music_;
    bool audioStarted_ = false;
    bool resolvePending_ = false; // the last render() left the scene unresolved
    int frameWidth_ = 1280;
    int frameHeight_ = 720;
    std::vector<uint64_t> triggerSamples_; // sample indices of the triggers while a file is read
    std::string loadFailure_;
    bool inflationLimitHit_ = false; // the last "tyz" load stopped at fileLimit
};

} // namespace tyx::demo
