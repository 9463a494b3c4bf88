#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives the scale: (s(t), s(t)).
// Stream: "USCT" v1.1; layout in UniformScaleController::fields.
class UniformScaleController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(s); }

    core::Ref<math::Envelope> s;
};

} // namespace tyx::svg
