#pragma once

#include "demo/DemoPlayer.h"

namespace tyx::test {

// Fills `player` with one scene "sim" (lane 0, rows 0 to 64) holding every
// simulation class: a particle system fed by all five emitters under every
// force and collider, a spring chain with all three functions and a shape
// spray with its controller.
void buildSimulationDemo(demo::DemoPlayer& player);

} // namespace tyx::test
