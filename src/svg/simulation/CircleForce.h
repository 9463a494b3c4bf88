#pragma once

#include "math/Vec.h"
#include "svg/simulation/ParticleForce.h"

namespace tyx::svg {

// Pulls the live particles inside a circle of its frame towards the centre
// (pushes them out for a negative strength).
// Stream: "CFRC" v1.2 (any version read); layout in CircleForce::describe.
class CircleForce : public ParticleForce {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(CircleForce);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    void apply(double dt, Particle* first) override;

    float radius = 32;
};

} // namespace tyx::svg
