#pragma once

#include "demo/DemoPlayer.h"

namespace tyx::test {

// Fills `player` with one scene "repeaters" on lane 0 that holds every
// clone, transformer, path sequence and spider graph class with a
// controller each where the class has one.
void buildRepeaterDemo(demo::DemoPlayer& player);

} // namespace tyx::test
