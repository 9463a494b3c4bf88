/*
 * Defines a collider that moves each live particle within radius of its frame's origin away from
 * the origin. The move shrinks towards the rim, and the particle's velocity becomes the push
 * direction times a. Positions go into the frame through the inverse world matrix and come back
 * through the world matrix.
 */
#include "svg/simulation/CircleCollider.h"

#include <cmath>

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class CircleColliderCreator final : public core::CreatorFor<CircleCollider> {};
static CircleColliderCreator creatorCircleCollider;

namespace {
constexpr io::ChunkHeader header("CCLD", 1, 2);
}

template <class Self, class Ar> bool CircleCollider::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleCollider::fields(self, ar) && ar(self.radius);
}

TYX_DEFINE_FIELDS(CircleCollider)

bool CircleCollider::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool CircleCollider::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> CircleCollider::clone() const {
    core::Ref<CircleCollider> copy(new CircleCollider);
    copyTo(*copy);
    return copy;
}

void CircleCollider::copyTo(Node& target) const {
    if (auto* typed = dynamic_cast<CircleCollider*>(&target)) typed->radius = radius;
    ParticleCollider::copyTo(target);
}

void CircleCollider::apply(double dt, Particle* first) {
    const float a = float(-dt * strength);
    const float radiusSquared = radius * radius;
    const math::Mat3& w = transform().worldMatrix;
    const math::Mat3 inverse = simulation::inverseOf(w);
    for (Particle* p = first; p; p = p->next) {
        math::Vec2 q = inverse.transformPoint(p->position);
        // The 0.1 keeps m above zero, so t is never zero, and the negated test also skips a NaN m.
        const float m = dot(q, q) + 0.1f;
        if (!(radiusSquared > m)) continue;
        const math::Vec2 n = simulation::normalise(-q);
        // Example: radius 10 and q (3, 4) give m = 25.1 and t ≈ 0.50, so q moves by about 0.5 a
        // along n.
        const float t = std::sqrt(m / radiusSquared);
        q += n * ((1 - t) * a);
        p->position = w.transformPoint(q);
        p->velocity = w.transformVector(n) * a;
    }
}

} // namespace tyx::svg
