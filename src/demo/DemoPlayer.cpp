#include "demo/DemoPlayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "core/TypeCast.h"
#include "demo/BlitEffect.h"
#include "demo/BlurEffect.h"
#include "demo/DemoConfig.h"
#include "demo/RenderTargets.h"
#include "io/Archive.h"
#include "io/ChunkHeader.h"
#include "io/FileReadBuf.h"
#include "io/GZFileBuf.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/Texture2DMultisample.h"
#include "svg/Drawable.h"
#include "svg/Node.h"
#include "svg/Renderer.h"
#include "svg/ShakeStaggerController.h"
#include "svg/System.h"
#include "svg/repeaters/SourceCycles.h"
#include "svg/repeaters/Sources.h"
#include "svg/simulation/ParticleSystem.h"
#include "vg/Context.h"
#include "vg/Image.h"

namespace tyx::demo {

namespace {

constexpr io::ChunkHeader playerHeader("DPFG", 1, 3);
constexpr io::ChunkHeader laneHeader("LANE", 1, 1);
constexpr io::ChunkHeader triggerHeader("TRIG", 1, 1);
constexpr io::ChunkHeader effectsHeader("POST", 1, 1);
constexpr io::ChunkHeader songHeader("SONG", 1, 1);
constexpr io::ChunkHeader samplesHeader("SMPS", 1, 1);

struct ChannelInfo {
    const char* name;
    double value;
    math::KeyShape shape;
};

constexpr ChannelInfo channelTable[DemoPlayer::ChannelCount] = {
    {"blurPasses", 1, math::KeyShape::Step},       {"effectSelect", 0, math::KeyShape::Step},
    {"blurThreshold", 0, math::KeyShape::Tcb},     {"blurGain", 1, math::KeyShape::Tcb},
    {"exposure", 1, math::KeyShape::Tcb},          {"gamma", 1, math::KeyShape::Tcb},
    {"fxAmount", 0, math::KeyShape::Tcb},          {"sourceAmount", 1, math::KeyShape::Tcb},
    {"noiseAmount", 0, math::KeyShape::Tcb},       {"colorFade", 0, math::KeyShape::Tcb},
    {"distortFreq", 1, math::KeyShape::Tcb},       {"distortAmount", 0, math::KeyShape::Tcb},
    {"backgroundRed", 127, math::KeyShape::Step},  {"backgroundGreen", 127, math::KeyShape::Step},
    {"backgroundBlue", 127, math::KeyShape::Step}, {"backgroundAlpha", 255, math::KeyShape::Step},
    {"sceneTimeOffset", 0, math::KeyShape::Step},  {"sceneTimeHold", 0, math::KeyShape::Step},
    {"sceneTimeScale", 1, math::KeyShape::Step},
};

// How many objects ahead the checks after a load fetch.
constexpr size_t prefetchDistance = 8;

std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// Made before main: the live-object counts that a program logs at its start
// and at its exit then both include the player and what it keeps between
// runs (its system and channels), and a balanced run logs equal counts.
[[maybe_unused]] DemoPlayer& processPlayer = DemoPlayer::instance();

} // namespace

const char* DemoPlayer::channelName(int channel) {
    return channel >= 0 && channel < ChannelCount ? channelTable[channel].name : "";
}

math::EnvelopeKey DemoPlayer::defaultKey(int channel) {
    math::EnvelopeKey key;
    key.time = 0;
    key.value = channelTable[channel].value;
    key.shape = channelTable[channel].shape;
    return key;
}

DemoPlayer& DemoPlayer::instance() {
    static DemoPlayer player;
    return player;
}

DemoPlayer::DemoPlayer(DemoConfig* config)
    : config_(config ? config : &DemoConfig::instance()), system_(new svg::System) {
    samples.reserve(32);
    triggers.reserve(32);
    for (auto& lane : lanes)
        lane.reserve(32);
    for (auto& channel : channels_)
        channel = math::Envelope::create();
    resetChannels();
}

DemoPlayer::~DemoPlayer() { reset(); }

bool DemoPlayer::initiate(rend::Device* device, audio::OutputMode mode) {
    core::Log& log = core::Log::instance();
    log.write("DEMO: initiate");
    device_ = device;
    core::Ref<vg::Context> context(new vg::Context);
    context_ = device && context->initiate(device) ? context : nullptr;
    const bool systemReset = system_->reset();
    if (!context_ || !systemReset || !makeRenderTargets() || !registerImages()) {
        log.write("DEMO: initiate");
        return false;
    }
    samples.reserve(32);
    triggers.reserve(32);
    for (auto& lane : lanes)
        lane.reserve(32);
    if (!makeEffects()) return false;
    resetChannels();
    return audioStarted_ || startAudio(mode);
}

void DemoPlayer::terminate() {
    core::Log::instance().write("DEMO: terminate");
    music_.stopTriggers(triggers);
    music_.freeSong();
    music_.freeSamples(samples);
    samples.clear();
    triggers.clear();
    music_.stopAudio();
    audioStarted_ = false;
    for (auto& lane : lanes)
        lane.clear();
    resetChannels();
    if (blurEffect_) blurEffect_->terminate();
    if (blitEffect_) blitEffect_->terminate();
    for (auto& effect : effects)
        effect->terminate();
    blurEffect_.reset();
    blitEffect_.reset();
    effects.clear();
    output_.reset();
    backbuffer_.reset();
    resolvebuffer_.reset();
    // The scene holds images over the render targets and paths cached by the
    // context: both go before the context and the device.
    system_->reset();
    if (context_) context_->terminate();
    context_.reset();
    device_.reset();
}

bool DemoPlayer::makeRenderTargets() {
    if (!targets::makeRenderTargets(msaaSamples, dataRoot, frameWidth_, frameHeight_)) return false;
    rend::FramebufferManager* framebuffers = rend::FramebufferManager::instance();
    backbuffer_ = framebuffers ? framebuffers->find("vg_backbuffer") : nullptr;
    resolvebuffer_ = framebuffers ? framebuffers->find("vg_resolvebuffer") : nullptr;
    if (context_) context_->setTargetSize(frameWidth_, frameHeight_);
    return true;
}

bool DemoPlayer::setFrameSize(int width, int height) {
    if (width == frameWidth_ && height == frameHeight_) return true;
    frameWidth_ = width;
    frameHeight_ = height;
    if (!device_ || !context_) return true;
    if (!makeRenderTargets()) return false;
    // The effects' steps and sizes follow their targets.
    if (blurEffect_) blurEffect_->fitTarget();
    for (auto& effect : effects)
        effect->fitTarget();
    return true;
}

bool DemoPlayer::reloadDataTextures() {
    if (!device_) return false;
    const bool ok = targets::reloadDataTextures(dataRoot);
    if (blitEffect_) blitEffect_->takeTextures();
    return ok;
}

bool DemoPlayer::registerImages() { return targets::registerImages(*system_); }

bool DemoPlayer::makeEffects() {
    if (!device_) return false;
    blurEffect_ = new BlurEffect;
    blurEffect_->minPasses = 1;
    blurEffect_->maxPasses = 16;
    blurEffect_->passes = 1;
    blurEffect_->threshold = 0.5f;
    blurEffect_->gain = 2.0f;
    blitEffect_ = new BlitEffect;
    rend::FramebufferManager* framebuffers = rend::FramebufferManager::instance();
    rend::Framebuffer* temp = framebuffers ? framebuffers->find("fx_temp") : nullptr;
    rend::Framebuffer* dest = framebuffers ? framebuffers->find("fx_dest") : nullptr;
    rend::Framebuffer* blit = framebuffers ? framebuffers->find("fx_blitbuffer") : nullptr;
    if (output_) blit = output_.get();
    return blurEffect_->initiate(*device_, temp, dest) && blitEffect_->initiate(*device_, nullptr, blit);
}

void DemoPlayer::setOutput(rend::Framebuffer* framebuffer) {
    output_ = framebuffer;
    if (blitEffect_) blitEffect_->target = framebuffer;
}

DemoPlayer::EffectSelection DemoPlayer::selectedEffect() const {
    const double select = std::floor(channels_[EffectSelect]->evaluate(music_.time));
    if (select == double(EffectSelection::Blur)) return EffectSelection::Blur;
    const double custom = select - double(EffectSelection::FirstCustom);
    if (custom >= 0 && custom < double(effects.size())) return EffectSelection(int(select));
    return EffectSelection::None;
}

void DemoPlayer::describeSelectedEffect(std::string& out) const {
    const EffectSelection select = selectedEffect();
    const int custom = int(select) - int(EffectSelection::FirstCustom);
    if (custom >= 0 && size_t(custom) < effects.size() && effects[size_t(custom)]) {
        out = "the custom shader effect \"";
        out += effects[size_t(custom)]->name;
        out += '"';
    } else if (select == EffectSelection::Blur) {
        out = "the blur effect";
    } else {
        out = "no post effect (the scenes and the composition)";
    }
}

void DemoPlayer::updateScenes(double sceneTime) {
    for (int lane = 0; lane < laneCount; ++lane)
        if (const LaneEntry* entry = activeEntry(lane, music_.time); entry && entry->renderer)
            updateScene(*entry->renderer, sceneTime);
}

void DemoPlayer::updateScene(svg::Renderer& renderer, double sceneTime) {
    renderer.update(sceneTime);
    for (svg::ParticleSystem* particles : renderer.particleSystems())
        particles->step();
}

void DemoPlayer::drawScenes() {
    for (int lane = 0; lane < laneCount; ++lane)
        if (const LaneEntry* entry = activeEntry(lane, music_.time); entry && entry->renderer)
            entry->renderer->draw(*context_);
}

void DemoPlayer::render() {
    if (!device_ || !context_ || !backbuffer_) return;
    // A scene that draws "fx_dest" shows the last glow at its full size.
    if (blurEffect_ && blurEffect_->enlargePending() && effectImageInUse()) blurEffect_->enlarge(*device_);
    device_->setFramebuffer(backbuffer_.get());
    const double time = music_.time;
    const float r = float(channels_[BackgroundRed]->evaluate(time) / 255.0);
    const float g = float(channels_[BackgroundGreen]->evaluate(time) / 255.0);
    const float b = float(channels_[BackgroundBlue]->evaluate(time) / 255.0);
    const float a = float(channels_[BackgroundAlpha]->evaluate(time) / 255.0);
    context_->backgroundColor = {r, g, b, a};
    context_->clearColor = {r * a, g * a, b * a, a};
    const double scene = sceneTime();
    context_->beginFrame();
    // Each lane's scene is updated right before it draws, so that later
    // lanes draw over earlier ones with everything current.
    for (int lane = 0; lane < laneCount; ++lane) {
        const LaneEntry* entry = activeEntry(lane, time);
        if (!entry || !entry->renderer) continue;
        if (!holdScenes) updateScene(*entry->renderer, scene);
        entry->renderer->draw(*context_);
    }
    context_->endFrame();
    resolvePending_ = backbuffer_->multisampled() && resolvebuffer_;
    // A scene that draws the image "vg_color" reads it in the next frame.
    if (!resolveOnDemand || sceneImageInUse()) resolveScene();
}

void DemoPlayer::resolveScene() {
    if (!resolvePending_ || !device_ || !backbuffer_ || !resolvebuffer_) return;
    device_->blitFramebuffer(*resolvebuffer_, *backbuffer_);
    resolvePending_ = false;
}

bool DemoPlayer::sceneImageInUse() const {
    // The system's table holds one reference; any other is a scene's.
    const vg::Image* image = system_->findImage("vg_color");
    return image && image->refCount() > 1;
}

void DemoPlayer::enlargeGlow() {
    if (device_ && blurEffect_) blurEffect_->enlarge(*device_);
}

bool DemoPlayer::effectImageInUse() const {
    const vg::Image* image = system_->findImage("fx_dest");
    if (image && image->refCount() > 1) return true;
    const rend::Texture* dest = blurEffect_ ? blurEffect_->destTexture.get() : nullptr;
    if (!dest) return false;
    for (const auto& effect : effects)
        if (effect)
            for (const auto& texture : effect->textures)
                if (texture.get() == dest) return true;
    return false;
}

void DemoPlayer::postProcess() {
    if (!device_ || !blitEffect_) return;
    const double time = music_.time;
    const EffectSelection select = selectedEffect();
    BlitEffect& blit = *blitEffect_;
    blit.exposure = float(channels_[Exposure]->evaluate(time));
    blit.gamma = float(channels_[Gamma]->evaluate(time));
    blit.fxAmount = float(channels_[FxAmount]->evaluate(time));
    blit.sourceAmount = float(channels_[SourceAmount]->evaluate(time));
    blit.noiseAmount = float(channels_[NoiseAmount]->evaluate(time));
    blit.colorFade = float(channels_[ColorFade]->evaluate(time));
    blit.distortFreq = float(channels_[DistortFreq]->evaluate(time));
    blit.distortAmount = float(channels_[DistortAmount]->evaluate(time));
    blit.distortTime = float(time * 0.1);
    const bool blurRuns = select == EffectSelection::Blur && blurEffect_;
    const bool customRuns = select >= EffectSelection::FirstCustom;
    // A custom effect reads "vg_color"; the blur (with glowOnDemand) and the
    // composition can read the multisample target instead of a resolve.
    rend::Texture2DMultisample* samples = resolvePending_ && !customRuns ? multisampleColor() : nullptr;
    const bool blurTakes = blurEffect_ && blurEffect_->takeSceneSamples(blurRuns && glowOnDemand ? samples : nullptr);
    const bool blitTakes = blit.takeSceneSamples(samples);
    const bool blitReadsScene = (blit.features() & BlitEffect::Source) != 0;
    if (resolvePending_ && (customRuns || (blurRuns && !blurTakes) || (blitReadsScene && !blitTakes))) {
        if (blurEffect_) blurEffect_->takeSceneSamples(nullptr);
        blit.takeSceneSamples(nullptr);
        resolveScene();
    }
    if (blurEffect_) blurEffect_->enlargeOnDemand = glowOnDemand && !effectImageInUse();
    if (blurRuns) {
        blurEffect_->setPasses(channels_[BlurPasses]->evaluate(time));
        blurEffect_->threshold = float(channels_[BlurThreshold]->evaluate(time));
        blurEffect_->gain = float(channels_[BlurGain]->evaluate(time));
        blurEffect_->apply(*device_);
    } else if (customRuns) {
        // The glow in "fx_dest" first, for an effect that reads it or
        // draws over part of it.
        enlargeGlow();
        effects[size_t(int(select) - int(EffectSelection::FirstCustom))]->apply(*device_);
    }
    blit.takeEffectImage(blurEffect_ && blurEffect_->enlargePending() ? blurEffect_->effectImage() : nullptr);
    blit.apply(*device_);
}

rend::Texture2DMultisample* DemoPlayer::multisampleColor() const {
    if (!backbuffer_) return nullptr;
    return dynamic_cast<rend::Texture2DMultisample*>(
        backbuffer_->attachment(rend::AttachmentPoint::Color0).texture.get());
}

bool DemoPlayer::startAudio(audio::OutputMode mode) {
    audioStarted_ = music_.startAudio(mode);
    return audioStarted_;
}

void DemoPlayer::resetChannels() {
    for (int i = 0; i < ChannelCount; ++i) {
        channels_[size_t(i)]->clear();
        channels_[size_t(i)]->setPreBehavior(math::EnvelopeBehavior::Constant);
        channels_[size_t(i)]->setPostBehavior(math::EnvelopeBehavior::Constant);
        channels_[size_t(i)]->addKey(defaultKey(i));
    }
}

void DemoPlayer::reset() {
    music_.freeSong();
    if (!system_->reset()) core::Log::instance().write("SVG: system reset failed.");
    if (context_) context_->resetCaches();
    music_.stopTriggers(triggers);
    triggers.clear();
    music_.freeSamples(samples);
    samples.clear();
    for (auto& lane : lanes)
        lane.clear();
    resetChannels();
}

void DemoPlayer::clearEffects() { effects.clear(); }

bool DemoPlayer::load(const std::string& path) {
    const uint64_t linesBefore = core::Log::instance().lineCount();
    const uint64_t mismatchesBefore = io::lastHeaderMismatch().count;
    loadFailure_.clear();
    inflationLimitHit_ = false;
    try {
        if (loadFile(path)) return true;
    } catch (...) {
        noteLoadFailure(linesBefore, mismatchesBefore);
        throw;
    }
    noteLoadFailure(linesBefore, mismatchesBefore);
    return false;
}

void DemoPlayer::noteLoadFailure(uint64_t linesBefore, uint64_t mismatchesBefore) {
    const core::Log& log = core::Log::instance();
    if (inflationLimitHit_) {
        // Reads that ran into the cut may have logged after the limit's line.
        loadFailure_ = "GZ: the file inflates past " + std::to_string(fileLimit) + " bytes; reading stopped";
        return;
    }
    // A line that a good load writes too (a scene registered before the
    // stream ended) says nothing of the failure: no reason then, and the
    // caller says the file ended early.
    std::string last = log.lineCount() > linesBefore ? log.lastLine() : std::string();
    for (const char* progress : {"SVG registered ", "DEMO: Loaded demo", "Envelope::expandArena"})
        if (last.rfind(progress, 0) == 0) last.clear();
    // The header lines end in what was found; what was wanted goes with it.
    loadFailure_ = io::withHeaderMismatch(last, mismatchesBefore);
}

bool DemoPlayer::loadFile(const std::string& path) {
    reset();
    core::Factory::instance().clearLinker();
    // Both streams hand their buffered bytes to field reads directly. The
    // inflated data comes in pieces of this size (the buffer's own is 512
    // bytes); the buffer outlives the stream.
    std::vector<char> inflateBuffer;
    std::unique_ptr<std::istream> in;
    io::GZFileBuf* inflating = nullptr;
    if (extensionOf(path) == "tyz") {
        auto gz = std::make_unique<io::GZInputStream>(path);
        inflating = gz->rdbuf();
        inflating->setReadLimit(fileLimit);
        inflateBuffer.resize(size_t(1) << 16);
        inflating->pubsetbuf(inflateBuffer.data(), std::streamsize(inflateBuffer.size()));
        in = std::move(gz);
    } else {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (!error && size > fileLimit) {
            core::Log::instance().print("DEMO: the file is %ju bytes, more than the %ju a demo may hold", size,
                                        uintmax_t(fileLimit));
            return false;
        }
        in = std::make_unique<io::FileInputStream>(path);
    }
    if (in->fail() || in->bad()) return false;
    // A read cut at the inflation limit fails there, by a false or by an
    // exception; either way the limit is the reason.
    bool read = false;
    try {
        read = loadFrom(*in, path);
    } catch (...) {
        if (inflating) inflationLimitHit_ = inflating->readLimitHit();
        throw;
    }
    if (!read) {
        if (inflating) inflationLimitHit_ = inflating->readLimitHit();
        return false;
    }
    if (inflating) {
        // A file cut at the limit may still end in a readable demo: it is not
        // the file that was written.
        inflationLimitHit_ = inflating->readLimitHit();
        if (inflationLimitHit_) {
            reset();
            return false;
        }
        // The gzip trailer (check value and length) follows the last object:
        // reading on to the end, a few bytes in a whole file, verifies it.
        // The buffer logs the damage it finds.
        in->clear();
        in->ignore(std::numeric_limits<std::streamsize>::max());
        inflationLimitHit_ = inflating->readLimitHit();
        if (!inflating->streamError().empty() || inflationLimitHit_) {
            reset();
            return false;
        }
    }
    return true;
}

bool DemoPlayer::loadFrom(std::istream& in, const std::string& name) {
    reset();
    auto& factory = core::Factory::instance();
    factory.clearLinker();
    bool result = false;
    try {
        result = readFromStream(in);
    } catch (...) {
        // Slots queued by a half-read object must not be filled.
        factory.clearLinker();
        throw;
    }

    std::vector<core::Ref<core::Object>> objectsRead;
    factory.link(&objectsRead);
    if (!checkLoadedScene(objectsRead)) result = false;
    objectsRead.clear();

    system_->renderers().forEach([](const std::string&, const core::Ref<svg::Renderer>& renderer) {
        if (renderer) renderer->prepare();
    });
    if (context_)
        system_->renderers().forEach([this](const std::string&, const core::Ref<svg::Renderer>& renderer) {
            if (renderer)
                for (svg::Drawable* drawable : renderer->drawList())
                    drawable->prepare(*context_);
        });
    if (result) core::Log::instance().print("DEMO: Loaded demo \"%s\"", name.c_str());
    return result;
}

bool DemoPlayer::tryLoad(const std::string& path) {
    const uint64_t linesBefore = core::Log::instance().lineCount();
    const uint64_t mismatchesBefore = io::lastHeaderMismatch().count;
    try {
        if (load(path)) return true;
    } catch (const std::exception& e) {
        core::Log::instance().write(e.what());
        noteLoadFailure(linesBefore, mismatchesBefore);
    } catch (...) {
        core::Log::instance().write("Caught exception while loading demo.");
        noteLoadFailure(linesBefore, mismatchesBefore);
    }
    reset();
    return false;
}

// Image source chains that a damaged file links into a loop would keep their
// images alive after the player lets go of them: the link that closes each
// loop is dropped. `images` are the images read, in their order.
void DemoPlayer::cutImageSourceLoops(const std::vector<vg::Image*>& images) {
    enum class Mark { Walking, Done };
    std::unordered_map<const vg::Image*, Mark> marks;
    std::vector<vg::Image*> walk;
    for (vg::Image* image : images) {
        walk.clear();
        while (image && !marks.count(image)) {
            marks[image] = Mark::Walking;
            walk.push_back(image);
            image = image->sourceImage().get();
        }
        if (image && marks[image] == Mark::Walking) {
            walk.back()->setSourceImage(nullptr);
            core::Log::instance().write("DEMO: an image source chain loops; the link closing it is dropped");
        }
        for (vg::Image* walked : walk)
            marks[walked] = Mark::Done;
    }
}

// A damaged file can link nodes into loops, share a node between parents or
// nest it too deep. Every renderer's tree is checked; nodes read but not part
// of a valid tree lose their links, so that no update loops forever and no
// reference cycle outlives the load.
//
// A large load reads tens of thousands of objects spread over the heap, so
// the objects are gone through once: the nodes, the source holders among
// them and the images are noted, and every other reference is dropped on the
// way (an object nobody owns is freed there; nodes and images stay held
// until the checks are done).
bool DemoPlayer::checkLoadedScene(std::vector<core::Ref<core::Object>>& objectsRead) {
    std::vector<svg::Node*> nodes, holders;
    std::vector<vg::Image*> images;
    for (size_t i = 0; i < objectsRead.size(); ++i) {
        // The objects lie wherever the heap put them: the ones a few places
        // ahead are fetched while this one is looked at.
        if (i + prefetchDistance < objectsRead.size()) __builtin_prefetch(objectsRead[i + prefetchDistance].get(), 1);
        core::Ref<core::Object>& object = objectsRead[i];
        if (auto* node = core::fastCast<svg::Node>(object.get())) {
            nodes.push_back(node);
            if (core::fastCast<svg::SourceHolder>(node)) holders.push_back(node);
        } else if (auto* image = core::fastCast<vg::Image>(object.get())) {
            images.push_back(image);
        } else {
            object.reset();
        }
    }
    // The tree checks below follow links from node to node, one wait for
    // memory after another: the fields they read are asked for at once.
    for (svg::Node* node : nodes)
        node->prefetchLinks();
    core::PointerSet inTrees;
    inTrees.reserve(nodes.size());
    bool ok = true;
    system_->renderers().forEach([&](const std::string&, const core::Ref<svg::Renderer>& renderer) {
        if (ok && renderer && !renderer->checkTree(inTrees)) ok = false;
    });
    if (ok && !svg::checkSourceHolderCycles(holders)) ok = false;
    for (svg::Node* node : nodes)
        if (!ok || !inTrees.contains(node)) node->releaseLinks();
    cutImageSourceLoops(images);
    for (size_t i = 0; i < objectsRead.size(); ++i) {
        if (i + prefetchDistance < objectsRead.size()) __builtin_prefetch(objectsRead[i + prefetchDistance].get(), 1);
        objectsRead[i].reset();
    }
    if (!ok) {
        core::Log::instance().write("DEMO: the scene of the demo file is not a tree");
        system_->reset();
        for (auto& lane : lanes)
            lane.clear();
    }
    return ok;
}

namespace {

// Records of the player's blocks as they stand in the file.
struct LaneRecord {
    std::string scene; // the renderer's name
    float start = 0, end = 0;
};
struct TriggerRecord {
    uint64_t sample = 0; // index into the sample table
    float volume = 1, pan = 0;
    int32_t row = 0;
};
struct SampleRecord {
    std::string name;
    std::vector<uint8_t> data;
};

template <class Ar, class R>
requires std::is_same_v<std::remove_const_t<R>, LaneRecord>
bool fields(Ar& ar, R& r) { return ar(r.scene, r.start, r.end); }
template <class Ar, class R>
requires std::is_same_v<std::remove_const_t<R>, TriggerRecord>
bool fields(Ar& ar, R& r) { return ar(r.sample, r.volume, r.pan, r.row); }
template <class Ar, class R>
requires std::is_same_v<std::remove_const_t<R>, SampleRecord>
bool fields(Ar& ar, R& r) { return ar(r.name, r.data); }

} // namespace

// The demo file: the system block, the configuration block, the lanes, the
// sample triggers, the custom effects, the nineteen channel envelopes, the
// song and the sample table.
template <class Self, class Ar> bool DemoPlayer::describe(Self& self, Ar& ar) {
    if (!ar.embedded(*self.system_) || !ar.embedded(*self.config_)) return false;
    // Reading the system emptied its image table.
    if constexpr (Ar::reading)
        if (!self.registerImages()) return false;
    if (!describeLanes(self, ar) || !describeTriggers(self, ar) || !describeEffects(self, ar)) return false;
    for (auto& channel : self.channels_)
        if (!ar.embedded(*channel)) return false;
    if (!ar.header(songHeader) || !ar(self.music_.songData)) return false;
    return describeSamples(self, ar);
}

// "DPFG" v1.3 (1.2 reads alike), the lane count (always 8), then each lane:
// "LANE" v1.1 and its entries, the scene by name.
template <class Self, class Ar> bool DemoPlayer::describeLanes(Self& self, Ar& ar) {
    io::ChunkHeader found = playerHeader;
    uint64_t count = laneCount;
    if (!ar.code(playerHeader, found) || !ar(count)) return false;
    if ((found.version != 0x0102 && found.version != 0x0103) || count != laneCount) return false;
    for (auto& lane : self.lanes) {
        if (!ar.header(laneHeader)) return false;
        if constexpr (Ar::reading) lane.clear();
        auto toRecord = [](const LaneEntry& entry, LaneRecord& r) {
            if (!entry.renderer) return false;
            r = {entry.renderer->name(), entry.start, entry.end};
            return true;
        };
        auto fromRecord = [&](LaneRecord&& r) {
            if constexpr (Ar::reading) {
                LaneEntry entry{self.system_->findRenderer(r.scene), r.start, r.end};
                if (!entry.renderer) return false;
                lane.push_back(std::move(entry));
            }
            return true;
        };
        if (!ar.template sequence<LaneRecord>(lane, toRecord, fromRecord)) return false;
    }
    return true;
}

// "TRIG" v1.1: each trigger names its sample by index into the table that
// follows at the end of the file; reading resolves the indices there.
template <class Self, class Ar> bool DemoPlayer::describeTriggers(Self& self, Ar& ar) {
    if (!ar.header(triggerHeader)) return false;
    if constexpr (Ar::reading) {
        self.triggers.clear();
        self.triggerSamples_.clear();
    }
    auto toRecord = [&](const SampleTrigger& trigger, TriggerRecord& r) {
        const auto found = std::find(self.samples.begin(), self.samples.end(), trigger.sample);
        if (found == self.samples.end()) return false; // a trigger must play a sample of the table
        r = {uint64_t(found - self.samples.begin()), trigger.volume, trigger.pan, trigger.row};
        return true;
    };
    auto fromRecord = [&](TriggerRecord&& r) {
        if constexpr (Ar::reading) {
            SampleTrigger trigger;
            trigger.volume = r.volume;
            trigger.pan = r.pan;
            trigger.row = r.row;
            self.triggers.push_back(std::move(trigger));
            self.triggerSamples_.push_back(r.sample);
        }
        return true;
    };
    return ar.template sequence<TriggerRecord>(self.triggers, toRecord, fromRecord);
}

// "POST" v1.1: at most 16 custom effects, each its own block. Reading adds
// to the effects already there (the list survives reset).
template <class Self, class Ar> bool DemoPlayer::describeEffects(Self& self, Ar& ar) {
    uint64_t count = self.effects.size();
    if (!ar.header(effectsHeader) || !ar(count) || count > maxEffects) return false;
    if constexpr (Ar::reading) {
        for (uint64_t i = 0; i < count; ++i) {
            core::Ref<CustomShaderEffect> effect(new CustomShaderEffect);
            if (!ar.embedded(*effect)) return false;
            if (self.device_ && !effect->setUp(*self.device_, self.system_.get())) return false;
            if (self.effects.size() < maxEffects) self.effects.push_back(std::move(effect));
        }
    } else {
        for (const auto& effect : self.effects)
            if (!ar.embedded(*effect)) return false;
    }
    return true;
}

// "SMPS" v1.1: the sample table, each a name and the whole audio file.
template <class Self, class Ar> bool DemoPlayer::describeSamples(Self& self, Ar& ar) {
    if (!ar.header(samplesHeader)) return false;
    if constexpr (Ar::reading) self.samples.clear();
    auto toRecord = [](const core::Ref<DemoSample>& sample, SampleRecord& r) {
        r = {sample->name, sample->data};
        return true;
    };
    auto fromRecord = [&](SampleRecord&& r) {
        if constexpr (Ar::reading) {
            core::Ref<DemoSample> sample(new DemoSample);
            sample->name = std::move(r.name);
            sample->data = std::move(r.data);
            self.samples.push_back(std::move(sample));
        }
        return true;
    };
    if (!ar.template sequence<SampleRecord>(self.samples, toRecord, fromRecord)) return false;
    if constexpr (Ar::reading) {
        for (size_t i = 0; i < self.triggers.size(); ++i) {
            if (self.triggerSamples_[i] >= self.samples.size()) return false;
            self.triggers[i].sample = self.samples[self.triggerSamples_[i]];
        }
    }
    return true;
}

bool DemoPlayer::readFromStream(std::istream& in) {
    // The shakes of a demo read again draw as they did the first time.
    svg::ShakeStaggerController::restartSeeds();
    core::ObjectReader ar(in);
    if (!describe(*this, ar)) return false;
    if (audioStarted_ && music_.openSong(config_->song)) music_.loadSamples(samples);
    return !in.fail();
}

bool DemoPlayer::writeToStream(std::ostream& out) const {
    core::Factory::instance().beginWrite();
    core::ObjectWriter ar(out);
    return describe(*this, ar) && !out.fail();
}

bool DemoPlayer::save(const std::string& path) const {
    if (extensionOf(path) == "tyz") {
        io::GZOutputStream out(path);
        return writeToStream(out) && out.close();
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const bool ok = writeToStream(out);
    out.close();
    return ok && !out.fail();
}

double DemoPlayer::sceneTime() const {
    const double time = music_.time;
    const double u = channels_[SceneTimeOffset]->evaluate(time);
    const double w = channels_[SceneTimeHold]->evaluate(time);
    const double v = channels_[SceneTimeScale]->evaluate(time);
    return u + v * std::max(time - u - w, 0.0);
}

const LaneEntry* DemoPlayer::activeEntry(int lane, double time) const {
    if (lane < 0 || lane >= laneCount) return nullptr;
    for (const LaneEntry& entry : lanes[size_t(lane)])
        if (entry.start <= time && time < entry.end) return &entry;
    return nullptr;
}

} // namespace tyx::demo
