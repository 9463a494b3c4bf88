/*
 * Defines an emitter that places each new particle on its frame's circle of the given radius. The
 * direction comes from two random draws, and the particle is aimed along that same direction.
 * Unlike the box and line emitters, it reads the world matrix directly at spawn time instead of a
 * copy taken by accumulate.
 */
#include "svg/simulation/CircleEmitter.h"

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class CircleEmitterCreator final : public core::CreatorFor<CircleEmitter> {};
static CircleEmitterCreator circleEmitterCreator;

namespace {
constexpr io::ChunkHeader header("CEMT", 1, 2);
}

// Stream order: header, base emitter fields, then radius.
template <class Self, class Ar> bool CircleEmitter::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleEmitter::fields(self, ar) && ar(self.radius);
}

TYX_DEFINE_FIELDS(CircleEmitter)

bool CircleEmitter::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool CircleEmitter::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> CircleEmitter::clone() const {
    core::Ref<CircleEmitter> copy(new CircleEmitter);
    copyTo(*copy);
    return copy;
}

void CircleEmitter::copyTo(Node& target) const {
    if (auto* emitter = dynamic_cast<CircleEmitter*>(&target)) emitter->radius = radius;
    ParticleEmitter::copyTo(target);
}

void CircleEmitter::spawn(double dt, Particle& p) {
    ParticleEmitter::spawn(dt, p);
    const float r1 = random();
    const float r2 = random();
    const math::Vec2 d = simulation::normalise({r2, r1});
    const math::Mat3& w = transform().worldMatrix;
    // previousPosition matches position, so the first step has no earlier motion.
    p.position = p.previousPosition = w.transformPoint(d * radius);
    p.velocity = w.transformVector(d) * p.speed * float(dt);
}

} // namespace tyx::svg
