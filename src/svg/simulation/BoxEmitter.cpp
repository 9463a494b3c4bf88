/*
 * Defines an emitter that places each new particle at a random point of a box in its frame and
 * aims it by the same random pair. accumulate copies the world matrix before the base class runs,
 * and spawn maps through that copy.
 */
#include "svg/simulation/BoxEmitter.h"

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class BoxEmitterCreator final : public core::CreatorFor<BoxEmitter> {};
static BoxEmitterCreator boxEmitterCreator;

namespace {
constexpr io::ChunkHeader header("BEMT", 1, 2);
}

// Stream order: header, base emitter fields, then halfSize.
template <class Self, class Ar> bool BoxEmitter::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleEmitter::fields(self, ar) && ar(self.halfSize);
}

TYX_DEFINE_FIELDS(BoxEmitter)

bool BoxEmitter::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool BoxEmitter::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> BoxEmitter::clone() const {
    core::Ref<BoxEmitter> copy(new BoxEmitter);
    copyTo(*copy);
    return copy;
}

void BoxEmitter::copyTo(Node& target) const {
    if (auto* emitter = dynamic_cast<BoxEmitter*>(&target)) emitter->halfSize = halfSize;
    ParticleEmitter::copyTo(target);
}

void BoxEmitter::accumulate(double dt) {
    placement_ = transform().worldMatrix;
    ParticleEmitter::accumulate(dt);
}

void BoxEmitter::spawn(double dt, Particle& p) {
    ParticleEmitter::spawn(dt, p);
    const float r1 = random();
    const float r2 = random();
    // Position and previousPosition both get the spawn point, so the first step starts with no
    // earlier motion.
    p.position = p.previousPosition = placement_.transformPoint({r2 * halfSize.x, r1 * halfSize.y});
    p.velocity = placement_.transformVector(simulation::normalise({r2, r1})) * p.speed * float(dt);
}

} // namespace tyx::svg
