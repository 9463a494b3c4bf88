#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tyx::gen {

// The demo's music, synthesised: stereo float frames at `frequency` Hz,
// interleaved, peak 0.8. Four-bar chord loop (Am F C G) at `beatsPerMinute`
// with kick, hi-hat, bass, an arpeggiated lead and a pad; the last second
// fades out. Deterministic.
std::vector<float> synthesiseSong(double seconds, int beatsPerMinute, int frequency);
// A short snare-like hit (about 0.35 s), stereo.
std::vector<float> synthesiseHit(int frequency);
// Ogg Vorbis file bytes of stereo frames; empty with a message on failure.
std::vector<uint8_t> encodeOgg(const std::vector<float>& frames, int frequency);
// The song's file name, carrying its tempo: "tyx_theme_bpm_<bpm>.ogg".
std::string songFileName(int beatsPerMinute);

} // namespace tyx::gen
