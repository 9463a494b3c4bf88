/*
 * Animates a node's x and y scale from two envelopes, one per axis, written into the node's
 * transform on each apply.
 */
#include "svg/ScaleController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class ScaleControllerCreator final : public core::CreatorFor<ScaleController> {};
static ScaleControllerCreator creatorScaleController;

namespace {
constexpr io::ChunkHeader header("SCCT", 1, 1);
}

template <class Self, class Ar> bool ScaleController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && optionalEnvelope(ar, self.x) && optionalEnvelope(ar, self.y);
}

bool ScaleController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ScaleController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> ScaleController::clone() const { return core::copyFields(*this); }

// Each axis goes through its own drive call, x then y; complete() asks for both envelopes, while
// the stream allows either to be absent.
void ScaleController::apply(Node& node, double time) {
    drive(x, time, node.transform().scale.x);
    drive(y, time, node.transform().scale.y);
}

} // namespace tyx::svg
