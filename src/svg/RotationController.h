#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives the rotation, in radians.
// Stream: "ROCT" v1.1; layout in RotationController::fields.
class RotationController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(r); }

    core::Ref<math::Envelope> r;
};

} // namespace tyx::svg
