#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives a ShapeSpray's emission from up to eight envelopes; each present
// one sets its field, the others leave theirs. On another kind of node it
// does nothing. At least one envelope must be present.
// Stream: "SPCT" v1.2 (any version read); layout in ShapeSprayController::fields.
class ShapeSprayController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const;

    core::Ref<math::Envelope> particleSpeed, particleDecay, emitCount, particleSize, sizeDecay, pathPosition,
        emitterScale, emitterRotation;
};

} // namespace tyx::svg
