#pragma once

#include "math/Envelope.h"
#include "svg/Node.h"
#include "svg/simulation/Particle.h"

namespace tyx::svg {

// A scene node that changes the velocity of the live particles of the
// systems that list it, after they moved: the effect shows from the next
// step. Its world matrix (after the tree update) places the force's shape.
//
// Stream: the concrete class's chunk header, the node data, strength (f32),
// the optional strength envelope, then the shape's fields.
class ParticleForce : public Node {
public:
    ParticleForce();

    // Node data, strength and the optional envelope (no chunk header).
    TYX_DECLARE_FIELDS(ParticleForce);
    // Copies strength and the envelope (key by key), then the node data.
    void copyTo(Node& target) const override;
    // The node update, then strength from its envelope when present.
    void update(double time) override;

    // Acts on `first` and every live particle after it; k = dt x strength.
    virtual void apply(double dt, Particle* first) = 0;

    float strength = 1;
    core::Ref<math::Envelope> strengthEnvelope;
};

} // namespace tyx::svg
