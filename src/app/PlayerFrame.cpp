#include "app/PlayerFrame.h"

#include "demo/DemoPlayer.h"
#include "rend/Device.h"

namespace tyx::app {

bool initiatePlayer(demo::DemoPlayer& player, rend::Device& device) { return player.initiate(&device); }

void renderPlayer(demo::DemoPlayer& player, rend::Device&) { player.render(); }

void postProcessPlayer(demo::DemoPlayer& player, rend::Device&) { player.postProcess(); }

void terminatePlayer(demo::DemoPlayer& player) {
    // Safe without a successful initiate: there is then nothing on the GPU
    // to release, and the music and samples are stopped either way.
    player.terminate();
}

} // namespace tyx::app
