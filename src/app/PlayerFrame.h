#pragma once

namespace tyx::demo {
class DemoPlayer;
}
namespace tyx::rend {
class Device;
}

namespace tyx::app {

// Where the application hands the demo player its GPU work. The player's GPU
// set-up (drawing context, render targets, post effects, data textures and
// the audio output that goes with them) plugs in behind these four calls;
// the application's frame order around them stays as it is.

// Prepares the player to draw through `device` (current context). Returns
// false while the player has no GPU set-up of its own.
bool initiatePlayer(demo::DemoPlayer& player, rend::Device& device);
// Draws the frame at the player's time into its multisample target and
// resolves it.
void renderPlayer(demo::DemoPlayer& player, rend::Device& device);
// Filters the resolved frame and composes it into the window.
void postProcessPlayer(demo::DemoPlayer& player, rend::Device& device);
// Releases what initiatePlayer made and stops the music; safe when
// initiatePlayer failed or never ran.
void terminatePlayer(demo::DemoPlayer& player);

} // namespace tyx::app
