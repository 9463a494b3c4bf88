/*
 * Animates a node's pivot point from two optional envelopes, one per axis; apply runs at each time
 * it is given and writes straight into the node's transform.
 */
#include "svg/PivotPointController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class PivotPointControllerCreator final : public core::CreatorFor<PivotPointController> {};
static PivotPointControllerCreator creatorPivotPointController;

namespace {
constexpr io::ChunkHeader header("TYXT", 1, 1);
}

template <class Self, class Ar> bool PivotPointController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    // x is read or written before y, and the chain stops at the first step that fails, so a short
    // stream leaves the later fields as they were.
    return ar.code(header, found) && optionalEnvelope(ar, self.x) && optionalEnvelope(ar, self.y);
}

bool PivotPointController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PivotPointController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> PivotPointController::clone() const { return core::copyFields(*this); }

void PivotPointController::apply(Node& node, double time) {
    drive(x, time, node.transform().pivot.x);
    drive(y, time, node.transform().pivot.y);
}

} // namespace tyx::svg
