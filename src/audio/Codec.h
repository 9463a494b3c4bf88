#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tyx::audio {

// Decoded sound: interleaved stereo 32-bit float frames at `frequency` Hz,
// nominally in [-1, 1].
struct Pcm {
    int frequency = 0;
    std::vector<float> samples; // left, right, left, right, ...

    size_t frameCount() const { return samples.size() / 2; }
};

// Longest sound that decodeAudio accepts, in seconds of output. A few kilobytes
// of FLAC or Vorbis can describe hours of silence; this bounds the memory a
// hostile file can make us allocate (15 minutes of stereo float at 44.1 kHz
// is about 320 MB).
inline constexpr double maxDecodedSeconds = 15.0 * 60.0;

// Decodes a whole audio file held in memory (any container libsndfile reads:
// WAV, FLAC, Ogg Vorbis, Ogg Opus, MP3, AIFF, ...) into stereo float frames at
// `frequency` Hz. Mono is copied to both sides; of more than two channels the
// first two are kept. Another sample rate is converted by linear
// interpolation.
//
// The data is untrusted: anything libsndfile cannot open, a read error, a
// stream that ends before the length its header declares, an empty sound or
// one longer than maxDecodedSeconds fails. On failure `out` is left empty and
// `error` says why.
bool decodeAudio(std::span<const uint8_t> data, int frequency, Pcm& out, std::string& error);

// File formats that encodeAudio writes.
enum class FileFormat { Wav, Flac, OggVorbis, OggOpus, Mp3 };

const char* fileFormatName(FileFormat format);

// Encodes interleaved float frames with `channels` channels at `frequency` Hz
// into a complete file of the given format, in memory. Opus takes only 8, 12,
// 16, 24 or 48 kHz. Returns false (with `error`) when libsndfile refuses the
// format or the encoding fails. Used for the tests' synthesised fixtures and
// for writing a rendered sound track.
bool encodeAudio(std::span<const float> samples, int channels, int frequency, FileFormat format,
                 std::vector<uint8_t>& out, std::string& error);

} // namespace tyx::audio
