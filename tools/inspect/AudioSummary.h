#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tyx::tools {

// What a sound held in a demo file is: its container (from its first bytes)
// and, decoded in full as the player would, its length.
struct AudioSummary {
    std::string format;  // "WAV", "FLAC", "Ogg Vorbis", "Ogg Opus", "MP3", "AIFF" or "unknown"
    bool decoded = false;
    double seconds = 0;  // when decoded
    std::string error;   // why it could not be decoded
};

// Empty `bytes` give format "none" and no error.
AudioSummary summariseAudio(std::span<const uint8_t> bytes);

// The container named by the first bytes of a sound file.
std::string audioFormatName(std::span<const uint8_t> bytes);

} // namespace tyx::tools
