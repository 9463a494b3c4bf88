#pragma once

#include "math/Mat3.h"
#include "svg/simulation/ParticleEmitter.h"

namespace tyx::svg {

// Emits along the segment from (-length, 0) to (length, 0) of its own frame,
// every particle moving along the frame's y axis (scaled and turned with the
// emitter, not normalised).
// Stream: "LEMT" v1.2 (any version read); layout in LineEmitter::describe.
class LineEmitter : public ParticleEmitter {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(LineEmitter);
    core::Ref<Node> clone() const override;
    void copyTo(Node& target) const override;
    // Takes the world matrix of this step, then accumulates.
    void accumulate(double dt) override;
    void spawn(double dt, Particle& p) override;

    float length = 32; // half-length of the segment

private:
    math::Mat3 placement_; // world matrix copied by accumulate; not stored
};

} // namespace tyx::svg
