/*
 * Reads, writes and applies a controller that sets a PathSequence's start time and frame duration
 * from whichever of its two envelopes are present.
 */
#include "svg/graphs/PathSequenceController.h"

#include <algorithm>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/graphs/PathSequence.h"

namespace tyx::svg {

class PathSequenceControllerCreator final : public core::CreatorFor<PathSequenceController> {};
static PathSequenceControllerCreator pathSequenceControllerCreator;

namespace {
constexpr io::ChunkHeader header("PSCT", 1, 1);
}

template <class Self, class Ar> bool PathSequenceController::fields(Self& self, Ar& ar) {
    // Each envelope goes through optionalEnvelope, so either may be absent from the stream;
    // complete() requires at least one.
    return ar.chunk(header) && optionalEnvelope(ar, self.sequenceStart) && optionalEnvelope(ar, self.frameDuration);
}

bool PathSequenceController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathSequenceController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> PathSequenceController::clone() const { return core::copyFields(*this); }

void PathSequenceController::apply(Node& node, double time) {
    auto* sequence = dynamic_cast<PathSequence*>(&node);
    if (!sequence) return;
    drive(sequenceStart, time, sequence->sequenceStart);
    // NaN also becomes the shortest duration.
    if (frameDuration) {
        const float duration = float(frameDuration->evaluate(time));
        // The 0.01 floor keeps frameAt's division by the duration finite; for example, envelope
        // values of 0.004 or -1 both become 0.01.
        sequence->frameDuration = duration >= 0.01f ? duration : 0.01f;
    }
}

} // namespace tyx::svg
