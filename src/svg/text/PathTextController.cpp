/*
 * Streams PathTextController as a "PTCL" chunk of four optional envelopes. apply writes each
 * envelope's value at the given time into the matching PathText field and then lays that text out
 * again. clone gives the copy its own envelopes through copyEnvelope.
 */
#include "svg/text/PathTextController.h"

#include "core/Factory.h"
#include "svg/text/PathText.h"

namespace tyx::svg {

class PathTextControllerCreator final : public core::CreatorFor<PathTextController> {};
static PathTextControllerCreator creatorPathTextController;

namespace {
constexpr io::ChunkHeader header("PTCL", 1, 4);
}

// The envelopes are stored in a fixed order: start distance, glyph scale, letter spacing, baseline
// shift; each one may be absent.
template <class Self, class Ar> bool PathTextController::fields(Self& self, Ar& ar) {
    return ar.chunk(header) && optionalEnvelope(ar, self.startDistance) && optionalEnvelope(ar, self.glyphScale) &&
           optionalEnvelope(ar, self.letterSpacing) && optionalEnvelope(ar, self.baselineShift);
}

bool PathTextController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathTextController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> PathTextController::clone() const {
    core::Ref<PathTextController> copy(new PathTextController);
    copy->startDistance = copyEnvelope(startDistance);
    copy->glyphScale = copyEnvelope(glyphScale);
    copy->letterSpacing = copyEnvelope(letterSpacing);
    copy->baselineShift = copyEnvelope(baselineShift);
    return copy;
}

void PathTextController::apply(Node& node, double time) {
    auto* text = dynamic_cast<PathText*>(&node);
    if (!text) return;
    drive(startDistance, time, text->startDistance);
    drive(glyphScale, time, text->glyphScale);
    drive(letterSpacing, time, text->letterSpacing);
    drive(baselineShift, time, text->baselineShift);
    // The layout runs on every apply. It recomputes every placement from the new values and copies
    // the path model's current transform.
    text->layOut();
}

} // namespace tyx::svg
