#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives the scale: (x(t), y(t)). Both envelopes are required.
// Stream: "SCCT" v1.1; layout in ScaleController::fields.
class ScaleController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return x && y; }

    core::Ref<math::Envelope> x, y;
};

} // namespace tyx::svg
