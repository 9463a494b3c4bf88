#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "audio/Codec.h"

namespace tyx::test {

// Interleaved frames of a sine tone, the same on every channel.
inline std::vector<float> sineTone(double seconds, double hertz, int channels, int frequency, float amplitude = 0.5f) {
    const auto frames = size_t(std::llround(seconds * frequency));
    std::vector<float> samples(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto value = float(amplitude * std::sin(2.0 * std::numbers::pi * hertz * double(i) / frequency));
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = value;
    }
    return samples;
}

// The rate each format is written at in the fixtures: Opus takes no 44.1 kHz.
inline int fixtureFrequency(audio::FileFormat format) { return format == audio::FileFormat::OggOpus ? 48000 : 44100; }

// A whole encoded file of a tone, or empty with the reason in `error`.
inline std::vector<uint8_t> encodedTone(audio::FileFormat format, double seconds, int channels = 2,
                                        double hertz = 440.0, float amplitude = 0.5f) {
    const int frequency = fixtureFrequency(format);
    std::vector<uint8_t> file;
    std::string error;
    audio::encodeAudio(sineTone(seconds, hertz, channels, frequency, amplitude), channels, frequency, format, file,
                       error);
    return file;
}

} // namespace tyx::test
