/*
 * Turns its node toward an optional target by writing its rotation offset, and leaves the rotation
 * field itself as it is.
 */
#include "svg/LookAtController.h"

#include <cmath>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class LookAtControllerCreator final : public core::CreatorFor<LookAtController> {};
static LookAtControllerCreator lookAtControllerCreator;

namespace {
constexpr io::ChunkHeader header("LACT", 1, 1);
}

template <class Self, class Ar> bool LookAtController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && ar.optionalPointer(self.target);
}

bool LookAtController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool LookAtController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> LookAtController::clone() const { return core::copyFields(*this); }

void LookAtController::apply(Node& node, double) {
    // Without a target, the offset keeps its last value.
    if (!target) return;
    // A target straight above, d = (0, 1), gives pi/2; a target at the same translation gives
    // atan2(0, 0) = 0.
    const math::Vec2 d = target->transform().translation - node.transform().translation;
    node.transform().rotationOffset = std::atan2(d.y, d.x);
}

} // namespace tyx::svg
