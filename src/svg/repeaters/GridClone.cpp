/*
 * Serializes and lays out a grid repeater. computeBounds fills instances with one translation per
 * cell, centred on the origin and filled row by row. draw rebuilds them when they are empty and
 * draws every source at every placement. clone copies the source references as they are.
 */
#include "svg/repeaters/GridClone.h"

#include "core/Factory.h"

namespace tyx::svg {

class GridCloneCreator final : public core::CreatorFor<GridClone> {};
static GridCloneCreator gridCloneCreator;

namespace {
constexpr io::ChunkHeader gridCloneHeader("GRDC", 1, 1);
}

GridClone::GridClone() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

// "GRDC", drawable data, cellSpacing, columns, rows, then the sources (a
// count and that many pointer records).
template <class Self, class Ar> bool GridClone::describe(Self& self, Ar& ar) {
    if (!ar.chunk(gridCloneHeader) || !Drawable::fields(self, ar) || !ar(self.cellSpacing, self.columns, self.rows))
        return false;
    if constexpr (Ar::reading) {
        // The product is taken in 64 bits so that large columns and rows cannot overflow before
        // the limit check; non-positive sizes pass and lay out no cells.
        const int64_t cells = int64_t(self.columns) * int64_t(self.rows);
        if (self.columns > 0 && self.rows > 0 &&
            !withinLimit(uint64_t(cells), maxPlacements, "grid clone cell count", self.name()))
            return false;
        self.instances.clear();
    }
    return sourcePointers(ar, self.sources, self.name());
}

TYX_DEFINE_FIELDS(GridClone)

bool GridClone::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool GridClone::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> GridClone::clone() const {
    core::Ref<GridClone> copy(new GridClone);
    copyTo(*copy);
    copy->cellSpacing = cellSpacing;
    copy->columns = columns;
    copy->rows = rows;
    copy->sources = sources;
    return copy;
}

uint64_t GridClone::cellCount() const {
    if (columns <= 0 || rows <= 0) return 0;
    const uint64_t cells = uint64_t(columns) * uint64_t(rows);
    return cells <= maxPlacements ? cells : 0;
}

void GridClone::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // Empty placements follow a read or come from a grid without cells; a grid without cells
    // rebuilds at each draw and stays empty.
    if (instances.empty()) computeBounds();
    drawSourcesAtPlacements(sources, instances, context, viewMatrix, transform);
}

void GridClone::computeBounds() {
    instances.resize(cellCount());
    if (instances.empty()) return;
    // Example: 3 columns, 2 rows and spacing (10, 5) give midColumn 1 and midRow 0.5, so row 0
    // sits at x -10, 0, 10 with y -2.5, and row 1 at the same x with y 2.5.
    const float midColumn = float(columns - 1) / 2, midRow = float(rows - 1) / 2;
    size_t i = 0;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            instances[i++] =
                math::Mat3::translation((float(c) - midColumn) * cellSpacing.x, (float(r) - midRow) * cellSpacing.y);
}

void GridClone::prepare(vg::Context& context) { prepareSources(sources, context); }

void GridClone::releaseLinks() {
    sources.clear();
    Drawable::releaseLinks();
}

void GridClone::collectSources(std::vector<Node*>& out) const { collectSourceNodes(sources, out); }

} // namespace tyx::svg
