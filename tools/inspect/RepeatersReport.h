#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tyx::svg {
class Node;
}

namespace tyx::tools {

// The layout of a node that draws others or picks its picture from the time
// (clones, transformers, path sequences, spider graphs): sources by name,
// counts and layout parameters. Null for other nodes.
nlohmann::ordered_json describeRepeaterLayout(const svg::Node& node);

// A layout object as one line of "key=value" pairs.
std::string formatLayout(const nlohmann::ordered_json& layout);

} // namespace tyx::tools
