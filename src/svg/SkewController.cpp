/*
 * Animates a node's skew from two optional angle envelopes, turning each angle into the slope that
 * the transform stores.
 */
#include "svg/SkewController.h"

#include <cmath>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class SkewControllerCreator final : public core::CreatorFor<SkewController> {};
static SkewControllerCreator creatorSkewController;

namespace {
constexpr io::ChunkHeader header("SKCT", 1, 1);
}

template <class Self, class Ar> bool SkewController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && optionalEnvelope(ar, self.x) && optionalEnvelope(ar, self.y);
}

bool SkewController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SkewController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> SkewController::clone() const { return core::copyFields(*this); }

void SkewController::apply(Node& node, double time) {
    // The tangent maps the angle to a shear factor: 0 gives 0, π/4 gives 1, and angles near ±π/2
    // give very large values. An absent envelope leaves that axis untouched.
    if (x) node.transform().skew.x = float(std::tan(x->evaluate(time)));
    if (y) node.transform().skew.y = float(std::tan(y->evaluate(time)));
}

} // namespace tyx::svg
