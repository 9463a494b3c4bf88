#pragma once

#include <vector>

#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::svg {

class Node;

// Checks the objects of a linked load for drawables that would draw
// themselves: a clone naming itself, its ancestor, or another clone that
// names it back. A drawable reaches the nodes its sources name (SourceHolder)
// and its drawable children. Logs the first node found on a loop and returns
// false when there is one.
bool checkSourceCycles(const std::vector<core::Ref<core::Object>>& objects);
// The same check given only the nodes among the objects that are source
// holders, in the objects' order.
bool checkSourceHolderCycles(const std::vector<Node*>& holders);

} // namespace tyx::svg
