#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives a path clone's layout: count = truncate(count(t)) (at least 1, at
// most maxPlacements), offset and spacing, each only when its envelope is
// present; a change marks the placements dirty, which are then rebuilt.
// Other nodes are left alone. At least one envelope is required.
// Stream: "PCCL" v1.2; layout in PathCloneController::fields.
class PathCloneController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return count || offset || spacing; }

    core::Ref<math::Envelope> count, offset, spacing;
};

} // namespace tyx::svg
