/*
 * Keeps the listed target nodes away from its node by writing their translation offsets on each
 * update; the distance and the target pointers are streamed.
 */
#include "svg/KeepAverageDistanceController.h"

#include <cmath>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class KeepAverageDistanceControllerCreator final : public core::CreatorFor<KeepAverageDistanceController> {};
static KeepAverageDistanceControllerCreator keepAverageDistanceControllerCreator;

namespace {
constexpr io::ChunkHeader header("KDCT", 1, 1);
constexpr double stillEpsilon = 1e-20;
} // namespace

template <class Self, class Ar> bool KeepAverageDistanceController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && ar(self.distance) && ar.pointers(self.targets);
}

bool KeepAverageDistanceController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool KeepAverageDistanceController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> KeepAverageDistanceController::clone() const { return core::copyFields(*this); }

void KeepAverageDistanceController::apply(Node& node, double time) {
    // lastTime_ moves on before the early return, so a repeated time, or one within 1e-10 of the
    // last, does nothing.
    const double dt = std::fabs(time - lastTime_);
    lastTime_ = time;
    const float distanceSquared = distance * distance;
    if (dt * dt < stillEpsilon || !node.hasFlag(Node::Enabled)) return;
    const math::Vec2 center = node.worldOrigin();
    for (const auto& target : targets) {
        if (!target) continue;
        const math::Vec2 d = target->worldOrigin() - center;
        const float m = dot(d, d);
        // With distance 10 and a target 6 away, sqrt(36/100) = 0.6 and the offset is 0.4 of d.
        // Targets at or beyond 10, or at the centre, get a zero offset.
        target->transform().translationOffset =
            distanceSquared > m ? d * (1.0f - std::sqrt(m / distanceSquared)) : math::Vec2(0, 0);
    }
}

} // namespace tyx::svg
