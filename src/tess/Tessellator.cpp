/*
 * Each call becomes one Sweep::run, which owns all working memory, and the outcome is then
 * reported. An exception from the run makes the sweep abandon its records so the next call starts
 * clean, and the call is treated as out of memory. Statistics are cleared, then filled from the
 * sweep's last-run counters however the run ended, and every refusal is logged.
 */
#include "tess/Tessellator.h"

#include <exception>

#include "core/Log.h"
#include "tess/Sweep.h"

namespace tyx::tess {

Tessellator::Tessellator() : sweep_(std::make_unique<Sweep>()) {}
Tessellator::~Tessellator() = default;

void Tessellator::setMemoryBudget(int64_t bytes) { sweep_->setMemoryBudget(bytes); }
int64_t Tessellator::memoryBudget() const { return sweep_->memoryBudget(); }

bool Tessellator::tessellate(std::span<const math::Vec2> points, std::span<const int32_t> contourSizes,
                             std::span<const int32_t> contourWeights, bool nonZero, std::vector<int32_t>& indices,
                             std::vector<int32_t>& indexCount, std::vector<math::Vec2>& vertices,
                             std::vector<int32_t>& vertexCount) {
    // Cleared first so that flags from an earlier call, such as outOfMemory, do not carry over.
    statistics_ = Statistics{};
    // Stays `nothing` when run throws, so the checks below count the call as unbuilt.
    Sweep::Result result = Sweep::Result::nothing;
    try {
        result = sweep_->run(points, contourSizes, contourWeights, nonZero, indices, vertices);
    } catch (const std::exception&) {
        // Only allocations throw in a run: the record pools, the work arrays
        // or the output lists.
        sweep_->abandon();
        statistics_.outOfMemory = true;
    }
    statistics_.crossings = sweep_->lastCrossingCount();
    statistics_.workBytes = sweep_->lastWorkBytes();
    // Any result other than `triangles` reports zero triangles.
    statistics_.triangles = result == Sweep::Result::triangles ? sweep_->lastTriangleCount() : 0;
    statistics_.overBudget = result == Sweep::Result::memoryBudget;
    core::Log& log = core::Log::instance();
    if (result == Sweep::Result::badInput)
        log.write("Tessellator: contours refused (sizes, weights or coordinates out of range)");
    else if (result == Sweep::Result::crossingLimit)
        log.write("Tessellator: crossing limit reached, nothing built");
    else if (statistics_.overBudget)
        log.print("Tessellator: memory budget of %lld bytes reached (%lld crossings, %lld bytes), nothing built",
                  static_cast<long long>(sweep_->memoryBudget()), static_cast<long long>(statistics_.crossings),
                  static_cast<long long>(statistics_.workBytes));
    else if (statistics_.outOfMemory)
        log.print("Tessellator: out of memory (%lld crossings, %lld bytes), nothing built",
                  static_cast<long long>(statistics_.crossings), static_cast<long long>(statistics_.workBytes));
    const bool built = result == Sweep::Result::triangles;
    // On failure `indices` and `vertices` keep their earlier contents, so the counts hold 0
    // instead of those sizes.
    indexCount.assign(1, built ? static_cast<int32_t>(indices.size()) : 0);
    vertexCount.assign(1, built ? static_cast<int32_t>(vertices.size()) : 0);
    return built;
}

} // namespace tyx::tess
