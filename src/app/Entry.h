#pragma once

#include <string>

#include "app/PlayerOptions.h"

namespace tyx::app {

// The whole run of the player: opens "demo.log" in the working directory,
// logs the live-object count, runs a Quorla over `demoPath` (launcher, window,
// frame loop, close), logs any exception that escapes, logs the count again
// and closes the log. Returns 0 when the demo played (or the launcher was
// cancelled); when the player could not go on it writes one line naming the
// cause (and the file) to standard error and returns 1.
int runPlayer(const std::string& demoPath);
// The same with the command line's options.
int runPlayer(const PlayerOptions& options);

} // namespace tyx::app
