#pragma once

#include <string>
#include <vector>

#include "compose/Diagnostics.h"

namespace tyx::demo {
class DemoPlayer;
}

namespace tyx::compose {

// Fills `player` (fresh, with its own configuration) from the description
// file. Every file the description refers to (SVG, song, samples, shaders)
// is appended to `dependencies`, the description itself first, including
// files that could not be read. Returns false when an error was reported.
bool buildDemo(const std::string& descriptionFile, demo::DemoPlayer& player, Diagnostics& diagnostics,
               std::vector<std::string>& dependencies);

// buildDemo, then the demo file `output` (gzip for ".tyz"): written to a
// temporary file beside it and renamed over it only when everything
// succeeded, so a failed build leaves no file and keeps an older one.
bool composeDemo(const std::string& descriptionFile, const std::string& output, Diagnostics& diagnostics,
                 std::vector<std::string>& dependencies);

} // namespace tyx::compose
