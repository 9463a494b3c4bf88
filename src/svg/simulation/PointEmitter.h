#pragma once

#include "svg/simulation/ParticleEmitter.h"

namespace tyx::svg {

// Emits from its origin in random directions.
// Stream: "PEMT" v1.2 (any version read); layout in PointEmitter::describe.
class PointEmitter : public ParticleEmitter {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(PointEmitter);
    core::Ref<Node> clone() const override;
    // Position W x (0, 0); velocity normalise(r2, r1) x dt x speed, the first
    // of the two draws being the y component.
    void spawn(double dt, Particle& p) override;
};

} // namespace tyx::svg
