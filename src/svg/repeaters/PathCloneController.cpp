/*
 * Animates a path clone's count, offset and spacing from envelopes and streams the controller as a
 * "PCCL" chunk of three optional envelopes. apply writes the evaluated values into the clone and
 * sets its dirty flag only on a real change. It then calls computeBounds, which rebuilds the
 * placements only when they are dirty.
 */
#include "svg/repeaters/PathCloneController.h"

#include <cmath>
#include <cstdint>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/repeaters/PathClone.h"

namespace tyx::svg {

class PathCloneControllerCreator final : public core::CreatorFor<PathCloneController> {};
static PathCloneControllerCreator pathCloneControllerCreator;

namespace {
constexpr io::ChunkHeader header("PCCL", 1, 2);
constexpr double tiny = 1e-20;

// The field and flag stay untouched when there is no envelope or the value moves by less than
// tiny, so a steady envelope causes no rebuild.
void driveDistance(const core::Ref<math::Envelope>& envelope, double time, double& field, bool& dirty) {
    if (!envelope) return;
    const double value = envelope->evaluate(time);
    if (std::fabs(value - field) >= tiny) {
        field = value;
        dirty = true;
    }
}
} // namespace

template <class Self, class Ar> bool PathCloneController::fields(Self& self, Ar& ar) {
    return ar.chunk(header) && optionalEnvelope(ar, self.count) && optionalEnvelope(ar, self.offset) &&
           optionalEnvelope(ar, self.spacing);
}

bool PathCloneController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathCloneController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> PathCloneController::clone() const { return core::copyFields(*this); }

void PathCloneController::apply(Node& node, double time) {
    auto* clone = dynamic_cast<PathClone*>(&node);
    if (!clone) return;
    if (count) {
        // A 32-bit count, as the layout is animated; 0 or less keeps one copy.
        const int64_t c = clampedCount(count->evaluate(time), INT32_MIN, int64_t(maxPlacements));
        // Example: 3.7 gives 3, and -2 or NaN clamp low and give 1.
        const uint64_t wanted = c <= 0 ? 1 : uint64_t(c);
        if (clone->count != wanted) {
            clone->count = wanted;
            clone->dirty = true;
        }
    }
    driveDistance(offset, time, clone->offset, clone->dirty);
    driveDistance(spacing, time, clone->spacing, clone->dirty);
    // Rebuilds only if a step above marked the clone dirty.
    clone->computeBounds();
}

} // namespace tyx::svg
