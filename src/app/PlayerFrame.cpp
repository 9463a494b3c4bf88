#include "app/PlayerFrame.h"

#include "demo/DemoPlayer.h"
#include "rend/Device.h"

namespace tyx::app {

bool initiatePlayer(demo::DemoPlayer&, rend::Device&) {
    // The player's GPU set-up goes here; until it exists the player cannot
    // draw, and the application takes its "cannot initiate" path.
    return false;
}

void renderPlayer(demo::DemoPlayer&, rend::Device&) {}

void postProcessPlayer(demo::DemoPlayer&, rend::Device&) {}

void terminatePlayer(demo::DemoPlayer& player) {
    player.music().stopTriggers(player.triggers);
    player.music().stopMusic();
}

} // namespace tyx::app
