/*
 * Shows only the part of a model's stroke between two envelope values. It does this by rewriting
 * the dash pattern so that a zero-length dash leads, followed by a gap to the start, the visible
 * segment and a gap to the end.
 */
#include "svg/StrokeSegmentController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/DashEdit.h"
#include "svg/Model.h"

namespace tyx::svg {

class StrokeSegmentControllerCreator final : public core::CreatorFor<StrokeSegmentController> {};
static StrokeSegmentControllerCreator strokeSegmentControllerCreator;

namespace {
constexpr io::ChunkHeader header("SSCT", 1, 1);
constexpr float changeTolerance = 0.01f;
} // namespace

template <class Self, class Ar> bool StrokeSegmentController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && optionalEnvelope(ar, self.s) && optionalEnvelope(ar, self.e);
}

bool StrokeSegmentController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool StrokeSegmentController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> StrokeSegmentController::clone() const { return core::copyFields(*this); }

void StrokeSegmentController::apply(Node& node, double time) {
    auto* model = dynamic_cast<Model*>(&node);
    if (!model || !s || !e) return;
    const float length = float(dash::pathLength(*model));
    float start = std::clamp(float(s->evaluate(time)), 0.0f, length);
    float end = std::clamp(float(e->evaluate(time)), 0.0f, length);
    // Reversed ends are swapped: with L = 100, s = 80 and e = 20, the segment runs from 20 to 80
    // and the pattern is {0, 20, 60, 20}.
    if (start > end) std::swap(start, end);
    model->dashPhase = 0;
    model->setFlag(Node::Visible, end - start > 0);
    // The pattern is rebuilt only when either end has moved by 0.01 or more; both last values
    // start at 0.
    if (std::fabs(start - lastStart_) < changeTolerance && std::fabs(end - lastEnd_) < changeTolerance) return;
    dash::setLeadingLengths(*model, {0, start, end - start, length - end});
    lastStart_ = start;
    lastEnd_ = end;
}

} // namespace tyx::svg
