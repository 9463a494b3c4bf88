/*
 * Gives the point emitter its stream chunk, its clone and its spawn. After the base class fills
 * the varied values, spawn places the particle at the emitter's world origin and aims it in a
 * random direction.
 */
#include "svg/simulation/PointEmitter.h"

#include "core/Factory.h"
#include "svg/simulation/SimulationMath.h"

namespace tyx::svg {

class PointEmitterCreator final : public core::CreatorFor<PointEmitter> {};
static PointEmitterCreator pointEmitterCreator;

namespace {
constexpr io::ChunkHeader header("PEMT", 1, 2);
}

template <class Self, class Ar> bool PointEmitter::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleEmitter::fields(self, ar);
}

TYX_DEFINE_FIELDS(PointEmitter)

bool PointEmitter::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PointEmitter::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> PointEmitter::clone() const {
    core::Ref<PointEmitter> copy(new PointEmitter);
    copyTo(*copy);
    return copy;
}

void PointEmitter::spawn(double dt, Particle& p) {
    ParticleEmitter::spawn(dt, p);
    const math::Mat3& w = transform().worldMatrix;
    // Only the origin goes through the world matrix; the velocity below is not turned by it.
    p.position = p.previousPosition = w.transformPoint({0, 0});
    const float r1 = random();
    const float r2 = random();
    // The direction is a square sample in [-1, 1) squared and normalised, so directions are not
    // spread evenly over angles.
    p.velocity = simulation::normalise({r2, r1}) * float(dt * p.speed);
}

} // namespace tyx::svg
