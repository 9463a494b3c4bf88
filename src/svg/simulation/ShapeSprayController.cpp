/*
 * Reads, writes, copies and applies the envelope controller of a shape spray. One field order in
 * fields serves reading, writing and copying alike. apply evaluates each present envelope at the
 * given time and overwrites the matching spray field, so the value it sets stays until the next
 * apply.
 */
#include "svg/simulation/ShapeSprayController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/simulation/ShapeSpray.h"

namespace tyx::svg {

class ShapeSprayControllerCreator final : public core::CreatorFor<ShapeSprayController> {};
static ShapeSprayControllerCreator shapeSprayControllerCreator;

namespace {
// fields stops at the first member that fails, starting with this chunk, so a partly read record
// reports false.
constexpr io::ChunkHeader header("SPCT", 1, 2);
}

template <class Self, class Ar> bool ShapeSprayController::fields(Self& self, Ar& ar) {
    return ar.chunk(header) && optionalEnvelope(ar, self.particleSpeed) && optionalEnvelope(ar, self.particleDecay) &&
           optionalEnvelope(ar, self.emitCount) && optionalEnvelope(ar, self.particleSize) &&
           optionalEnvelope(ar, self.sizeDecay) && optionalEnvelope(ar, self.pathPosition) &&
           optionalEnvelope(ar, self.emitterScale) && optionalEnvelope(ar, self.emitterRotation);
}

bool ShapeSprayController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ShapeSprayController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

// True when any of the eight envelope references is set.
bool ShapeSprayController::complete() const {
    return particleSpeed || particleDecay || emitCount || particleSize || sizeDecay || pathPosition || emitterScale ||
           emitterRotation;
}

core::Ref<Controller> ShapeSprayController::clone() const { return core::copyFields(*this); }

void ShapeSprayController::apply(Node& node, double time) {
    auto* spray = dynamic_cast<ShapeSpray*>(&node);
    if (!spray) return;
    drive(particleSpeed, time, spray->particleSpeed);
    drive(particleDecay, time, spray->particleDecay);
    drive(emitCount, time, spray->emitCount);
    drive(particleSize, time, spray->particleSize);
    drive(sizeDecay, time, spray->sizeDecay);
    // The spray's pathPosition is a double while the other driven fields are floats, so it is
    // assigned straight from the envelope's value.
    if (pathPosition) spray->pathPosition = pathPosition->evaluate(time);
    drive(emitterScale, time, spray->emitterScale);
    drive(emitterRotation, time, spray->emitterRotation);
}

} // namespace tyx::svg
