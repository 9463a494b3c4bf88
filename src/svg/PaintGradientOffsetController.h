#pragma once

#include <cstdint>

#include "svg/Controller.h"

namespace tyx::svg {

// Drives the ramp offset of a gradient paint of its node.
// Stream: "PGOT" v1.1; layout in PaintGradientOffsetController::fields.
class PaintGradientOffsetController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(o); }

    uint8_t selector = 1;
    core::Ref<math::Envelope> o;
};

} // namespace tyx::svg
