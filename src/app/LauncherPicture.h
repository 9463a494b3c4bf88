#pragma once

#include <cstdint>
#include <span>

namespace tyx::app {

// The launcher's picture: a 256 x 142 PNG (8-bit palette) built into the
// program from resources/launcher.png.
std::span<const uint8_t> launcherPicture();

} // namespace tyx::app
