#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/Mixer.h"
#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::demo {

// One entry of the demo's sample table: a whole audio file that triggers
// play. Reference-counted so that triggers can point at it while the table
// is owned by the player. Not written through the factory: the player reads
// and writes the table itself.
class DemoSample : public core::Object {
public:
    std::string name;          // kept and written back, never used for lookup
    std::vector<uint8_t> data; // the audio file, whole
    audio::Handle handle = 0;  // sample handle once loaded, 0 = not loaded
};

// Plays a sample when the music time reaches `row`.
struct SampleTrigger {
    core::Ref<DemoSample> sample; // stored in the demo file as an index into the sample table
    float volume = 1.0f;          // [0, 1]
    float pan = 0.0f;             // -1 left .. 1 right
    audio::Handle channel = 0;    // taken from the sample on first firing, then kept
    int32_t row = 0;              // music time in rows at which it fires
};

} // namespace tyx::demo
