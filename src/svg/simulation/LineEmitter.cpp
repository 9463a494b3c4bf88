/*
 * Defines an emitter that places each new particle at r times length along its frame's x axis and
 * sends it along the frame's y axis. accumulate copies the world matrix before the base class
 * runs, and spawn maps through that copy.
 */
#include "svg/simulation/LineEmitter.h"

#include "core/Factory.h"

namespace tyx::svg {

class LineEmitterCreator final : public core::CreatorFor<LineEmitter> {};
static LineEmitterCreator lineEmitterCreator;

namespace {
constexpr io::ChunkHeader header("LEMT", 1, 2);
}

template <class Self, class Ar> bool LineEmitter::describe(Self& self, Ar& ar) {
    return ar.chunk(header) && ParticleEmitter::fields(self, ar) && ar(self.length);
}

TYX_DEFINE_FIELDS(LineEmitter)

bool LineEmitter::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool LineEmitter::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> LineEmitter::clone() const {
    core::Ref<LineEmitter> copy(new LineEmitter);
    copyTo(*copy);
    return copy;
}

void LineEmitter::copyTo(Node& target) const {
    if (auto* emitter = dynamic_cast<LineEmitter*>(&target)) emitter->length = length;
    ParticleEmitter::copyTo(target);
}

void LineEmitter::accumulate(double dt) {
    placement_ = transform().worldMatrix;
    ParticleEmitter::accumulate(dt);
}

void LineEmitter::spawn(double dt, Particle& p) {
    ParticleEmitter::spawn(dt, p);
    const float r = random();
    p.position = p.previousPosition = placement_.transformPoint({r * length, 0});
    // The y axis is mapped but not normalised, so scaling the emitter scales the launch speed as
    // well.
    p.velocity = placement_.transformVector({0, 1}) * p.speed * float(dt);
}

} // namespace tyx::svg
