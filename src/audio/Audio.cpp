#include "audio/Audio.h"

#include <SDL.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"

namespace tyx::audio {
namespace {

using Clock = std::chrono::steady_clock;
using Released = std::vector<std::shared_ptr<const Pcm>>;

enum class Output { None, Device, Silent, Offline };

// Raises the calling thread (SDL's audio thread) above the program's busy
// threads, so that a loaded machine does not make it late for its buffers:
// a real-time policy where the system grants one, else the highest
// niceness granted. Its work per buffer is short, so it cannot starve the
// rest.
void raiseThreadPriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR) + 1;
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0) return;
    const auto thread = id_t(syscall(SYS_gettid));
    for (int nice = -20; nice < 0; nice += 5)
        if (setpriority(PRIO_PROCESS, thread, nice) == 0) return;
}

} // namespace

struct Audio::Impl {
    // Guards `mixer` and the callback bookkeeping; taken by SDL's audio
    // thread for each buffer it mixes.
    std::mutex mutex;
    std::optional<Mixer> mixer;
    Output output = Output::None;
    SDL_AudioDeviceID device = 0;
    bool started = false;

    // Device output: when the last buffer was asked for, what had been mixed
    // before it, and its size.
    Clock::time_point callbackTime;
    uint64_t callbackStart = 0;
    uint64_t callbackFrames = 0;
    uint64_t latency = 0; // frames between asking and hearing
    bool called = false;
    std::atomic<bool> raised{false}; // the audio thread's priority was raised

    // SDL's stand-ins for a device (the dummy and disk drivers) sleep whole
    // milliseconds per buffer and so ask for buffers faster than they would
    // be played: their requests are held back to real time. Set before the
    // device starts; the rest belongs to the audio thread.
    bool paced = false;
    int pacedRate = 0;
    Clock::time_point pacedStart;
    uint64_t pacedFrames = 0;

    // Silent output: the real-time clock that stands in for a device.
    Clock::time_point silentStart;
    std::vector<float> scratch;

    static void callback(void* user, Uint8* stream, int length) {
        auto* self = static_cast<Impl*>(user);
        const auto frames = size_t(length) / bytesPerFrame;
        if (!self->raised.exchange(true)) raiseThreadPriority();
        if (self->paced) self->holdToRealTime(frames);
        std::lock_guard lock(self->mutex);
        self->callbackTime = Clock::now();
        self->callbackStart = self->mixer->mixedFrames();
        self->callbackFrames = frames;
        self->called = true;
        self->mixer->mix(reinterpret_cast<float*>(stream), frames);
    }

    // Waits until the buffers asked for so far are due in real time, then
    // counts `frames` more. A request late by more than a tenth of a second
    // (the thread was held up) moves the schedule on rather than hurrying
    // to catch up.
    void holdToRealTime(size_t frames) {
        const Clock::time_point now = Clock::now();
        const auto asked =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(pacedFrames) / pacedRate));
        if (pacedFrames == 0 || now - (pacedStart + asked) > std::chrono::milliseconds(100)) pacedStart = now - asked;
        std::this_thread::sleep_until(pacedStart + asked);
        pacedFrames += frames;
    }

    // Mixes and discards what a device would have played by now.
    void pumpSilent() {
        if (output != Output::Silent || !started) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - silentStart).count();
        const auto due = uint64_t(seconds * mixer->frequency());
        constexpr uint64_t chunk = 4096;
        scratch.resize(chunk * 2);
        while (mixer->mixedFrames() < due)
            mixer->mix(scratch.data(), size_t(std::min(chunk, due - mixer->mixedFrames())));
    }

    // Frames heard so far.
    uint64_t heardFrames() {
        if (output != Output::Device || !called) return mixer->mixedFrames();
        const double elapsed = std::chrono::duration<double>(Clock::now() - callbackTime).count();
        return heardAt(callbackStart, callbackFrames, latency, elapsed, mixer->frequency());
    }

    bool openDevice(const OutputSettings& settings) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = settings.frequency;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = Uint16(settings.bufferFrames);
        want.callback = &Impl::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        const char* driver = SDL_GetCurrentAudioDriver();
        paced = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
        pacedRate = settings.frequency;
        pacedFrames = 0;
        raised = false;
        // No changes allowed: SDL converts to whatever the device takes.
        // SDL's audio thread inherits the caller's processors: it is made
        // free of any pinning of the caller, so that it never shares the
        // render thread's core by force.
        cpu_set_t callerSet;
        const bool pinned = pthread_getaffinity_np(pthread_self(), sizeof callerSet, &callerSet) == 0;
        if (pinned) {
            cpu_set_t everyCore;
            CPU_ZERO(&everyCore);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                CPU_SET(cpu, &everyCore);
            pthread_setaffinity_np(pthread_self(), sizeof everyCore, &everyCore);
        }
        device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (pinned) pthread_setaffinity_np(pthread_self(), sizeof callerSet, &callerSet);
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL asks for the next buffer as the device starts playing the one
        // before: one device buffer lies between what is mixed and heard.
        latency = have.samples > 0 ? have.samples : Uint16(settings.bufferFrames);
        core::Log::instance().print("AUDIO: output latency %.1f ms (a device buffer of %u frames at %d Hz)",
                                    1000.0 * double(latency) / settings.frequency, unsigned(latency),
                                    settings.frequency);
        return true;
    }

    void closeDevice() {
        if (device == 0) return;
        SDL_CloseAudioDevice(device); // waits for a running callback
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

Audio::Audio() : impl_(std::make_unique<Impl>()) {}

Audio::~Audio() { shutdown(); }

bool Audio::init(const OutputSettings& settings) {
    Impl& s = *impl_;
    if (s.output != Output::None) return false;
    if (settings.frequency < 8000 || settings.frequency > 192000) return false;
    if (settings.bufferFrames < 16 || settings.bufferFrames > 16384) return false;
    s.mixer.emplace(settings.frequency);
    s.started = false;
    s.called = false;
    s.latency = 0;
    if (settings.mode == OutputMode::Offline) {
        s.output = Output::Offline;
        return true;
    }
    if (s.openDevice(settings)) {
        s.output = Output::Device;
        return true;
    }
    core::Log::instance().print("AUDIO: no sound device (%s), playing silently", SDL_GetError());
    s.output = Output::Silent;
    return true;
}

bool Audio::start() {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    if (s.started) return true;
    s.started = true;
    if (s.output == Output::Device) SDL_PauseAudioDevice(s.device, 0);
    if (s.output == Output::Silent) {
        // Resume the clock where it stopped: the mixed frames are the past.
        const double seconds = double(s.mixer->mixedFrames()) / s.mixer->frequency();
        s.silentStart =
            Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    return true;
}

void Audio::shutdown() {
    Impl& s = *impl_;
    if (s.output == Output::None) return;
    s.closeDevice();
    Released released;
    s.mixer->clear(released);
    s.mixer.reset();
    s.output = Output::None;
    s.started = false;
    s.called = false;
}

uint64_t Audio::latencyFrames() const { return impl_->output == Output::Device ? impl_->latency : 0; }

uint64_t Audio::heardAt(uint64_t start, uint64_t frames, uint64_t latency, double elapsed, int frequency) {
    const auto played = uint64_t(std::max(0.0, elapsed) * frequency);
    const uint64_t total = start + std::min(played, frames);
    return total > latency ? total - latency : 0;
}

bool Audio::isInitialised() const { return impl_->output != Output::None; }

bool Audio::hasDevice() const { return impl_->output == Output::Device; }

int Audio::frequency() const { return impl_->mixer ? impl_->mixer->frequency() : 0; }

Handle Audio::createStream(std::span<const uint8_t> file) {
    Impl& s = *impl_;
    if (s.output == Output::None) return 0;
    auto pcm = std::make_shared<Pcm>();
    std::string error;
    // Decoding takes long: it runs outside the lock.
    if (!decodeAudio(file, s.mixer->frequency(), *pcm, error)) {
        core::Log::instance().print("AUDIO: unable to decode stream: %s", error.c_str());
        return 0;
    }
    std::lock_guard lock(s.mutex);
    return s.mixer->addStream(std::move(pcm));
}

bool Audio::freeStream(Handle stream) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    Released released; // freed after the lock is let go
    std::lock_guard lock(s.mutex);
    return s.mixer->removeStream(stream, released);
}

Handle Audio::loadSample(std::span<const uint8_t> file, uint32_t maxPlaybacks) {
    Impl& s = *impl_;
    if (s.output == Output::None) return 0;
    auto pcm = std::make_shared<Pcm>();
    std::string error;
    if (!decodeAudio(file, s.mixer->frequency(), *pcm, error)) {
        core::Log::instance().print("AUDIO: unable to decode sample: %s", error.c_str());
        return 0;
    }
    std::lock_guard lock(s.mutex);
    const Handle handle = s.mixer->addSample(std::move(pcm), maxPlaybacks);
    if (!handle)
        core::Log::instance().print("AUDIO: samples would take more than %llu bytes decoded; sample refused",
                                    static_cast<unsigned long long>(Mixer::maxTotalSampleBytes));
    return handle;
}

bool Audio::freeSample(Handle sample) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    Released released;
    std::lock_guard lock(s.mutex);
    return s.mixer->removeSample(sample, released);
}

Handle Audio::sampleChannel(Handle sample, bool onlyNew) {
    Impl& s = *impl_;
    if (s.output == Output::None) return 0;
    std::lock_guard lock(s.mutex);
    return s.mixer->sampleChannel(sample, onlyNew);
}

bool Audio::setCues(Handle stream, std::vector<Cue> cues) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
    return s.mixer->setCues(stream, std::move(cues));
}

size_t Audio::copyCues(Handle stream, std::span<Cue> out) {
    Impl& s = *impl_;
    if (s.output == Output::None) return 0;
    std::lock_guard lock(s.mutex);
    return s.mixer->copyCues(stream, out);
}

bool Audio::play(Handle channel, bool restart) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
    return s.mixer->play(channel, restart);
}

bool Audio::pause(Handle channel) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
    return s.mixer->pause(channel);
}

bool Audio::stop(Handle channel) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
    return s.mixer->stop(channel);
}

bool Audio::setAttribute(Handle channel, Attribute attribute, float value) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    std::lock_guard lock(s.mutex);
    return s.mixer->setAttribute(channel, attribute, value);
}

float Audio::rate(Handle channel) {
    Impl& s = *impl_;
    if (s.output == Output::None) return 1.0f;
    std::lock_guard lock(s.mutex);
    return s.mixer->rate(channel);
}

ChannelState Audio::isActive(Handle channel) {
    Impl& s = *impl_;
    if (s.output == Output::None) return ChannelState::Stopped;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
    return s.mixer->state(channel, s.heardFrames());
}

uint64_t Audio::position(Handle channel) {
    Impl& s = *impl_;
    if (s.output == Output::None) return 0;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
    return s.mixer->heardFrame(channel, s.heardFrames()) * bytesPerFrame;
}

bool Audio::setPosition(Handle channel, uint64_t bytes) {
    Impl& s = *impl_;
    if (s.output == Output::None) return false;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
    return s.mixer->setPosition(channel, bytes / bytesPerFrame);
}

uint64_t Audio::length(Handle channel) {
    Impl& s = *impl_;
    if (s.output == Output::None) return 0;
    std::lock_guard lock(s.mutex);
    return s.mixer->lengthFrames(channel) * bytesPerFrame;
}

double Audio::bytesToSeconds(Handle channel, uint64_t bytes) const {
    Impl& s = *impl_;
    if (s.output == Output::None) return 0.0;
    {
        std::lock_guard lock(s.mutex);
        if (s.mixer->lengthFrames(channel) == 0) return 0.0; // unknown: every sound has frames
    }
    return double(bytes / bytesPerFrame) / s.mixer->frequency();
}

void Audio::update() {
    Impl& s = *impl_;
    if (s.output == Output::None) return;
    std::lock_guard lock(s.mutex);
    s.pumpSilent();
}

size_t Audio::render(float* out, size_t frames) {
    Impl& s = *impl_;
    if (s.output != Output::Offline || !out) return 0;
    std::lock_guard lock(s.mutex);
    s.mixer->mix(out, frames);
    return frames;
}

} // namespace tyx::audio
