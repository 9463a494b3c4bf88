/*
 * Defines a force that adds a push towards its frame's origin to the velocity of each live
 * particle inside radius. The push is mapped by the world matrix and scaled by dt and strength.
 * Position is left untouched.
 */
#include "svg/simulation/CircleForce.h"

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class CircleForceCreator final : public core::CreatorFor<CircleForce> {};
static CircleForceCreator creatorCircleForce;

namespace {
constexpr io::ChunkHeader header("CFRC", 1, 2);
}

template <class Self, class Ar> bool CircleForce::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleForce::fields(self, ar) && ar(self.radius);
}

TYX_DEFINE_FIELDS(CircleForce)

bool CircleForce::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool CircleForce::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> CircleForce::clone() const {
    core::Ref<CircleForce> copy(new CircleForce);
    copyTo(*copy);
    return copy;
}

void CircleForce::copyTo(Node& target) const {
    if (auto* typed = dynamic_cast<CircleForce*>(&target)) typed->radius = radius;
    ParticleForce::copyTo(target);
}

void CircleForce::apply(double dt, Particle* first) {
    const float k = float(dt * strength);
    const math::Mat3& w = transform().worldMatrix;
    const math::Mat3 inverse = simulation::inverseOf(w);
    for (Particle* p = first; p; p = p->next) {
        const math::Vec2 q = inverse.transformPoint(p->position);
        // The 0.1 narrows the zone: with radius 1, a particle counts only while |q|² < 0.9. The
        // direction is normalise(-q) before mapping, so each step adds k times the mapped unit
        // vector.
        if (radius * radius > dot(q, q) + 0.1f) p->velocity += w.transformVector(simulation::normalise(-q)) * k;
    }
}

} // namespace tyx::svg
