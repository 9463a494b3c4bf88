#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tyx::svg {
class Node;
class System;
} // namespace tyx::svg

namespace tyx::tools {

// Adds what a text, path text, image, colour transform or scissor node holds
// to its entry: strings, font and image names (as the system registers
// them), sizes, modes and operations. Other nodes are left as they are.
void describeTextImageNode(const svg::Node& node, const svg::System& system, nlohmann::ordered_json& entry);

// The same as a short line suffix (empty for other nodes).
std::string formatTextImageNode(const nlohmann::ordered_json& entry);

} // namespace tyx::tools
