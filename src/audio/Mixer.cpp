/*
 * Keeps streams and sample channels as voices keyed by handle, and loaded samples that hand out a
 * capped number of channels sharing one Pcm. `mix` zeroes the output, cuts it into pieces that end
 * where a playing stream reaches its next cue, fires due cues (restarting a sample channel at
 * frame 0), adds every playing voice with balance-pan gains, either straight or by linear
 * interpolation when its rate is not 1, and finally soft-limits the sum. `mixedFrames_` counts
 * every output frame mixed; each voice's `lastMixEnd` and `anchor` let `heardFrame` and `state`
 * take back what was mixed but is not yet heard. Removing streams or samples moves their Pcm
 * pointers into the caller's `released` vector.
 */
#include "audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace tyx::audio {

Handle Mixer::nextHandle(Kind kind) {
    // 30 bits of counter under 2 bits of kind. 0 is skipped so that no handle
    // of any kind is 0, and after the counter wraps, handles still in use.
    for (;;) {
        counter_ = (counter_ + 1) & 0x3fffffffu;
        const Handle handle = (Handle(kind) << 30) | counter_;
        if (counter_ != 0 && voices_.count(handle) == 0 && samples_.count(handle) == 0) return handle;
    }
}

Mixer::Voice* Mixer::findVoice(Handle handle) {
    auto it = voices_.find(handle);
    return it == voices_.end() ? nullptr : &it->second;
}

const Mixer::Voice* Mixer::findVoice(Handle handle) const {
    auto it = voices_.find(handle);
    return it == voices_.end() ? nullptr : &it->second;
}

Handle Mixer::addStream(std::shared_ptr<const Pcm> pcm) {
    if (!pcm) return 0;
    const Handle handle = nextHandle(StreamKind);
    voices_[handle].pcm = std::move(pcm);
    return handle;
}

// The size test is written as a subtraction so that `sampleBytes_` plus a huge sample cannot
// overflow: one second of stereo at 44.1 kHz is 88200 floats, 352800 bytes. A `maxPlaybacks` of 0
// is raised to 1.
Handle Mixer::addSample(std::shared_ptr<const Pcm> pcm, uint32_t maxPlaybacks) {
    if (!pcm) return 0;
    const uint64_t bytes = uint64_t(pcm->samples.size()) * sizeof(float);
    if (bytes > maxTotalSampleBytes - sampleBytes_) return 0;
    sampleBytes_ += bytes;
    const Handle handle = nextHandle(SampleKind);
    Sample& sample = samples_[handle];
    sample.pcm = std::move(pcm);
    sample.maxPlaybacks = std::max(maxPlaybacks, 1u);
    return handle;
}

// Channels are made lazily, one per call, until `maxPlaybacks` exist; after that `onlyNew`
// refuses, and otherwise the first channel not Playing (stopped or paused) is reused, or 0 when
// all play.
Handle Mixer::sampleChannel(Handle sampleHandle, bool onlyNew) {
    auto it = samples_.find(sampleHandle);
    if (it == samples_.end()) return 0;
    Sample& sample = it->second;
    if (sample.channels.size() < sample.maxPlaybacks) {
        const Handle handle = nextHandle(ChannelKind);
        Voice& voice = voices_[handle];
        voice.pcm = sample.pcm;
        voice.sample = sampleHandle;
        sample.channels.push_back(handle);
        return handle;
    }
    if (onlyNew) return 0;
    for (Handle channel : sample.channels)
        if (voices_[channel].state != ChannelState::Playing) return channel;
    return 0;
}

// The stable sort keeps cues of equal frame in the order given; `rearm` then skips cues before the
// current cursor so that they do not all fire at once.
bool Mixer::setCues(Handle stream, std::vector<Cue> cues) {
    if (!isStream(stream)) return false;
    Voice& voice = voices_[stream];
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.frame < b.frame; });
    voice.cues = std::move(cues);
    rearm(voice);
    return true;
}

// Returns the full cue count even when `out` is shorter, so a caller can size its buffer from a
// first call.
size_t Mixer::copyCues(Handle stream, std::span<Cue> out) const {
    if (!isStream(stream)) return 0;
    const std::vector<Cue>& cues = findVoice(stream)->cues;
    std::copy_n(cues.begin(), std::min(out.size(), cues.size()), out.begin());
    return cues.size();
}

// Points `nextCue` at the first cue whose frame is at or after the cursor: with cues at 0, 100 and
// 200 and the cursor at 100, `nextCue` is 1 and the cue at 100 fires again.
void Mixer::rearm(Voice& voice) {
    const auto at = std::lower_bound(voice.cues.begin(), voice.cues.end(), voice.cursor,
                                     [](const Cue& cue, uint64_t frame) { return cue.frame < frame; });
    voice.nextCue = size_t(at - voice.cues.begin());
}

// When every channel is busy, the one with the largest cursor is taken over; of equal cursors the
// first in the list wins.
Handle Mixer::cueChannel(Handle sampleHandle) {
    if (const Handle free = sampleChannel(sampleHandle, false)) return free;
    auto it = samples_.find(sampleHandle);
    if (it == samples_.end()) return 0;
    // Every channel busy: the one furthest through has the least left to say.
    Handle oldest = 0;
    uint64_t furthest = 0;
    for (Handle channel : it->second.channels) {
        const Voice& voice = voices_[channel];
        if (oldest == 0 || voice.cursor > furthest) {
            oldest = channel;
            furthest = voice.cursor;
        }
    }
    return oldest;
}

// Fires every cue at or before the cursor. `firings` counts each cue even when its sample is not
// loaded. A NaN volume or pan in the cue means the default (1 and centre).
void Mixer::fireCues(Voice& stream) {
    for (; stream.nextCue < stream.cues.size() && stream.cues[stream.nextCue].frame <= stream.cursor;
         ++stream.nextCue) {
        Cue& cue = stream.cues[stream.nextCue];
        const Handle channel = cueChannel(cue.sample);
        ++cue.firings;
        if (!channel) continue; // the sample is not loaded
        cue.channel = channel;
        Voice& voice = voices_[channel];
        voice.cursor = 0;
        voice.anchor = 0;
        voice.ended = false;
        voice.state = ChannelState::Playing;
        voice.volume = std::isnan(cue.volume) ? 1.0f : std::clamp(cue.volume, 0.0f, 1.0f);
        voice.pan = std::isnan(cue.pan) ? 0.0f : std::clamp(cue.pan, -1.0f, 1.0f);
    }
}

// At an input of exactly 1 the excess `t` is 1, so the output lies halfway between the knee and 1;
// inputs at or below the knee, and NaN, pass unchanged.
float Mixer::limit(float x) {
    const float a = std::abs(x);
    if (!(a > limiterKnee)) return x;
    // Slope 1 at the knee, then ever flatter towards 1; held a hair below 1
    // where float rounding would reach it.
    constexpr float span = 1.0f - limiterKnee;
    const float t = (a - limiterKnee) / span;
    const float y = std::min(limiterKnee + span * (t / (1.0f + t)), 0.999f);
    return x < 0 ? -y : y;
}

// The kind bits are checked as well, so a sample channel's handle is never taken for a stream.
bool Mixer::isStream(Handle handle) const { return kindOf(handle) == StreamKind && voices_.count(handle) != 0; }

bool Mixer::isSample(Handle handle) const { return samples_.count(handle) != 0; }

// A voice at or past its end starts again from frame 0. `anchor` is set to the start so that
// `heardFrame` never takes back frames from before this play.
bool Mixer::play(Handle channel, bool restart) {
    Voice* voice = findVoice(channel);
    if (!voice) return false;
    if (restart || voice->cursor >= voice->pcm->frameCount()) voice->cursor = 0;
    voice->anchor = voice->cursor;
    voice->ended = false;
    voice->state = ChannelState::Playing;
    rearm(*voice);
    return true;
}

// Only a playing voice becomes Paused; a stopped one stays stopped, and either way the call
// succeeds.
bool Mixer::pause(Handle channel) {
    Voice* voice = findVoice(channel);
    if (!voice) return false;
    if (voice->state == ChannelState::Playing) voice->state = ChannelState::Paused;
    return true;
}

// The cursor is kept, so `play` without restart resumes where it stopped; clearing `ended` makes
// `state` report Stopped at once.
bool Mixer::stop(Handle channel) {
    Voice* voice = findVoice(channel);
    if (!voice) return false;
    voice->state = ChannelState::Stopped;
    voice->ended = false;
    return true;
}

bool Mixer::setAttribute(Handle channel, Attribute attribute, float value) {
    Voice* voice = findVoice(channel);
    // NaN is refused rather than clamped: it would silence or corrupt the mix.
    if (!voice || std::isnan(value)) return false;
    switch (attribute) {
    case Attribute::Volume: voice->volume = std::clamp(value, 0.0f, 1.0f); return true;
    case Attribute::Pan: voice->pan = std::clamp(value, -1.0f, 1.0f); return true;
    case Attribute::Rate:
        voice->rate = std::clamp(value, minRate, maxRate);
        // The straight mixing path never reads `fraction`, so a leftover fraction is cleared here
        // rather than carried into a later rate change.
        if (voice->rate == 1.0) voice->fraction = 0.0;
        return true;
    }
    return false;
}

float Mixer::rate(Handle channel) const {
    const Voice* voice = findVoice(channel);
    return voice ? float(voice->rate) : 1.0f;
}

// A frame past the end is clamped to the length; the next `play` then starts from frame 0.
bool Mixer::setPosition(Handle channel, uint64_t frame) {
    Voice* voice = findVoice(channel);
    if (!voice) return false;
    voice->cursor = std::min<uint64_t>(frame, voice->pcm->frameCount());
    voice->fraction = 0.0;
    voice->anchor = voice->cursor;
    voice->ended = false;
    rearm(*voice);
    return true;
}

ChannelState Mixer::state(Handle channel, uint64_t heardTotal) const {
    const Voice* voice = findVoice(channel);
    if (!voice) return ChannelState::Stopped;
    // A voice that ran out while mixing still reports Playing until the heard position reaches its
    // end.
    if (voice->ended && heardFrame(channel, heardTotal) < voice->cursor) return ChannelState::Playing;
    return voice->state;
}

uint64_t Mixer::lengthFrames(Handle channel) const {
    const Voice* voice = findVoice(channel);
    return voice ? voice->pcm->frameCount() : 0;
}

uint64_t Mixer::heardFrame(Handle channel, uint64_t heardTotal) const {
    const Voice* voice = findVoice(channel);
    if (!voice) return 0;
    uint64_t unheard = voice->lastMixEnd > heardTotal ? voice->lastMixEnd - heardTotal : 0;
    // Output frames not yet heard hold `rate` frames of the sound each.
    if (voice->rate != 1.0) unheard = uint64_t(double(unheard) * voice->rate);
    return voice->cursor - std::min(unheard, voice->cursor - voice->anchor);
}

bool Mixer::removeStream(Handle stream, std::vector<std::shared_ptr<const Pcm>>& released) {
    if (!isStream(stream)) return false;
    released.push_back(std::move(voices_[stream].pcm));
    voices_.erase(stream);
    return true;
}

// The sample's channels are erased with it, and its bytes return to the budget.
bool Mixer::removeSample(Handle sampleHandle, std::vector<std::shared_ptr<const Pcm>>& released) {
    auto it = samples_.find(sampleHandle);
    if (it == samples_.end()) return false;
    for (Handle channel : it->second.channels)
        voices_.erase(channel);
    sampleBytes_ -= uint64_t(it->second.pcm->samples.size()) * sizeof(float);
    released.push_back(std::move(it->second.pcm));
    samples_.erase(it);
    return true;
}

void Mixer::clear(std::vector<std::shared_ptr<const Pcm>>& released) {
    for (auto& [handle, voice] : voices_)
        released.push_back(std::move(voice.pcm));
    for (auto& [handle, sample] : samples_)
        released.push_back(std::move(sample.pcm));
    voices_.clear();
    samples_.clear();
    sampleBytes_ = 0;
}

// Adds into `out` rather than overwriting it. With pan 0.5 the left gain is half the volume and
// the right stays at the full volume.
void Mixer::mixVoices(float* out, size_t frames) {
    for (auto& [handle, voice] : voices_) {
        if (voice.state != ChannelState::Playing) continue;
        const std::vector<float>& in = voice.pcm->samples;
        const uint64_t length = voice.pcm->frameCount();
        // Balance pan: the far side fades out, the near side stays at full.
        const float left = voice.volume * std::min(1.0f, 1.0f - voice.pan);
        const float right = voice.volume * std::min(1.0f, 1.0f + voice.pan);
        size_t n = 0;
        if (voice.rate != 1.0) {
            n = mixResampled(voice, out, frames, left, right);
        } else {
            // The count is clamped to the frames left, and to 0 when the cursor sits at or past
            // the end.
            n = size_t(std::min<uint64_t>(frames, length - std::min(voice.cursor, length)));
            const float* source = in.data() + voice.cursor * 2;
            for (size_t i = 0; i < n; ++i) {
                out[i * 2] += source[i * 2] * left;
                out[i * 2 + 1] += source[i * 2 + 1] * right;
            }
            voice.cursor += n;
        }
        // Records the output frame where this voice's sound stops in this piece, for `heardFrame`.
        voice.lastMixEnd = mixedFrames_ + n;
        if (voice.cursor >= length) {
            voice.state = ChannelState::Stopped;
            voice.ended = true;
        }
    }
    mixedFrames_ += frames;
}

// Example: rate 2, five frames ahead and fraction 0.5 give ceil(4.5 / 2) = 3 output frames; after
// two the cursor has moved 4, after three it has moved 6 and passed the cue.
uint64_t Mixer::framesUntil(const Voice& voice, uint64_t frame) {
    const uint64_t ahead = frame - voice.cursor; // the cue is armed: at or after the cursor
    if (voice.rate == 1.0) return ahead;
    // At least one frame, so that mixing always moves on.
    const double frames = std::ceil((double(ahead) - voice.fraction) / voice.rate);
    return uint64_t(std::max(frames, 1.0));
}

// Each output frame blends the cursor frame with the next by `fraction`; the last frame blends
// with itself. A rate above 1 can step past the end, hence the final clamp.
size_t Mixer::mixResampled(Voice& voice, float* out, size_t frames, float left, float right) {
    const std::vector<float>& in = voice.pcm->samples;
    const uint64_t length = voice.pcm->frameCount();
    size_t n = 0;
    for (; n < frames && voice.cursor < length; ++n) {
        const uint64_t next = std::min(voice.cursor + 1, length - 1);
        const auto t = float(voice.fraction);
        const float* a = in.data() + voice.cursor * 2;
        const float* b = in.data() + next * 2;
        out[n * 2] += (a[0] + (b[0] - a[0]) * t) * left;
        out[n * 2 + 1] += (a[1] + (b[1] - a[1]) * t) * right;
        voice.fraction += voice.rate;
        const double whole = std::floor(voice.fraction);
        voice.cursor += uint64_t(whole);
        voice.fraction -= whole;
    }
    voice.cursor = std::min(voice.cursor, length);
    return n;
}

// After `fireCues` the next cue lies past the cursor, so each piece is at least one frame and the
// loop always moves on. The limiter runs once over the whole sum, after every piece is mixed.
void Mixer::mix(float* out, size_t frames) {
    std::fill_n(out, frames * 2, 0.0f);
    // In pieces that end where a stream reaches a cue, so that each cued
    // channel starts on its own frame.
    for (size_t done = 0; done < frames;) {
        size_t piece = frames - done;
        for (auto& [handle, voice] : voices_) {
            if (kindOf(handle) != StreamKind || voice.state != ChannelState::Playing) continue;
            fireCues(voice);
            if (voice.nextCue < voice.cues.size())
                piece = size_t(std::min<uint64_t>(piece, framesUntil(voice, voice.cues[voice.nextCue].frame)));
        }
        mixVoices(out + done * 2, piece);
        done += piece;
    }
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = limit(out[i]);
}

} // namespace tyx::audio
