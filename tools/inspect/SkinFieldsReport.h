#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tyx::svg {
class Node;
}

namespace tyx::tools {

// Adds what a skinned model, a bone, a field, an object layer or an object
// grid holds (bone counts and names, grid and value sizes, placements,
// sources) to the node's report entry, under "skin" or "field". Other nodes
// are left alone.
void describeSkinFields(const svg::Node& node, nlohmann::ordered_json& entry);

// Those details as text for the end of the node's summary line ("" when the
// entry has none).
std::string formatSkinFields(const nlohmann::ordered_json& entry);

} // namespace tyx::tools
