/*
 * Defines a force that adds a push along one axis to the velocity of each live particle within
 * halfSize of its frame. The push is scaled by dt and strength and mapped by the world matrix.
 * Unlike the collider, it leaves position alone and adds to velocity instead of replacing it.
 */
#include "svg/simulation/BoxForce.h"

#include <cmath>

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class BoxForceCreator final : public core::CreatorFor<BoxForce> {};
static BoxForceCreator creatorBoxForce;

namespace {
constexpr io::ChunkHeader header("BFRC", 1, 2);
}

// Stream order: header, base force fields, then halfSize.
template <class Self, class Ar> bool BoxForce::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleForce::fields(self, ar) && ar(self.halfSize);
}

TYX_DEFINE_FIELDS(BoxForce)

bool BoxForce::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool BoxForce::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> BoxForce::clone() const {
    core::Ref<BoxForce> copy(new BoxForce);
    copyTo(*copy);
    return copy;
}

void BoxForce::copyTo(Node& target) const {
    if (auto* typed = dynamic_cast<BoxForce*>(&target)) typed->halfSize = halfSize;
    ParticleForce::copyTo(target);
}

void BoxForce::apply(double dt, Particle* first) {
    // k = dt x strength. With dt 0.5 and strength 4, each particle inside gains 2 units of the
    // mapped direction.
    const float k = float(dt * strength);
    const math::Mat3& w = transform().worldMatrix;
    const math::Mat3 inverse = simulation::inverseOf(w);
    for (Particle* p = first; p; p = p->next) {
        const math::Vec2 q = inverse.transformPoint(p->position);
        // Points exactly on the box edge count as inside.
        if (q.x < -halfSize.x || q.x > halfSize.x || q.y < -halfSize.y || q.y > halfSize.y) continue;
        // Along the axis of the smaller offset, towards the centre line.
        const math::Vec2 direction = std::fabs(q.x) > std::fabs(q.y) ? math::Vec2(0, -simulation::signOf(q.y))
                                                                     : math::Vec2(-simulation::signOf(q.x), 0);
        p->velocity += w.transformVector(direction) * k;
    }
}

} // namespace tyx::svg
