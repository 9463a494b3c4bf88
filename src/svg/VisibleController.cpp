/*
 * Sets or clears a node's Visible flag from the envelope e and streams it under a "VISI" chunk
 * header.
 */
#include "svg/VisibleController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class VisibleControllerCreator final : public core::CreatorFor<VisibleController> {};
static VisibleControllerCreator creatorVisibleController;

namespace {
constexpr io::ChunkHeader header("VISI", 1, 1);
}

template <class Self, class Ar> bool VisibleController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    // e goes through requiredEnvelope, where the translate and scale controllers use
    // optionalEnvelope.
    return ar.code(header, found) && requiredEnvelope(ar, self.e);
}

bool VisibleController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool VisibleController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> VisibleController::clone() const { return core::copyFields(*this); }

void VisibleController::apply(Node& node, double time) {
    // The test is strict: e(t) of exactly 0.5 clears Visible, and 0.51 sets it. Without e, the
    // flag is not touched.
    if (e) node.setFlag(Node::Visible, e->evaluate(time) > 0.5);
}

} // namespace tyx::svg
