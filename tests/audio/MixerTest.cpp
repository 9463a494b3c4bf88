#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/Mixer.h"

namespace tyx::audio {
namespace {

// A sound of `frames` frames whose left side counts 1, 2, 3 ... (scaled to
// stay in range) and whose right side is constant: mixed output then shows
// which frame of the source landed where.
std::shared_ptr<const Pcm> ramp(size_t frames, float right = 0.25f) {
    auto pcm = std::make_shared<Pcm>();
    pcm->frequency = 44100;
    for (size_t i = 0; i < frames; ++i) {
        pcm->samples.push_back(float(i + 1) / 65536.0f);
        pcm->samples.push_back(right);
    }
    return pcm;
}

std::shared_ptr<const Pcm> constant(size_t frames, float value) {
    auto pcm = std::make_shared<Pcm>();
    pcm->frequency = 44100;
    pcm->samples.assign(frames * 2, value);
    return pcm;
}

float sourceFrame(float left) { return std::round(left * 65536.0f) - 1.0f; }

class MixerTest : public testing::Test {
protected:
    std::vector<float> mix(size_t frames) {
        std::vector<float> out(frames * 2, -7.0f); // stale data that mix must overwrite
        mixer.mix(out.data(), frames);
        return out;
    }
    // The state once everything mixed has been heard.
    ChannelState state(Handle h) const { return mixer.state(h, mixer.mixedFrames()); }
    Mixer mixer{44100};
    std::vector<std::shared_ptr<const Pcm>> released;
};

TEST_F(MixerTest, VolumeAndPanSetTheGainOfEachSide) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        float volume, pan, left, right;
    } cases[] = {
        {"defaults: full volume, centre", 1.0f, 0.0f, 0.5f, 0.5f},
        {"hard left silences the right", 1.0f, -1.0f, 0.5f, 0.0f},
        {"hard right silences the left", 1.0f, 1.0f, 0.0f, 0.5f},
        {"half right halves the left only", 1.0f, 0.5f, 0.25f, 0.5f},
        {"half volume", 0.5f, 0.0f, 0.25f, 0.25f},
        {"volume above 1 is clamped", 2.0f, 0.0f, 0.5f, 0.5f},
        {"negative volume is clamped to silence", -1.0f, 0.0f, 0.0f, 0.0f},
        {"pan beyond the right is clamped", 1.0f, 5.0f, 0.0f, 0.5f},
        {"NaN is refused and the defaults stay", nan, nan, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        Mixer m(44100);
        const Handle stream = m.addStream(constant(8, 0.5f));
        const bool finite = !std::isnan(c.volume);
        EXPECT_EQ(m.setAttribute(stream, Attribute::Volume, c.volume), finite) << c.what;
        EXPECT_EQ(m.setAttribute(stream, Attribute::Pan, c.pan), finite) << c.what;
        ASSERT_TRUE(m.play(stream, false));
        float out[8];
        m.mix(out, 4);
        EXPECT_FLOAT_EQ(out[0], c.left) << c.what;
        EXPECT_FLOAT_EQ(out[1], c.right) << c.what;
    }
}

TEST_F(MixerTest, VoicesAreSummedAndClipped) {
    const Handle a = mixer.addStream(constant(4, 0.75f));
    const Handle b = mixer.addStream(constant(4, 0.75f));
    const Handle c = mixer.addStream(constant(4, -0.25f));
    mixer.play(a, false);
    mixer.play(c, false);
    EXPECT_FLOAT_EQ(mix(1)[0], 0.5f);
    mixer.play(b, false);
    const float loud = mix(1)[0]; // 1.25, bent below full scale
    EXPECT_GT(loud, 0.9f);
    EXPECT_LT(loud, 1.0f);
}

// Below the knee the mix passes unchanged; above it the curve rises
// steadily and stays under full scale however loud the sum.
TEST(MixerLimit, PassesQuietLevelsAndNeverReachesFullScale) {
    EXPECT_EQ(Mixer::limit(0.5f), 0.5f);
    EXPECT_EQ(Mixer::limit(-Mixer::limiterKnee), -Mixer::limiterKnee);
    float previous = Mixer::limiterKnee;
    for (float x : {0.8f, 1.0f, 1.5f, 3.0f, 10.0f, 1e6f}) {
        const float y = Mixer::limit(x);
        EXPECT_GT(y, previous) << x;
        EXPECT_LT(y, 1.0f) << x;
        EXPECT_EQ(Mixer::limit(-x), -y) << x;
        previous = std::min(y, 0.999f) - 1e-6f;
    }
}

TEST_F(MixerTest, AStreamThatEndsStopsAndLeavesSilence) {
    const Handle stream = mixer.addStream(ramp(10));
    EXPECT_EQ(state(stream), ChannelState::Stopped); // made stopped
    mixer.play(stream, false);
    EXPECT_EQ(state(stream), ChannelState::Playing);
    std::vector<float> out = mix(16);
    EXPECT_EQ(sourceFrame(out[9 * 2]), 9.0f);
    EXPECT_EQ(out[10 * 2], 0.0f);
    EXPECT_EQ(out[15 * 2 + 1], 0.0f);
    EXPECT_EQ(state(stream), ChannelState::Stopped);
    EXPECT_EQ(mixer.heardFrame(stream, mixer.mixedFrames()), 10u);
    // Until its last frame is heard it still plays.
    EXPECT_EQ(mixer.state(stream, 9), ChannelState::Playing);
    EXPECT_EQ(mixer.heardFrame(stream, 9), 9u);
    EXPECT_EQ(mixer.state(stream, 10), ChannelState::Stopped);
    EXPECT_EQ(mixer.mixedFrames(), 16u);
}

// A stream at another rate is resampled: each output frame moves the
// position by the rate, in-between frames are interpolated, the end comes
// sooner or later, and cues land on the output frame where the stream
// reaches their frame.
TEST_F(MixerTest, RateResamplesTheStreamAndMovesItsCues) {
    const struct {
        float rate;
        size_t outputFrame;
        float sourceFrame; // of the left side mixed there
    } cases[] = {{2.0f, 10, 20.0f}, {0.5f, 10, 5.0f}, {0.5f, 11, 5.5f}, {10.0f, 3, 12.0f}};
    for (const auto& c : cases) {
        Mixer m(44100);
        const Handle stream = m.addStream(ramp(100));
        ASSERT_TRUE(m.setAttribute(stream, Attribute::Rate, c.rate));
        EXPECT_FLOAT_EQ(m.rate(stream), std::clamp(c.rate, Mixer::minRate, Mixer::maxRate));
        m.play(stream, false);
        std::vector<float> out(64 * 2);
        m.mix(out.data(), 16);
        EXPECT_NEAR(out[c.outputFrame * 2] * 65536.0f - 1.0f, c.sourceFrame, 1e-3) << c.rate;
        EXPECT_EQ(m.heardFrame(stream, m.mixedFrames()), uint64_t(16 * m.rate(stream)) ) << c.rate;
    }
    // Twice as fast: a 100-frame sound ends after 50 output frames, a cue
    // at frame 40 fires at output frame 20.
    const Handle hit = mixer.addSample(constant(4, 0.5f), 1);
    const Handle stream = mixer.addStream(constant(100, 0.0f));
    Cue cue;
    cue.frame = 40;
    cue.sample = hit;
    ASSERT_TRUE(mixer.setCues(stream, {cue}));
    mixer.setAttribute(stream, Attribute::Rate, 2.0f);
    mixer.play(stream, false);
    std::vector<float> out = mix(60);
    EXPECT_EQ(out[19 * 2], 0.0f);
    EXPECT_FLOAT_EQ(out[20 * 2], 0.5f);
    EXPECT_EQ(state(stream), ChannelState::Stopped);
    EXPECT_EQ(mixer.heardFrame(stream, mixer.mixedFrames()), 100u);
    // Back at rate 1 a position moves one frame per output frame again.
    mixer.setAttribute(stream, Attribute::Rate, 1.0f);
    mixer.setPosition(stream, 10);
    mixer.play(stream, false);
    mix(5);
    EXPECT_EQ(mixer.heardFrame(stream, mixer.mixedFrames()), 15u);
}

TEST_F(MixerTest, PlayResumesRestartsOrStartsOverAtTheEnd) {
    const Handle stream = mixer.addStream(ramp(100));
    mixer.play(stream, false);
    mix(30);
    mixer.pause(stream);
    EXPECT_EQ(state(stream), ChannelState::Paused);
    EXPECT_EQ(mix(5)[0], 0.0f); // a paused stream is silent
    mixer.play(stream, false);
    EXPECT_EQ(sourceFrame(mix(1)[0]), 30.0f); // resumed where it paused
    mixer.stop(stream);
    EXPECT_EQ(state(stream), ChannelState::Stopped);
    mixer.play(stream, false);
    EXPECT_EQ(sourceFrame(mix(1)[0]), 31.0f); // stop keeps the position
    mixer.play(stream, true);
    EXPECT_EQ(sourceFrame(mix(1)[0]), 0.0f); // restart
    mix(200);
    ASSERT_EQ(state(stream), ChannelState::Stopped);
    mixer.play(stream, false);
    EXPECT_EQ(sourceFrame(mix(1)[0]), 0.0f); // nothing left to resume: from the start
}

TEST_F(MixerTest, PositionsAreMovedAndClamped) {
    const Handle stream = mixer.addStream(ramp(100));
    ASSERT_TRUE(mixer.setPosition(stream, 40));
    mixer.play(stream, false);
    EXPECT_EQ(sourceFrame(mix(1)[0]), 40.0f);
    ASSERT_TRUE(mixer.setPosition(stream, 1000));
    EXPECT_EQ(mixer.heardFrame(stream, mixer.mixedFrames()), 100u);
    EXPECT_EQ(mixer.lengthFrames(stream), 100u);
}

// What is mixed ahead of the device is taken back from the position, but
// never past where playback last started, and not once the voice is paused
// and the device has caught up.
TEST_F(MixerTest, HeardFrameTakesBackWhatIsNotYetPlayed) {
    const Handle stream = mixer.addStream(ramp(10000));
    mix(1000); // the device ran before the stream started
    mixer.setPosition(stream, 500);
    mixer.play(stream, false);
    mix(256); // stream now at 756, mixed 1256
    const struct {
        uint64_t heardTotal;
        uint64_t expected;
    } cases[] = {
        {1256, 756}, // all heard
        {1100, 600}, // 156 frames still queued
        {1000, 500}, // nothing of this buffer heard: where playback started
        {900, 500},  // would go before the start of playback: clamped
    };
    for (const auto& c : cases)
        EXPECT_EQ(mixer.heardFrame(stream, c.heardTotal), c.expected) << c.heardTotal;
    mixer.pause(stream);
    mix(256);
    EXPECT_EQ(mixer.heardFrame(stream, mixer.mixedFrames() - 100), 756u); // paused long enough: all heard
}

// Samples are bounded in total as well as one by one: sixteen samples of
// 64 MiB fill the budget (one decoded sound shared keeps the test small), the
// next is refused, and removing one makes room again.
TEST_F(MixerTest, SamplesAreBoundedInTotal) {
    auto pcm = std::make_shared<Pcm>();
    pcm->samples.resize(size_t(16) << 20); // 64 MiB of floats
    const uint64_t bytes = uint64_t(pcm->samples.size()) * sizeof(float);
    std::vector<Handle> handles;
    for (uint64_t total = 0; total + bytes <= Mixer::maxTotalSampleBytes; total += bytes) {
        handles.push_back(mixer.addSample(pcm, 1));
        ASSERT_NE(handles.back(), 0u);
    }
    EXPECT_EQ(mixer.totalSampleBytes(), Mixer::maxTotalSampleBytes);
    EXPECT_EQ(mixer.addSample(pcm, 1), 0u);
    std::vector<std::shared_ptr<const Pcm>> released;
    ASSERT_TRUE(mixer.removeSample(handles.back(), released));
    EXPECT_NE(mixer.addSample(pcm, 1), 0u);
}

TEST_F(MixerTest, SampleChannelsAreBoundedPerSample) {
    const Handle sample = mixer.addSample(ramp(50), 2);
    ASSERT_NE(sample, 0u);
    const Handle first = mixer.sampleChannel(sample, false);
    const Handle second = mixer.sampleChannel(sample, false);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    // Both idle: the limit is reached, an idle one is handed out again.
    EXPECT_EQ(mixer.sampleChannel(sample, false), first);
    EXPECT_EQ(mixer.sampleChannel(sample, true), 0u);
    mixer.play(first, true);
    EXPECT_EQ(mixer.sampleChannel(sample, false), second);
    mixer.play(second, true);
    EXPECT_EQ(mixer.sampleChannel(sample, false), 0u); // both busy
    mix(60);
    EXPECT_EQ(mixer.sampleChannel(sample, false), first); // both finished
    EXPECT_EQ(mixer.sampleChannel(0, false), 0u);
    EXPECT_EQ(mixer.sampleChannel(first, false), 0u); // a channel is not a sample
    // A limit of 0 still gives one playback.
    const Handle single = mixer.addSample(ramp(5), 0);
    EXPECT_NE(mixer.sampleChannel(single, false), 0u);
}

TEST_F(MixerTest, TwoPlaybacksOfOneSampleOverlap) {
    const Handle sample = mixer.addSample(constant(100, 0.25f), 2);
    const Handle a = mixer.sampleChannel(sample, false);
    const Handle b = mixer.sampleChannel(sample, true);
    mixer.play(a, true);
    mix(50);
    mixer.play(b, true);
    std::vector<float> out = mix(110);
    EXPECT_FLOAT_EQ(out[0], 0.5f);       // both
    EXPECT_FLOAT_EQ(out[60 * 2], 0.25f); // a has ended
    EXPECT_FLOAT_EQ(out[100 * 2], 0.0f); // b has ended
}

TEST_F(MixerTest, RemovingASampleRemovesItsChannels) {
    const Handle sample = mixer.addSample(ramp(50), 2);
    const Handle channel = mixer.sampleChannel(sample, false);
    mixer.play(channel, true);
    ASSERT_TRUE(mixer.removeSample(sample, released));
    EXPECT_EQ(released.size(), 1u);
    EXPECT_FALSE(mixer.play(channel, true));
    EXPECT_EQ(state(channel), ChannelState::Stopped);
    EXPECT_EQ(mix(4)[0], 0.0f);
    EXPECT_FALSE(mixer.removeSample(sample, released));
}

TEST_F(MixerTest, HandlesOfOneKindAreRefusedAsAnother) {
    const Handle stream = mixer.addStream(ramp(10));
    const Handle sample = mixer.addSample(ramp(10), 1);
    const Handle channel = mixer.sampleChannel(sample, false);
    EXPECT_TRUE(mixer.isStream(stream));
    EXPECT_FALSE(mixer.isStream(channel));
    EXPECT_FALSE(mixer.isStream(sample));
    EXPECT_FALSE(mixer.removeStream(channel, released));
    EXPECT_FALSE(mixer.removeStream(sample, released));
    EXPECT_FALSE(mixer.removeSample(stream, released));
    EXPECT_FALSE(mixer.play(sample, true)); // a sample is not a channel
    EXPECT_TRUE(mixer.removeStream(stream, released));
    EXPECT_FALSE(mixer.isStream(stream));
    for (Handle h : {0u, stream}) {
        EXPECT_FALSE(mixer.play(h, false));
        EXPECT_FALSE(mixer.stop(h));
        EXPECT_FALSE(mixer.setAttribute(h, Attribute::Volume, 1.0f));
        EXPECT_EQ(state(h), ChannelState::Stopped);
        EXPECT_EQ(mixer.lengthFrames(h), 0u);
    }
}

} // namespace
} // namespace tyx::audio
