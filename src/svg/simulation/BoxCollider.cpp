/*
 * Defines a collider that takes each live particle whose frame position lies within halfSize and
 * moves it along one axis by an amount that shrinks away from the centre. It then sets the
 * particle's velocity to the push. Positions go into the frame through the inverse world matrix
 * and come back through the world matrix. Reading and writing share describe.
 */
#include "svg/simulation/BoxCollider.h"

#include <cmath>

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class BoxColliderCreator final : public core::CreatorFor<BoxCollider> {};
static BoxColliderCreator creatorBoxCollider;

namespace {
constexpr io::ChunkHeader header("BCLD", 1, 2);
}

// This order is the stream layout: header, base collider fields, then halfSize.
template <class Self, class Ar> bool BoxCollider::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleCollider::fields(self, ar) && ar(self.halfSize);
}

TYX_DEFINE_FIELDS(BoxCollider)

bool BoxCollider::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool BoxCollider::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> BoxCollider::clone() const {
    core::Ref<BoxCollider> copy(new BoxCollider);
    copyTo(*copy);
    return copy;
}

void BoxCollider::copyTo(Node& target) const {
    if (auto* typed = dynamic_cast<BoxCollider*>(&target)) typed->halfSize = halfSize;
    ParticleCollider::copyTo(target);
}

void BoxCollider::apply(double dt, Particle* first) {
    const float a = float(-dt * strength);
    const math::Vec2 size = halfSize * 2;
    const math::Mat3& w = transform().worldMatrix;
    const math::Mat3 inverse = simulation::inverseOf(w);
    for (Particle* p = first; p; p = p->next) {
        math::Vec2 q = inverse.transformPoint(p->position);
        if (q.x < -halfSize.x || q.x > halfSize.x || q.y < -halfSize.y || q.y > halfSize.y) continue;
        const bool alongY = std::fabs(q.x) > std::fabs(q.y);
        const math::Vec2 direction =
            alongY ? math::Vec2(0, -simulation::signOf(q.y)) : math::Vec2(-simulation::signOf(q.x), 0);
        // The divisor uses the width when the push is along y. Example: halfSize (10, 10), q (5,
        // 2) gives |x| > |y|, so the push is along y, divisor 400, t = sqrt(30 / 400) ≈ 0.27, and
        // q.y moves by 0.73 a.
        const float divisor = alongY ? size.x * size.x : size.y * size.y;
        // A box without width or height would divide by zero.
        if (!(divisor > 0)) continue;
        const float t = std::sqrt((q.x * q.x + q.y * q.y + 1) / divisor);
        q += direction * ((1 - t) * a);
        p->position = w.transformPoint(q);
        p->velocity = w.transformVector(direction) * a;
    }
}

} // namespace tyx::svg
