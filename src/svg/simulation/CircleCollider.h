#pragma once

#include "math/Vec.h"
#include "svg/simulation/ParticleCollider.h"

namespace tyx::svg {

// Pushes the live particles inside a circle of its frame outwards, more
// strongly near the centre, and sets their velocity to the push.
// Stream: "CCLD" v1.2 (any version read); layout in CircleCollider::describe.
class CircleCollider : public ParticleCollider {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(CircleCollider);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    void apply(double dt, Particle* first) override;

    float radius = 1;
};

} // namespace tyx::svg
