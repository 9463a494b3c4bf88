#pragma once

#include <string>

namespace tyx::app {

// The whole run of the player: opens "demo.log" in the working directory,
// logs the live-object count, runs a Quorla over `demoPath` (launcher, window,
// frame loop, close), logs any exception that escapes, logs the count again
// and closes the log. Always returns 0.
int runPlayer(const std::string& demoPath);

} // namespace tyx::app
