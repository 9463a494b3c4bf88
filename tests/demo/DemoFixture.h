#pragma once

#include <string>

#include "demo/DemoPlayer.h"

namespace tyx::test {

// Fills `player` with a demo that uses every scene class, every controller,
// morph models, images, a font, lanes, triggers, samples, a custom effect,
// configuration entries and all nineteen channels.
void buildFullDemo(demo::DemoPlayer& player);

// The demo file bytes of `player`.
std::string demoBytes(const demo::DemoPlayer& player);

} // namespace tyx::test
