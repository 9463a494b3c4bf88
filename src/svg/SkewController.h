#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives the skew from angles in radians: (tan x(t), tan y(t)), each only
// when its envelope is present. Stream: "SKCT" v1.1, optional envelopes x, y.
class SkewController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    core::Ref<math::Envelope> x, y;
};

} // namespace tyx::svg
