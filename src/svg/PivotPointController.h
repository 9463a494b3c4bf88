#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives the pivot, each coordinate only when its envelope is present.
// Stream: "TYXT" v1.1; layout in PivotPointController::fields.
class PivotPointController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return x || y; }

    core::Ref<math::Envelope> x, y;
};

} // namespace tyx::svg
