/*
 * Defines a force that adds one vector to every live particle's velocity: the frame's y axis,
 * normalised so the node's scale does not change the pull, times dt and strength.
 */
#include "svg/simulation/GravityForce.h"

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class GravityForceCreator final : public core::CreatorFor<GravityForce> {};
static GravityForceCreator creatorGravityForce;

namespace {
constexpr io::ChunkHeader header("GFRC", 1, 2);
}

template <class Self, class Ar> bool GravityForce::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleForce::fields(self, ar);
}

TYX_DEFINE_FIELDS(GravityForce)

bool GravityForce::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool GravityForce::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> GravityForce::clone() const {
    core::Ref<GravityForce> copy(new GravityForce);
    copyTo(*copy);
    return copy;
}

void GravityForce::apply(double dt, Particle* first) {
    const float k = float(dt * strength);
    // Computed once per call. Example: dt 0.5 and strength 10 give a velocity change of 5 along
    // the axis.
    const math::Vec2 g = simulation::normalise(transform().worldMatrix.transformVector({0, 1})) * k;
    for (Particle* p = first; p; p = p->next)
        p->velocity += g;
}

} // namespace tyx::svg
