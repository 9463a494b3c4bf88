#pragma once

#include "svg/simulation/ParticleEmitter.h"

namespace tyx::svg {

// Emits from a circle of its own frame, each particle moving outwards from
// the centre.
// Stream: "CEMT" v1.2 (any version read); layout in CircleEmitter::describe.
class CircleEmitter : public ParticleEmitter {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(CircleEmitter);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    // d = normalise(r2, r1); position W x (radius d); velocity (W d) x speed x dt.
    void spawn(double dt, Particle& p) override;

    float radius = 32;
};

} // namespace tyx::svg
