// Any bytes loaded as a demo file must end in a loaded demo or a failed load:
// never a crash, a hang, a leak or an unbounded allocation. Loading needs no
// window, GPU or audio device.
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tyx::demo::DemoConfig config;
    tyx::demo::DemoPlayer player(&config);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        player.loadFrom(in, "fuzz");
    } catch (const std::exception&) {
        // A failed load; the player is reset below either way.
    }
    player.reset();
    player.clearEffects();
    return 0;
}
