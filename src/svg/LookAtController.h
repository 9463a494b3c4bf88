#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Turns its node towards a target node: rotationOffset = atan2(d.y, d.x)
// with d = target translation - node translation (the untransformed fields).
// Stream: "LACT" v1.1; layout in LookAtController::fields.
class LookAtController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    void releaseTargets() override { target.reset(); }
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    core::Ref<Node> target;
};

} // namespace tyx::svg
