#pragma once

#include <array>
#include <cstdint>

#include "svg/Controller.h"

namespace tyx::svg {

// Drives the gradient geometry of a paint of its node from up to five
// envelopes (absent ones keep the paint's current parameter): linear kinds
// take both points, radial kinds centre, focus and radius, conical and
// spherical kinds the centre and the radius. `selector` 1 drives the fill
// paint, anything else the stroke paint.
// Stream: "PGCT" v1.1; layout in PaintGradientController::fields.
class PaintGradientController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const;

    uint8_t selector = 1;
    std::array<core::Ref<math::Envelope>, 5> e;
};

} // namespace tyx::svg
