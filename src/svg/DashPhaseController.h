#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Sets a model's dash phase to p(t) (nodes that are not models are left
// alone); a change below 0.01 from the last applied value does nothing.
// Stream: "DPCT" v1.1; layout in DashPhaseController::fields.
class DashPhaseController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(p); }

    core::Ref<math::Envelope> p;

private:
    float last_ = 0;
};

} // namespace tyx::svg
