#pragma once

#include "math/Vec.h"
#include "svg/simulation/ParticleForce.h"

namespace tyx::svg {

// Pulls every live particle along its frame's y axis (down on the surface when
// the force is not turned), whatever the particle's position.
// Stream: "GFRC" v1.2 (any version read); layout in GravityForce::describe.
class GravityForce : public ParticleForce {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(GravityForce);
    core::Ref<Node> clone() const override;
    void apply(double dt, Particle* first) override;
};

} // namespace tyx::svg
