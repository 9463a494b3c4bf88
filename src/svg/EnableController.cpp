/*
 * Switches its node's Enabled flag from a required envelope each time it is applied.
 */
#include "svg/EnableController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class EnableControllerCreator final : public core::CreatorFor<EnableController> {};
static EnableControllerCreator creatorEnableController;

namespace {
constexpr io::ChunkHeader header("ENAB", 1, 1);
}

template <class Self, class Ar> bool EnableController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && requiredEnvelope(ar, self.e);
}

bool EnableController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool EnableController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> EnableController::clone() const { return core::copyFields(*this); }

void EnableController::apply(Node& node, double time) {
    // The value must exceed 0.5: 0.5 itself disables the node and 0.51 enables it; without an
    // envelope the flag keeps its state.
    if (e) node.setFlag(Node::Enabled, e->evaluate(time) > 0.5);
}

} // namespace tyx::svg
