#pragma once

#include "math/Vec.h"
#include "svg/simulation/ParticleForce.h"

namespace tyx::svg {

// Pushes the live particles inside a box of its frame towards the box's centre
// line, along the axis of their smaller offset.
// Stream: "BFRC" v1.2 (any version read); layout in BoxForce::describe.
class BoxForce : public ParticleForce {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(BoxForce);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    void apply(double dt, Particle* first) override;

    math::Vec2 halfSize{32, 32};
};

} // namespace tyx::svg
