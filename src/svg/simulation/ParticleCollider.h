#pragma once

#include "math/Envelope.h"
#include "svg/Node.h"
#include "svg/simulation/Particle.h"

namespace tyx::svg {

// A scene node that pushes the live particles of the systems that list it
// out of its shape, moving them and replacing their velocity, after they
// moved. Its world matrix (after the tree update) places the shape.
//
// Stream: the concrete class's chunk header, the node data, strength (f32),
// the optional strength envelope, then the shape's fields.
class ParticleCollider : public Node {
public:
    ParticleCollider();

    // Node data, strength and the optional envelope (no chunk header).
    TYX_DECLARE_FIELDS(ParticleCollider);
    // Copies strength and the envelope (key by key), then the node data.
    void copyTo(Node& target) const override;
    // The node update, then strength from its envelope when present.
    void update(double time) override;

    // Acts on `first` and every live particle after it; a = -dt x strength.
    virtual void apply(double dt, Particle* first) = 0;

    float strength = 0;
    core::Ref<math::Envelope> strengthEnvelope;
};

} // namespace tyx::svg
