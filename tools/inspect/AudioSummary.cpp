/*
 * Identifies a sound's container from its leading magic bytes and decodes the whole sound at the
 * player's output frequency to measure its length. summariseAudio names the format first and then
 * decodes independently, so a sound whose container is "unknown" can still decode, and a
 * recognised one can still fail.
 */
#include "AudioSummary.h"

#include <algorithm>
#include <cstring>

#include "audio/Codec.h"
#include "demo/Music.h"

namespace tyx::tools {

namespace {

bool startsWith(std::span<const uint8_t> bytes, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    // The size check comes first, so memcmp never reads past the end of a short buffer.
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

// The codec of an Ogg stream names itself in its first packet.
bool oggCarries(std::span<const uint8_t> bytes, const char* codec) {
    // Only the first 256 bytes are searched, where the first packet's codec name appears.
    const auto head = bytes.first(std::min<size_t>(bytes.size(), 256));
    const size_t n = std::strlen(codec);
    return std::search(head.begin(), head.end(), codec, codec + n) != head.end();
}

} // namespace

std::string audioFormatName(std::span<const uint8_t> bytes) {
    if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WAVE")) return "WAV";
    if (startsWith(bytes, 0, "fLaC")) return "FLAC";
    if (startsWith(bytes, 0, "OggS")) {
        // The order of these checks decides the name when more than one of these strings occurs in
        // the first 256 bytes.
        if (oggCarries(bytes, "OpusHead")) return "Ogg Opus";
        if (oggCarries(bytes, "vorbis")) return "Ogg Vorbis";
        if (oggCarries(bytes, "FLAC")) return "Ogg FLAC";
        return "Ogg";
    }
    if (startsWith(bytes, 0, "FORM") && (startsWith(bytes, 8, "AIFF") || startsWith(bytes, 8, "AIFC"))) return "AIFF";
    // 0xFF followed by a byte whose top three bits are set is the MPEG frame sync, for example FF
    // FB.
    if (startsWith(bytes, 0, "ID3") || (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0))
        return "MP3";
    return "unknown";
}

AudioSummary summariseAudio(std::span<const uint8_t> bytes) {
    AudioSummary summary;
    if (bytes.empty()) {
        summary.format = "none";
        return summary;
    }
    summary.format = audioFormatName(bytes);
    audio::Pcm pcm;
    summary.decoded = audio::decodeAudio(bytes, demo::Music::outputFrequency, pcm, summary.error);
    // The length is frames divided by the output frequency, so N frames at F Hz give N / F
    // seconds.
    if (summary.decoded) summary.seconds = double(pcm.frameCount()) / double(demo::Music::outputFrequency);
    return summary;
}

} // namespace tyx::tools
