/*
 * Synthesises the demo music and a percussive hit as interleaved stereo float buffers, then
 * encodes them to Ogg Vorbis bytes. Each instrument is a lambda of time since note start, and
 * addVoice mixes it into the buffer with constant-power panning. synthesiseSong lays out one beat
 * at a time from fixed chord tables, then normalises the whole mix and fades its tail. Noise keeps
 * its state across calls within a single synthesis, so the output repeats exactly for the same
 * arguments.
 */
#include "Song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/Codec.h"

namespace tyx::gen {

namespace {

constexpr double pi = 3.14159265358979323846;

// Note 69 maps to 440 Hz and each step of 12 doubles the frequency, so note 57 is 220 Hz.
double midiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Noise {
    uint32_t state = 0x2545f491u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^31 and subtracting 1 maps the 32-bit state onto [-1, 1).
        return double(state) / 2147483648.0 - 1.0;
    }
};

// Adds a mono voice into the stereo buffer at `start` seconds with a pan in
// [-1, 1].
template <class Voice>
void addVoice(std::vector<float>& out, int frequency, double start, double length, double pan, Voice&& voice) {
    const size_t frames = out.size() / 2;
    // A negative start is clamped to 0, and writing stops at the buffer's end, so a voice that
    // runs past the end is cut off.
    const size_t first = size_t(std::max(0.0, start) * frequency);
    const size_t count = size_t(length * frequency);
    // Constant-power pan: at 0 both gains are about 0.707, and at 1 the left gain is 0 and the
    // right gain is 1.
    const double left = std::sqrt(0.5 * (1 - pan)), right = std::sqrt(0.5 * (1 + pan));
    for (size_t i = 0; i < count && first + i < frames; ++i) {
        const double t = double(i) / frequency;
        const double v = voice(t);
        out[(first + i) * 2] += float(v * left);
        out[(first + i) * 2 + 1] += float(v * right);
    }
}

// Returns values in [-1, 1); phase 0.25 gives 0.5 and phase 0.75 gives -0.5.
double saw(double phase) { return 2.0 * (phase - std::floor(phase + 0.5)); }

} // namespace

std::vector<float> synthesiseSong(double seconds, int beatsPerMinute, int frequency) {
    std::vector<float> out(size_t(seconds * frequency) * 2, 0.0f);
    const double beat = 60.0 / beatsPerMinute;
    // Am, F, C, G: root notes and triads (MIDI).
    const int roots[4] = {45, 41, 48, 43};
    const int triads[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    // Partial beats are dropped; 60 s at 120 bpm is 120 beats of 0.5 s each.
    const int beats = int(seconds / beat);
    Noise noise;

    for (int b = 0; b < beats; ++b) {
        const double t = b * beat;
        // The chord advances every four beats and cycles through the four chords.
        const int chord = (b / 4) % 4;
        const int bar = b / 4;
        // Kick on every beat.
        addVoice(out, frequency, t, 0.3, 0.0, [](double s) {
            const double f = 50 + 90 * std::exp(-s * 30);
            return 0.9 * std::sin(2 * pi * f * s) * std::exp(-s * 9);
        });
        // Hi-hat on the off-beats, from the second bar.
        if (bar >= 1)
            addVoice(out, frequency, t + beat / 2, 0.06, 0.3,
                     [&noise](double s) { return 0.18 * noise.next() * std::exp(-s * 70); });
        // Bass: eighth notes on the root.
        for (int e = 0; e < 2; ++e) {
            // Even eighths play the root and odd ones play an octave above it; root 45 gives 110
            // Hz, then 220 Hz.
            const double f = midiToHz(roots[chord] - 12 * (e == 1 ? 0 : 1) + 12);
            addVoice(out, frequency, t + e * beat / 2, beat / 2 * 0.9, -0.1, [f](double s) {
                const double env = std::min(1.0, s * 200) * std::exp(-s * 4);
                return 0.28 * env * (0.6 * saw(f * s) + 0.4 * std::sin(2 * pi * f * s));
            });
        }
        // Lead arpeggio in sixteenths from the third bar.
        if (bar >= 2)
            for (int s16 = 0; s16 < 4; ++s16) {
                // The triad index moves on by one for each sixteenth, so the arpeggio cycles
                // through the three notes across beat boundaries, one octave up.
                const int note = triads[chord][(b * 4 + s16) % 3] + 12;
                const double f = midiToHz(note);
                const double pan = (s16 % 2) ? 0.45 : -0.45;
                addVoice(out, frequency, t + s16 * beat / 4, beat / 4, pan, [f](double s) {
                    const double env = std::min(1.0, s * 400) * std::exp(-s * 14);
                    // The sign of the sine turns it into a square wave.
                    return 0.12 * env * (std::sin(2 * pi * f * s) > 0 ? 1.0 : -1.0);
                });
            }
        // Pad: the triad held for the bar, detuned saws.
        if (b % 4 == 0)
            for (int n = 0; n < 3; ++n) {
                const double f = midiToHz(triads[chord][n]);
                addVoice(out, frequency, t, 4 * beat,
                         n == 0   ? -0.6
                         : n == 1 ? 0.0
                                  : 0.6,
                         [f, beat](double s) {
                             const double length = 4 * beat;
                             // A 0.4 s fade-in, and a 0.3 s fade-out ending exactly at the bar's
                             // end.
                             const double env = std::min(1.0, s / 0.4) * std::min(1.0, (length - s) / 0.3);
                             return 0.05 * env * (saw(f * s) + saw(f * 1.006 * s));
                         });
            }
    }
    // Peak 0.8, and a fade over the last second.
    float peak = 1e-6f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    const size_t frames = out.size() / 2;
    const size_t fade = std::min(frames, size_t(frequency));
    for (size_t i = 0; i < frames; ++i) {
        // Every frame is scaled so the loudest sample reaches 0.8; over the last `fade` frames the
        // gain falls linearly, so the final frame gets 1 / fade of it.
        const double gain = 0.8 / peak * (i + fade >= frames ? double(frames - i) / double(fade) : 1.0);
        out[i * 2] = float(out[i * 2] * gain);
        out[i * 2 + 1] = float(out[i * 2 + 1] * gain);
    }
    return out;
}

std::vector<float> synthesiseHit(int frequency) {
    // A buffer of exactly the voice's 0.35 s, so the whole hit fits.
    std::vector<float> out(size_t(0.35 * frequency) * 2, 0.0f);
    Noise noise;
    addVoice(out, frequency, 0, 0.35, 0, [&noise](double s) {
        const double tone = std::sin(2 * pi * 190 * s) * std::exp(-s * 25);
        return 0.7 * (0.6 * noise.next() * std::exp(-s * 14) + 0.4 * tone);
    });
    return out;
}

std::vector<uint8_t> encodeOgg(const std::vector<float>& frames, int frequency) {
    std::vector<uint8_t> bytes;
    std::string error;
    // The frames are passed as two interleaved channels.
    if (!audio::encodeAudio(frames, 2, frequency, audio::FileFormat::OggVorbis, bytes, error)) {
        std::fprintf(stderr, "tyx-gen: cannot encode Ogg Vorbis: %s\n", error.c_str());
        bytes.clear();
    }
    return bytes;
}

std::string songFileName(int beatsPerMinute) { return "tyx_theme_bpm_" + std::to_string(beatsPerMinute) + ".ogg"; }

} // namespace tyx::gen
