#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/Mixer.h"

namespace tyx::audio {

enum class OutputMode {
    // The default sound device through SDL. When no device can be opened the
    // output is silent but keeps real time, so that music positions advance
    // and songs end as they would with sound. SDL's audio thread is raised
    // above normal priority where the system allows, so that busy threads do
    // not make it late; SDL's stand-in drivers without hardware ("dummy",
    // "disk") are held to real time too.
    Device,
    // No device and no clock: time advances only through `Audio::render`,
    // deterministically (for writing a sound track to a file).
    Offline,
};

struct OutputSettings {
    OutputMode mode = OutputMode::Device;
    int frequency = 44100; // Hz, every sound is converted to it when loaded
    // Frames per device buffer. Small for low latency: 256 frames are 5.8 ms
    // at 44.1 kHz. The device may choose another size.
    int bufferFrames = 256;
};

// The sound output: music streams decoded from compressed files in memory,
// samples with a bounded number of simultaneous playbacks, and their
// channels, mixed to stereo.
//
// All calls come from one program thread; the device mixes on SDL's audio
// thread and the two meet under a lock. Handles are never 0; calls with an
// unknown handle fail (false, 0 or Stopped) and do nothing.
//
// Positions are in bytes of the decoded sound: stereo 32-bit float frames at
// the output frequency (bytesPerFrame bytes each), exact since every sound is
// decoded whole when it is made. The position reported is the one being
// heard: what is mixed into device buffers but not yet played is taken back.
class Audio {
public:
    static constexpr uint32_t bytesPerFrame = 2 * sizeof(float);

    Audio();
    ~Audio(); // shuts down
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Opens the output (paused until `start`). Fails when already
    // initialised or the settings are out of range; a missing device is not
    // a failure (see OutputMode::Device).
    bool init(const OutputSettings& settings = {});
    // Starts (or resumes) the output. Nothing is heard and no time passes
    // before it.
    bool start();
    // Frees every stream and sample and closes the output; `init` may be
    // called again afterwards.
    void shutdown();

    bool isInitialised() const;
    // Whether a sound device is playing what is mixed (false when silent or
    // offline).
    bool hasDevice() const;
    int frequency() const; // 0 before init

    // A stopped stream decoded from a whole compressed file (WAV, FLAC, Ogg
    // Vorbis, Ogg Opus, MP3, ...). 0 with a log line when the data cannot be
    // decoded or there is no output.
    Handle createStream(std::span<const uint8_t> file);
    bool freeStream(Handle stream);

    // A sample from a whole audio file; its channels can play at most
    // `maxPlaybacks` times at once. 0 with a log line on failure.
    Handle loadSample(std::span<const uint8_t> file, uint32_t maxPlaybacks);
    // Frees the sample and every channel it handed out.
    bool freeSample(Handle sample);
    // See Mixer::sampleChannel.
    Handle sampleChannel(Handle sample, bool onlyNew);

    // See Mixer::setCues and Mixer::copyCues: sample playbacks started by the
    // stream's own position, so they land on their frame whatever the
    // program's frame rate.
    bool setCues(Handle stream, std::vector<Cue> cues);
    size_t copyCues(Handle stream, std::span<Cue> out);

    // Channel operations, for streams and sample channels alike.
    bool play(Handle channel, bool restart);
    bool pause(Handle channel);
    bool stop(Handle channel);
    bool setAttribute(Handle channel, Attribute attribute, float value);
    // The channel's playback speed (Attribute::Rate); 1 for an unknown one.
    float rate(Handle channel);
    ChannelState isActive(Handle channel);
    uint64_t position(Handle channel);                           // bytes, as heard
    bool setPosition(Handle channel, uint64_t bytes);            // rounded down to a frame
    uint64_t length(Handle channel);                             // bytes
    double bytesToSeconds(Handle channel, uint64_t bytes) const; // 0 for an unknown channel

    // Frames between what the device output has asked for and what is heard
    // (0 for the other outputs): the device buffer SDL plays while it asks
    // for the next one. Stated in the log when the device opens.
    uint64_t latencyFrames() const;

    // The frames heard `elapsed` seconds after the device asked for `frames`
    // frames starting at mixed frame `start`, when `latency` frames lie
    // between asking and hearing: the buffer is taken to be consumed in real
    // time from its request, and a late next request holds the estimate at
    // its end rather than running ahead of the sound.
    static uint64_t heardAt(uint64_t start, uint64_t frames, uint64_t latency, double elapsed, int frequency);

    // Once per program frame. Advances the silent output's clock; the
    // device and offline outputs need nothing.
    void update();

    // Offline output only: mixes the next `frames` stereo frames into `out`
    // (2 * frames floats) and advances every playing channel by them.
    // Returns the frames written: 0 for any other output.
    size_t render(float* out, size_t frames);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tyx::audio
