/*
 * Reads, writes and applies a controller that sets a GridClone's columns, rows and cell spacing
 * from whichever of its four optional envelopes are present, then rebuilds the grid's placements.
 */
#include "svg/repeaters/GridCloneController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/repeaters/GridClone.h"

namespace tyx::svg {

class GridCloneControllerCreator final : public core::CreatorFor<GridCloneController> {};
static GridCloneControllerCreator gridCloneControllerCreator;

namespace {
constexpr io::ChunkHeader header("GRCT", 1, 1);

void driveCells(const core::Ref<math::Envelope>& envelope, double time, int32_t& field) {
    // The value is clamped to 0 through maxPlacements - 1 and then 1 is added, so each count lies
    // between 1 and maxPlacements; for example, 2.7 truncates to 2 and gives 3.
    if (envelope) field = int32_t(clampedCount(envelope->evaluate(time), 0, int64_t(maxPlacements) - 1) + 1);
}
} // namespace

template <class Self, class Ar> bool GridCloneController::fields(Self& self, Ar& ar) {
    return ar.chunk(header) && optionalEnvelope(ar, self.columns) && optionalEnvelope(ar, self.rows) &&
           optionalEnvelope(ar, self.spacingX) && optionalEnvelope(ar, self.spacingY);
}

bool GridCloneController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool GridCloneController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> GridCloneController::clone() const { return core::copyFields(*this); }

void GridCloneController::apply(Node& node, double time) {
    auto* grid = dynamic_cast<GridClone*>(&node);
    if (!grid) return;
    driveCells(columns, time, grid->columns);
    driveCells(rows, time, grid->rows);
    drive(spacingX, time, grid->cellSpacing.x);
    drive(spacingY, time, grid->cellSpacing.y);
    // A grid of more cells than maxPlacements lays out none (cellCount()).
    grid->computeBounds();
}

} // namespace tyx::svg
