/*
 * Draws a drawable's sources at each placement under two shared limits: a nesting depth and a
 * budget of source draws per outermost draw. SourceNesting guards are stacked around each entry.
 * The outermost guard resets the budget, and each drawSourceAt call spends one unit of it.
 */
#include "svg/repeaters/Sources.h"

#include <cmath>

#include "core/Log.h"

namespace tyx::svg {

namespace {
// The frame thread is the only one that draws, so plain statics serve.
int nesting = 0;
// Source draws left in the current outermost draw.
uint64_t drawsLeft = maxSourceDrawsPerDraw;
} // namespace

SourceNesting::SourceNesting() {
    // Only the outermost guard refills the budget, so nested clones share one budget.
    if (nesting == 0) drawsLeft = maxSourceDrawsPerDraw;
    ++nesting;
}

// Decrements even when entered() was false, so the depth stays balanced.
SourceNesting::~SourceNesting() { --nesting; }

bool SourceNesting::entered() const { return nesting <= maxSourceNesting; }

void drawSourceAt(Drawable& source, vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform,
                  const math::Mat3& placement) {
    // Once the budget is spent, further draws are skipped until the next outermost guard.
    if (drawsLeft == 0) return;
    --drawsLeft;
    NodeTransform copy = transform;
    const NodeTransform& own = source.transform();
    // Parent world first, then the placement, then the source's own local matrix.
    copy.worldMatrix = transform.worldMatrix * placement * own.localMatrix;
    // The paint matrices come from the source unchanged, so the placement does not change them.
    copy.fillPaintWorldMatrix = own.fillPaintWorldMatrix;
    copy.strokePaintWorldMatrix = own.strokePaintWorldMatrix;
    source.draw(context, viewMatrix, copy);
}

void drawSourcesAtPlacements(const std::vector<core::Ref<Drawable>>& sources, const std::vector<math::Mat3>& placements,
                             vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    if (sources.empty()) return;
    // The guard exists before the check, so a refused entry still counts and unwinds.
    SourceNesting guard;
    if (!guard.entered()) return;
    for (const math::Mat3& placement : placements) {
        if (drawsLeft == 0) return;
        for (const auto& source : sources)
            if (source) drawSourceAt(*source, context, viewMatrix, transform, placement);
    }
}

void prepareSources(const std::vector<core::Ref<Drawable>>& sources, vg::Context& context) {
    SourceNesting guard;
    if (!guard.entered()) return;
    for (const auto& source : sources)
        if (source) source->prepare(context);
}

void boundSource(Drawable& source) {
    // Sources whose bounds already have area are left as they are.
    if (source.localBounds().hasArea()) return;
    SourceNesting guard;
    if (guard.entered()) source.computeBounds();
}

void collectSourceNodes(const std::vector<core::Ref<Drawable>>& sources, std::vector<Node*>& out) {
    for (const auto& source : sources)
        if (source) out.push_back(source.get());
}

bool withinLimit(uint64_t value, uint64_t limit, const char* what, const std::string& name) {
    if (value <= limit) return true;
    core::Log::instance().print("SVG: %s %llu of \"%s\" is above the limit of %llu", what, (unsigned long long)value,
                                name.c_str(), (unsigned long long)limit);
    return false;
}

int64_t clampedCount(double value, int64_t low, int64_t high) {
    if (!(value >= double(low))) return low; // NaN as well
    if (value >= double(high)) return high;
    // Truncates toward zero: (3.9, 0, 10) gives 3 and (-0.5, -1, 10) gives 0.
    return int64_t(value);
}

} // namespace tyx::svg
