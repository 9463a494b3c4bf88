#pragma once

#include <cstdint>

namespace tyx::vg {
class Paint;
}

namespace tyx::svg {

class Node;

// The paint that the paint controllers drive: the node's fill paint when
// `selector` is 1, else its stroke paint, for the node classes that have
// paints; null for other nodes or when that paint is absent.
vg::Paint* lookUpPaint(Node& node, uint8_t selector);

} // namespace tyx::svg
