#pragma once

#include <cstdint>

namespace tyx::vg {
class Paint;
}

namespace tyx::svg {

class Node;

// The paint that the paint controllers drive: for models, texts and path
// texts the fill paint when `selector` is 1, else the stroke paint; for image
// nodes their one paint whatever the selector; null for other nodes or when
// that paint is absent.
vg::Paint* lookUpPaint(Node& node, uint8_t selector);

} // namespace tyx::svg
