/*
 * Animates a node's rotation from one optional envelope, evaluated at each apply time and handed
 * to drive with the transform's rotation field.
 */
#include "svg/RotationController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class RotationControllerCreator final : public core::CreatorFor<RotationController> {};
static RotationControllerCreator creatorRotationController;

namespace {
constexpr io::ChunkHeader header("ROCT", 1, 1);
}

template <class Self, class Ar> bool RotationController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    // The stream order is the header, then the envelope; complete() is false while r is absent.
    return ar.code(header, found) && optionalEnvelope(ar, self.r);
}

bool RotationController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool RotationController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> RotationController::clone() const { return core::copyFields(*this); }

void RotationController::apply(Node& node, double time) { drive(r, time, node.transform().rotation); }

} // namespace tyx::svg
