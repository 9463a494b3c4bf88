/*
 * Feeds a morph model the value of its position envelope at the given time; apply() ignores other
 * node classes and does nothing while the envelope is absent.
 */
#include "svg/MorphModelController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/MorphModel.h"

namespace tyx::svg {

class MorphModelControllerCreator final : public core::CreatorFor<MorphModelController> {};
static MorphModelControllerCreator morphModelControllerCreator;

namespace {
constexpr io::ChunkHeader header("MOCT", 1, 1);
}

template <class Self, class Ar> bool MorphModelController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    // The chunk header, then the position envelope, which the stream must contain.
    return ar.code(header, found) && requiredEnvelope(ar, self.position);
}

bool MorphModelController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool MorphModelController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> MorphModelController::clone() const { return core::copyFields(*this); }

void MorphModelController::apply(Node& node, double time) {
    if (auto* morph = dynamic_cast<MorphModel*>(&node); morph && position)
        morph->setMorphPosition(float(position->evaluate(time)));
}

} // namespace tyx::svg
