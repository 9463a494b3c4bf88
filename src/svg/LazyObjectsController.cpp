/*
 * Leaves trails of its node by re-running the node's controllers and matrices at earlier times and
 * handing each resulting world matrix to a target.
 */
#include "svg/LazyObjectsController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class LazyObjectsControllerCreator final : public core::CreatorFor<LazyObjectsController> {};
static LazyObjectsControllerCreator lazyObjectsControllerCreator;

namespace {
constexpr io::ChunkHeader header("LOCT", 1, 1);
}

template <class Self, class Ar> bool LazyObjectsController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && ar(self.delay) && optionalEnvelope(ar, self.delayEnvelope) &&
           ar.pointers(self.targets);
}

bool LazyObjectsController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool LazyObjectsController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> LazyObjectsController::clone() const { return core::copyFields(*this); }

void LazyObjectsController::apply(Node& node, double time) {
    // The re-run reaches this controller again, and that inner call returns at once.
    if (applying_) return;
    applying_ = true;
    const math::Mat3 saved = node.transform().worldMatrix;
    // An envelope overwrites the stored delay, so the field keeps the last evaluated value.
    if (delayEnvelope) delay = delayEnvelope->evaluate(time);
    for (const auto& target : targets) {
        // time falls by one delay per target, empty targets included: at time 2 with delay 0.1,
        // the targets get 1.9 and 1.8.
        time -= delay;
        node.applyControllersAndMatrices(time);
        if (target) target->transform().worldMatrix = node.transform().worldMatrix;
    }
    node.transform().worldMatrix = saved;
    applying_ = false;
}

} // namespace tyx::svg
