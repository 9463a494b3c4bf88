/*
 * Reveals a model's stroke from its start as time passes, by rebuilding the dash pattern from the
 * path length and the envelope's value.
 */
#include "svg/StrokeLengthController.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/DashEdit.h"
#include "svg/Model.h"

namespace tyx::svg {

class StrokeLengthControllerCreator final : public core::CreatorFor<StrokeLengthController> {};
static StrokeLengthControllerCreator strokeLengthControllerCreator;

namespace {
constexpr io::ChunkHeader header("SLCT", 1, 1);
constexpr float changeTolerance = 0.01f;
} // namespace

template <class Self, class Ar> bool StrokeLengthController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && optionalEnvelope(ar, self.v);
}

bool StrokeLengthController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool StrokeLengthController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> StrokeLengthController::clone() const { return core::copyFields(*this); }

void StrokeLengthController::apply(Node& node, double time) {
    auto* model = dynamic_cast<Model*>(&node);
    if (!model || !v) return;
    const float length = float(dash::pathLength(*model));
    // The value is clamped to the path: with length 100 and v(t) = 130, shown is 100 and the
    // pattern becomes {100, 0}; with v(t) = 30 it is {30, 70}.
    const float shown = std::clamp(float(v->evaluate(time)), 0.0f, length);
    model->dashPhase = 0;
    // Phase and visibility are set on every apply, before the tolerance check, so they hold even
    // when the pattern is not rebuilt.
    model->setFlag(Node::Visible, shown >= 1e-20f);
    if (std::fabs(shown - last_) < changeTolerance) return;
    last_ = shown;
    dash::setLeadingLengths(*model, {shown, length - shown});
}

} // namespace tyx::svg
