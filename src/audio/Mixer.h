#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "audio/Codec.h"

namespace tyx::audio {

// A stream, sample or channel handle; 0 is never a valid handle.
using Handle = uint32_t;

// What `Audio::isActive` reports. The numbers are part of the contract:
// callers test for 0 (stopped) and 1 (playing) and treat the rest alike.
enum class ChannelState : uint32_t {
    Stopped = 0,
    Playing = 1,
    Stalled = 2, // never produced by this mixer: every sound is decoded up front
    Paused = 3,
};

// Channel attributes for `Audio::setAttribute`.
enum class Attribute : uint32_t {
    Volume = 2, // linear gain, clamped to [0, 1]; default 1
    Pan = 3,    // -1 = left only, 0 = centre (default), 1 = right only
    // Playback speed, clamped to [minRate, maxRate]; default 1. The sound is
    // resampled (linear interpolation), so its pitch follows; positions stay
    // frames of the sound itself.
    Rate = 4,
};

// A sample playback started by a stream's position: when mixing the stream
// crosses `frame` (a frame of the stream) going forward, a channel of
// `sample` starts from its beginning at exactly that frame of the output.
struct Cue {
    uint64_t frame = 0;
    Handle sample = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    Handle channel = 0;   // the channel it last started, 0 before
    uint32_t firings = 0; // how often it started
};

// The sound mixer: music streams and sample playbacks ("voices") mixed into
// stereo float frames. It keeps no clock of its own: time advances only by
// `mix`, so it can be driven by an audio device callback or pulled offline.
// Not thread-safe; `Audio` serialises access.
class Mixer {
public:
    explicit Mixer(int frequency) : frequency_(frequency) {}

    int frequency() const { return frequency_; }
    // Frames mixed so far, over all calls of `mix`.
    uint64_t mixedFrames() const { return mixedFrames_; }

    // A stopped stream over `pcm`, at its start.
    Handle addStream(std::shared_ptr<const Pcm> pcm);
    // Decoded samples held at once take at most this many bytes in all (about
    // 50 minutes of stereo at 44.1 kHz): each sample is bounded on its own,
    // this bounds how many a demo can bring.
    static constexpr uint64_t maxTotalSampleBytes = uint64_t(1) << 30;

    // A sample that hands out at most `maxPlaybacks` channels (at least 1); 0
    // when it would take the samples past maxTotalSampleBytes.
    Handle addSample(std::shared_ptr<const Pcm> pcm, uint32_t maxPlaybacks);
    uint64_t totalSampleBytes() const { return sampleBytes_; }
    // A playback channel of a sample. While fewer than the sample's maximum
    // exist a new one is made. Otherwise, unless `onlyNew`, an existing one
    // that is not playing is handed out again; 0 when all are busy or the
    // sample is unknown. Channels live until their sample is removed.
    Handle sampleChannel(Handle sample, bool onlyNew);

    // Replaces the cues of `stream` (kept sorted by frame). Cues at or after
    // the stream's position are armed; moving the position re-arms those at
    // or after the new one and disarms those before it. A cue that finds
    // every channel of its sample busy takes the one furthest through, so
    // no hit is lost. False for an unknown stream.
    bool setCues(Handle stream, std::vector<Cue> cues);
    // Copies up to out.size() cues of `stream` in frame order; returns how
    // many it has.
    size_t copyCues(Handle stream, std::span<Cue> out) const;

    bool isStream(Handle handle) const;
    bool isSample(Handle handle) const;

    // Stream or channel operations; false for an unknown handle.
    // `play` resumes from the current position; with `restart`, or when the
    // position is at the end, it starts from the beginning.
    bool play(Handle channel, bool restart);
    bool pause(Handle channel);
    // Stops playback and keeps the position.
    bool stop(Handle channel);
    bool setAttribute(Handle channel, Attribute attribute, float value);
    // Moves to `frame`, clamped to the length.
    bool setPosition(Handle channel, uint64_t frame);
    // Stopped for an unknown handle. A voice that played to its end counts
    // as playing until the output has played its last frame (`heardTotal`
    // as for heardFrame), so that its state and position agree.
    ChannelState state(Handle channel, uint64_t heardTotal) const;
    uint64_t lengthFrames(Handle channel) const;
    // The frame of the channel being heard when the output has played
    // `heardTotal` of the `mixedFrames()` frames mixed. Frames mixed but not
    // yet heard are taken back, never past the point where playback was
    // last started or moved.
    uint64_t heardFrame(Handle channel, uint64_t heardTotal) const;

    // Removing a stream, or a sample with its channels, hands the sound data
    // over to `released` so that the caller can free it outside a lock.
    bool removeStream(Handle stream, std::vector<std::shared_ptr<const Pcm>>& released);
    bool removeSample(Handle sample, std::vector<std::shared_ptr<const Pcm>>& released);
    void clear(std::vector<std::shared_ptr<const Pcm>>& released);

    // Writes `frames` stereo frames (2 * frames floats) of every playing
    // voice, summed, and advances them; cues crossed by a stream start their
    // channels at their exact frames. The sum passes a soft limiter: linear
    // up to `limiterKnee`, then bent smoothly towards 1, which it never
    // reaches, so loud hits on loud music never clip hard. A voice that
    // reaches its end stops.
    void mix(float* out, size_t frames);

    static constexpr float minRate = 0.25f;
    static constexpr float maxRate = 4.0f;
    // The playback speed of a voice; 1 for an unknown handle.
    float rate(Handle channel) const;

    // Level up to which the mix passes unchanged.
    static constexpr float limiterKnee = 0.75f;
    static float limit(float x);

private:
    enum Kind : uint32_t { StreamKind = 1, SampleKind = 2, ChannelKind = 3 };

    struct Voice {
        std::shared_ptr<const Pcm> pcm;
        uint64_t cursor = 0;     // next frame to mix
        uint64_t anchor = 0;     // cursor when playback was last started or moved
        uint64_t lastMixEnd = 0; // mixedFrames() just after this voice's last mixed frame
        ChannelState state = ChannelState::Stopped;
        bool ended = false; // stopped by reaching the end while mixing
        float volume = 1.0f;
        float pan = 0.0f;
        double rate = 1.0;     // source frames per output frame
        double fraction = 0.0; // position between cursor and cursor + 1, at a rate other than 1
        Handle sample = 0;     // owning sample of a sample channel, 0 for a stream
        std::vector<Cue> cues; // a stream's cues, sorted by frame
        size_t nextCue = 0;    // the first armed cue
    };
    struct Sample {
        std::shared_ptr<const Pcm> pcm;
        uint32_t maxPlaybacks = 1;
        std::vector<Handle> channels;
    };

    Handle nextHandle(Kind kind);
    static Kind kindOf(Handle handle) { return Kind(handle >> 30); }
    Voice* findVoice(Handle handle);
    const Voice* findVoice(Handle handle) const;
    void rearm(Voice& voice);
    // Starts the armed cues of `stream` at or before its position.
    void fireCues(Voice& stream);
    // Mixes every playing voice into `frames` frames of `out`.
    void mixVoices(float* out, size_t frames);
    // Mixes `frames` output frames of a voice at a rate other than 1; returns
    // the output frames it filled before reaching the end of its sound.
    static size_t mixResampled(Voice& voice, float* out, size_t frames, float left, float right);
    // Output frames until the stream's cursor reaches `frame`.
    static uint64_t framesUntil(const Voice& voice, uint64_t frame);
    Handle cueChannel(Handle sample);

    int frequency_;
    uint64_t mixedFrames_ = 0;
    uint32_t counter_ = 0;
    // Ordered maps: the mixing order, and so the float sums, are the same on
    // every run.
    std::map<Handle, Voice> voices_;
    std::map<Handle, Sample> samples_;
    uint64_t sampleBytes_ = 0; // decoded bytes of every sample in samples_
};

} // namespace tyx::audio
