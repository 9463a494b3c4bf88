#include "tess/Tessellator.h"

#include "core/Log.h"
#include "tess/Sweep.h"

namespace tyx::tess {

Tessellator::Tessellator() : sweep_(std::make_unique<Sweep>()) {}
Tessellator::~Tessellator() = default;

bool Tessellator::tessellate(std::span<const math::Vec2> points, std::span<const int32_t> contourSizes,
                             std::span<const int32_t> contourWeights, bool nonZero, std::vector<int32_t>& indices,
                             std::vector<int32_t>& indexCount, std::vector<math::Vec2>& vertices,
                             std::vector<int32_t>& vertexCount) {
    Sweep::Result result = sweep_->run(points, contourSizes, contourWeights, nonZero, indices, vertices);
    if (result == Sweep::Result::badInput)
        core::Log::instance().write("Tessellator: contours refused (sizes, weights or coordinates out of range)");
    else if (result == Sweep::Result::crossingLimit)
        core::Log::instance().write("Tessellator: crossing limit reached, nothing built");
    const bool built = result == Sweep::Result::triangles;
    indexCount.assign(1, built ? static_cast<int32_t>(indices.size()) : 0);
    vertexCount.assign(1, built ? static_cast<int32_t>(vertices.size()) : 0);
    return built;
}

} // namespace tyx::tess
