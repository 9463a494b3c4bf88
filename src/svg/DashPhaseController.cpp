/*
 * Drives a model's dash phase from a required envelope; apply keeps the last value it applied, so
 * a change under the tolerance leaves the model, its path and its dash pattern untouched.
 */
#include "svg/DashPhaseController.h"

#include <cmath>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Model.h"
#include "vg/DashPattern.h"
#include "vg/Path.h"

namespace tyx::svg {

class DashPhaseControllerCreator final : public core::CreatorFor<DashPhaseController> {};
static DashPhaseControllerCreator dashPhaseControllerCreator;

namespace {
constexpr io::ChunkHeader header("DPCT", 1, 1);
constexpr float changeTolerance = 0.01f;
} // namespace

template <class Self, class Ar> bool DashPhaseController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && requiredEnvelope(ar, self.p);
}

bool DashPhaseController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool DashPhaseController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> DashPhaseController::clone() const { return core::copyFields(*this); }

void DashPhaseController::apply(Node& node, double time) {
    auto* model = dynamic_cast<Model*>(&node);
    if (!model || !p) return;
    const float a = float(p->evaluate(time));
    // last_ starts at 0, so a first value within 0.01 of 0 is skipped. With last_ at 0.5, a value
    // of 0.505 is skipped, while 0.52 is applied and becomes last_.
    if (std::fabs(a - last_) < changeTolerance) return;
    last_ = a;
    // A moving phase makes every frame's stroke different: keep one scale.
    if (model->path) {
        using vg::CacheMode;
        // Only the two multi-scale modes are rewritten: multi-scale alone becomes none, and
        // multi-scale with keep-until-changed keeps only the latter; other modes stay.
        const CacheMode mode = model->path->cacheMode();
        if (mode == CacheMode::MultiScale) model->path->setCacheMode(CacheMode::None);
        if (mode == (CacheMode::MultiScale | CacheMode::KeepUntilChanged))
            model->path->setCacheMode(CacheMode::KeepUntilChanged);
    }
    model->dashPhase = a;
    if (model->dashPattern) model->dashPattern->update(true);
}

} // namespace tyx::svg
