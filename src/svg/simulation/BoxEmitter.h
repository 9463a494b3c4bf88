#pragma once

#include "math/Mat3.h"
#include "math/Vec.h"
#include "svg/simulation/ParticleEmitter.h"

namespace tyx::svg {

// Emits from anywhere inside a box of its own frame, each particle moving
// away from the centre.
// Stream: "BEMT" v1.2 (any version read); layout in BoxEmitter::describe.
class BoxEmitter : public ParticleEmitter {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(BoxEmitter);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    // Takes the world matrix of this step, then accumulates.
    void accumulate(double dt) override;
    // Position W x (r2 halfSize.x, r1 halfSize.y); velocity
    // (W normalise(r2, r1)) x speed x dt.
    void spawn(double dt, Particle& p) override;

    math::Vec2 halfSize{32, 32};

private:
    math::Mat3 placement_; // world matrix copied by accumulate; not stored
};

} // namespace tyx::svg
