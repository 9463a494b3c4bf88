/*
 * Turns a path into triangles for the geometry cache. build() first fills the builder's point and
 * contour-size lists, either with fill contours or with a stroke outline flattened at the drawing
 * scale, then checks that the outline is finite and hands it to the tessellator. The tessellator
 * writes into the builder's index and vertex lists. The key functions pack a path's style into
 * small integers so that geometry can be matched to the style it was built with. drawingScale
 * picks the scale at which a transform draws.
 */
#include "vg/PathGeometryBuilder.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"

namespace tyx::vg::cache {

uint32_t fillKey(const Path& path) { return uint32_t(path.fillRule()) & 1; }

// Each field is masked before it is shifted, so an out-of-range enum value cannot spill into its
// neighbour's bits. For example, fill rule 1, join 2, cap 1, a dash pattern set and no phase reset
// give 1 | 4 | 8 | 32 = 45.
uint32_t strokeKey(const Path& path) {
    return (uint32_t(path.fillRule()) & 1) | (uint32_t(path.joinStyle()) & 3) << 1 |
           (uint32_t(path.capStyle()) & 3) << 3 | uint32_t(bool(path.dashPattern())) << 5 |
           uint32_t(path.dashPhaseReset()) << 6;
}

uint32_t geometryKey(const Path& path, GeometryKind kind) {
    return kind == GeometryKind::Fill ? fillKey(path) : strokeKey(path);
}

// With a transform that scales x by 3 and y by 2, the rows are (3,0) and (0,2), so the result is
// sqrt(max(9, 4)) = 3. The larger stretch decides the scale, so curves are never flattened too
// coarsely along either axis.
float drawingScale(const math::Mat3& m) {
    const float row0 = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1];
    const float row1 = m.m[1][0] * m.m[1][0] + m.m[1][1] * m.m[1][1];
    return std::sqrt(std::max(row0, row1));
}

void TessellationStatistics::log() const {
    if (total == 0) return;
    core::Log& log = core::Log::instance();
    log.beginSection("TESSELLATION");
    log.print("Total: %u", unsigned(total));
    log.print("Sub  : %u", unsigned(sub));
    log.print("Re   : %u", unsigned(re));
    log.print("Usage: %u", unsigned(usage));
    log.endSection("TESSELLATION");
}

PathGeometryBuilder::PathGeometryBuilder() : tessellator_(new tess::Tessellator()) {
    tessellator_->setMemoryBudget(tessellationBudget);
    points_.reserve(initialPointCapacity);
    sizes_.reserve(initialContourCapacity);
    weights_.reserve(initialContourCapacity);
    indices_.reserve(initialIndexCapacity);
    indexCount_.reserve(initialCountCapacity);
    vertices_.reserve(initialPointCapacity);
    vertexCount_.reserve(initialCountCapacity);
}

PathGeometryBuilder::~PathGeometryBuilder() = default;

// clear() keeps each vector's capacity, so repeated builds reuse the storage reserved in the
// constructor.
void PathGeometryBuilder::clearScratch() {
    points_.clear();
    sizes_.clear();
    weights_.clear();
    indices_.clear();
    indexCount_.clear();
    vertices_.clear();
    vertexCount_.clear();
}

// A stroke's output is pointed at this builder's lists only for the duration of buildStroke. It is
// then reset, so later stroke builds of the same path do not write into these lists.
bool PathGeometryBuilder::build(Path& path, GeometryKind kind, float scale, bool nonZero) {
    clearScratch();
    if (kind == GeometryKind::Fill) {
        path.getFillContours(scale, points_, sizes_);
    } else {
        path.flattenAtScale(scale, 0.1f);
        path.setStrokeOutput({&points_, &sizes_});
        path.buildStroke();
        path.setStrokeOutput({});
    }
    if (points_.empty() || sizes_.empty()) return false;
    // Large finite coordinates can still overflow in the outline (a miter
    // tip, a cap): such an outline is refused rather than handed to the
    // sweep.
    for (const math::Vec2& p : points_)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    // Each contour gets a weight of 1, so every contour counts once toward the winding number.
    weights_.assign(sizes_.size(), 1);
    if (kind == GeometryKind::Stroke) nonZero = true;
    return tessellator_->tessellate(points_, sizes_, weights_, nonZero, indices_, indexCount_, vertices_, vertexCount_);
}

} // namespace tyx::vg::cache
