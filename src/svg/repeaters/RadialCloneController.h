#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives a radial clone's layout: count = truncate(count(t)) + 1 (1 to
// maxPlacements), the two angles, radius = max(0.01, radius(t)); each only
// when its envelope is present; then the placements are rebuilt. Other nodes
// are left alone. At least one envelope is required.
// Stream: "RACT" v1.1; layout in RadialCloneController::fields.
class RadialCloneController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return count || startAngle || endAngle || radius; }

    core::Ref<math::Envelope> count, startAngle, endAngle, radius;
};

} // namespace tyx::svg
