#pragma once

#include <nlohmann/json.hpp>

namespace tyx::demo {
class DemoPlayer;
}

namespace tyx::tools {

// Everything a loaded demo holds, as a JSON document: scenes with their node
// trees, images, fonts, lanes, triggers, effects, channels, configuration,
// song and samples.
nlohmann::ordered_json describeDemo(const demo::DemoPlayer& player);

// The same document as readable text.
std::string formatReport(const nlohmann::ordered_json& report);

} // namespace tyx::tools
