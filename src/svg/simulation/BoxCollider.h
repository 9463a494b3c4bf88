#pragma once

#include "math/Vec.h"
#include "svg/simulation/ParticleCollider.h"

namespace tyx::svg {

// Pushes the live particles inside a box of its frame out through the side of
// their larger offset and sets their velocity to the push.
// Stream: "BCLD" v1.2 (any version read); layout in BoxCollider::describe.
class BoxCollider : public ParticleCollider {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(BoxCollider);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    void apply(double dt, Particle* first) override;

    math::Vec2 halfSize{0, 0};
};

} // namespace tyx::svg
