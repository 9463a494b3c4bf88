#include "svg/simulation/ParticleEmitter.h"

#include <cmath>

#include "math/Random.h"
#include "svg/Controller.h"
#include "svg/Drawable.h"

namespace tyx::svg {

ParticleEmitter::ParticleEmitter() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

ParticleEmitter::~ParticleEmitter() = default;

// Node data; a presence byte and the particle drawable's pointer record;
// rate, speed, size, shrink and life with their variances (f32 pairs); the
// optional rate and shrink envelopes.
template <class Self, class Ar> bool ParticleEmitter::describe(Self& self, Ar& ar) {
    return Node::fields(self, ar) && ar.optionalPointer(self.particle) &&
           ar(self.rate, self.rateVariance, self.speed, self.speedVariance, self.size, self.sizeVariance, self.shrink,
              self.shrinkVariance, self.life, self.lifeVariance) &&
           optionalEnvelope(ar, self.rateEnvelope) && optionalEnvelope(ar, self.shrinkEnvelope);
}

TYX_DEFINE_FIELDS(ParticleEmitter)

void ParticleEmitter::copyTo(Node& target) const {
    if (auto* emitter = dynamic_cast<ParticleEmitter*>(&target)) {
        emitter->particle = particle;
        emitter->rate = rate;
        emitter->rateVariance = rateVariance;
        emitter->speed = speed;
        emitter->speedVariance = speedVariance;
        emitter->size = size;
        emitter->sizeVariance = sizeVariance;
        emitter->shrink = shrink;
        emitter->shrinkVariance = shrinkVariance;
        emitter->life = life;
        emitter->lifeVariance = lifeVariance;
        emitter->randomState = randomState;
        emitter->rateEnvelope = copyEnvelope(rateEnvelope);
        emitter->shrinkEnvelope = copyEnvelope(shrinkEnvelope);
    }
    Node::copyTo(target);
}

void ParticleEmitter::update(double time) {
    Node::update(time);
    drive(rateEnvelope, time, rate);
    drive(shrinkEnvelope, time, shrink);
}

void ParticleEmitter::releaseLinks() {
    particle.reset();
    Node::releaseLinks();
}

float ParticleEmitter::random() { return float(math::nextRandom(randomState)); }

void ParticleEmitter::accumulate(double dt) {
    if (!particle) {
        pending_ = 0;
        return;
    }
    pending_ += double(rate + random() * rateVariance) * dt;
    // A rate that is not finite (an envelope gone wrong) would keep pending
    // NaN or infinite for good; such a step emits nothing instead.
    if (!std::isfinite(pending_)) pending_ = 0;
}

void ParticleEmitter::spawn(double, Particle& p) {
    p.speed = speed + random() * speedVariance;
    p.size = size + random() * sizeVariance;
    p.shrink = shrink + random() * shrinkVariance;
    p.life = life + random() * lifeVariance;
    p.drawable = particle.get();
    pending_ -= 1;
}

} // namespace tyx::svg
