#pragma once

#include <array>

#include "svg/Controller.h"

namespace tyx::svg {

// Drives a ColorTransform node: each present envelope sets one channel of
// colorScale (the first four: r, g, b, a) or colorBias (the last four).
// colorEnabled is left alone; other nodes are left alone. No envelope is
// required.
// Stream: "CTCR" v1.1; layout in ColorTransformController::fields.
class ColorTransformController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    std::array<core::Ref<math::Envelope>, 4> scale;
    std::array<core::Ref<math::Envelope>, 4> bias;
};

} // namespace tyx::svg
