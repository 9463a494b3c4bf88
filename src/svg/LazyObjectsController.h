#pragma once

#include <vector>

#include "svg/Controller.h"

namespace tyx::svg {

// Echoes of its node at earlier times: target i receives the world matrix the
// node had (i + 1) delays earlier (the node's controllers and matrices are
// re-run at those times, then the node's own world matrix is restored).
// Stream: "LOCT" v1.1; layout in LazyObjectsController::fields.
class LazyObjectsController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    void releaseTargets() override { targets.clear(); }
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    double delay = 0;
    core::Ref<math::Envelope> delayEnvelope;
    std::vector<core::Ref<Node>> targets;

private:
    bool applying_ = false; // guards against the re-entry of the re-run controllers
};

} // namespace tyx::svg
