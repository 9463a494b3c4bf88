/*
 * Drives a node's scale from the single envelope s, the same value on both axes, and streams it
 * under a "USCT" chunk header.
 */
#include "svg/UniformScaleController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class UniformScaleControllerCreator final : public core::CreatorFor<UniformScaleController> {};
static UniformScaleControllerCreator creatorUniformScaleController;

namespace {
constexpr io::ChunkHeader header("USCT", 1, 1);
}

template <class Self, class Ar> bool UniformScaleController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    // After the header, s is the only field, read and written as an optional envelope.
    return ar.code(header, found) && optionalEnvelope(ar, self.s);
}

bool UniformScaleController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool UniformScaleController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> UniformScaleController::clone() const { return core::copyFields(*this); }

void UniformScaleController::apply(Node& node, double time) {
    // Without an envelope, the node's scale is left as it was.
    if (!s) return;
    // The double result is narrowed to float and used for both axes: s(t) = 1.5 gives a scale of
    // (1.5, 1.5).
    const float value = float(s->evaluate(time));
    node.transform().scale = {value, value};
}

} // namespace tyx::svg
