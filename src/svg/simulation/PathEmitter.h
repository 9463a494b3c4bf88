#pragma once

#include "math/Mat3.h"
#include "svg/simulation/ParticleEmitter.h"

namespace tyx::svg {

class Model;

// Emits from random points along the path of a model, each particle moving
// along the path's tangent there. Without a model, particles start at (0, 0)
// with no velocity.
// Stream: "PTEM" v1.2 (any version read); layout in PathEmitter::describe.
class PathEmitter : public ParticleEmitter {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(PathEmitter);
    core::Ref<Node> clone() const override;
    // Shares the model.
    void copyTo(Node& target) const override;
    // Copies the model's world matrix (identity without a model), then
    // accumulates.
    void accumulate(double dt) override;
    void spawn(double dt, Particle& p) override;
    void releaseLinks() override;

    core::Ref<Model> model;

private:
    math::Mat3 placement_; // the model's world matrix copied by accumulate; not stored
};

} // namespace tyx::svg
