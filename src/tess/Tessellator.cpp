#include "tess/Tessellator.h"

namespace tyx::tess {

// Placeholder until the sweep lands: produces nothing.
Tessellator::Tessellator() = default;
Tessellator::~Tessellator() = default;

bool Tessellator::tessellate(std::span<const math::Vec2>, std::span<const int32_t>, std::span<const int32_t>, bool,
                             std::vector<int32_t>&, std::vector<int32_t>& indexCount, std::vector<math::Vec2>&,
                             std::vector<int32_t>& vertexCount) {
    indexCount.assign(1, 0);
    vertexCount.assign(1, 0);
    return false;
}

} // namespace tyx::tess
