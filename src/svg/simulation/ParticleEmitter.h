#pragma once

#include <cstdint>

#include "math/Envelope.h"
#include "svg/Node.h"
#include "svg/simulation/Particle.h"

namespace tyx::svg {

class Drawable;

// A scene node that spawns particles into the particle systems that list it.
// Its world matrix (after the tree update) places the emitter shape; the
// shapes are the concrete classes.
//
// Each varied quantity is base + r x variance, r a fresh draw in [-1, 1)
// of the emitter's own random stream (randomState), so a system run from the
// same state repeats itself exactly.
//
// Stream: the concrete class's chunk header, then the emitter data described
// by ParticleEmitter::describe, then the shape's fields.
class ParticleEmitter : public Node {
public:
    ParticleEmitter();
    ~ParticleEmitter() override;

    // Emitter data without a chunk header.
    TYX_DECLARE_FIELDS(ParticleEmitter);
    // Copies parameters, envelopes (key by key) and randomState, then the
    // node data.
    void copyTo(Node& target) const override;
    // The node update, then rate and shrink from their envelopes when
    // present.
    void update(double time) override;
    void releaseLinks() override;

    // Adds the particles due over `dt` to pending (pending drops to 0
    // without a particle drawable). Shapes that keep per-step copies of their
    // placement refresh them here.
    virtual void accumulate(double dt);
    // Fills the free record `p`, just put on the live list: the varied
    // speed, size, shrink and life, the drawable, then the shape's position
    // and velocity; one pending particle is used up.
    virtual void spawn(double dt, Particle& p);

    double pending() const { return pending_; }
    void setPending(double pending) { pending_ = pending; }

    core::Ref<Drawable> particle;     // drawn for every particle; without it nothing is emitted
    float rate = 0, rateVariance = 0; // particles per time unit
    float speed = 1, speedVariance = 0;
    float size = 1, sizeVariance = 0;
    float shrink = 0.1f, shrinkVariance = 0;
    float life = 32, lifeVariance = 0;
    uint32_t randomState = 171717; // not stored; copied by clone
    core::Ref<math::Envelope> rateEnvelope;
    core::Ref<math::Envelope> shrinkEnvelope;

protected:
    // The next draw of the emitter's random stream, in [-1, 1).
    float random();

private:
    double pending_ = 0; // not stored
};

} // namespace tyx::svg
