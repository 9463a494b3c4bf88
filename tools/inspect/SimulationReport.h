#pragma once

#include <sstream>

#include <nlohmann/json.hpp>

namespace tyx::svg {
class Node;
}

namespace tyx::tools {

// Adds a "simulation" entry to a node's report when the node is a particle
// system, an emitter, a force, a collider, a spring system or a shape spray:
// its parameters, the objects it drives and its pool sizes.
void describeSimulation(const svg::Node& node, nlohmann::ordered_json& entry);

// The node's "simulation" entry as indented text lines, if it has one.
void formatSimulation(std::ostringstream& out, const nlohmann::ordered_json& node, int depth);

} // namespace tyx::tools
