#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives a grid clone's layout: columns = truncate(columns(t)) + 1 and rows
// likewise (each 1 to maxPlacements), the cell spacing in x and y; each only
// when its envelope is present; then the placements are rebuilt. Other
// nodes are left alone. At least one envelope is required.
// Stream: "GRCT" v1.1; layout in GridCloneController::fields.
class GridCloneController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return columns || rows || spacingX || spacingY; }

    core::Ref<math::Envelope> columns, rows, spacingX, spacingY;
};

} // namespace tyx::svg
