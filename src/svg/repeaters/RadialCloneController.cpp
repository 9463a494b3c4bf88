/*
 * Animates a radial clone's count, angles and radius from optional envelopes and streams them as a
 * "RACT" chunk. apply writes each value whose envelope is present into the clone, then always
 * rebuilds its placements.
 */
#include "svg/repeaters/RadialCloneController.h"

#include <algorithm>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/repeaters/RadialClone.h"

namespace tyx::svg {

class RadialCloneControllerCreator final : public core::CreatorFor<RadialCloneController> {};
static RadialCloneControllerCreator radialCloneControllerCreator;

namespace {
constexpr io::ChunkHeader header("RACT", 1, 1);
}

template <class Self, class Ar> bool RadialCloneController::fields(Self& self, Ar& ar) {
    return ar.chunk(header) && optionalEnvelope(ar, self.count) && optionalEnvelope(ar, self.startAngle) &&
           optionalEnvelope(ar, self.endAngle) && optionalEnvelope(ar, self.radius);
}

bool RadialCloneController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool RadialCloneController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> RadialCloneController::clone() const { return core::copyFields(*this); }

void RadialCloneController::apply(Node& node, double time) {
    auto* clone = dynamic_cast<RadialClone*>(&node);
    if (!clone) return;
    // Clamping to 0..maxPlacements-1 before adding one keeps the count between 1 and
    // maxPlacements: 2.6 gives 3, and a negative value or NaN gives 1.
    if (count) clone->count = uint64_t(clampedCount(count->evaluate(time), 0, int64_t(maxPlacements) - 1) + 1);
    drive(startAngle, time, clone->startAngle);
    drive(endAngle, time, clone->endAngle);
    // The 0.01 floor keeps a driven radius away from the centre case, where copies stand unturned.
    if (radius) clone->radius = std::max(0.01f, float(radius->evaluate(time)));
    // Rebuilt on every apply, whether or not anything changed.
    clone->computeBounds();
}

} // namespace tyx::svg
