#pragma once

#include <vector>

#include "svg/Controller.h"

namespace tyx::svg {

// Pushes target nodes that are closer than `distance` to its node outwards,
// through their translation offsets, using the world origins of the previous
// update. Does nothing while its node is disabled or the time stands still.
// Stream: "KDCT" v1.1; layout in KeepAverageDistanceController::fields.
class KeepAverageDistanceController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    void releaseTargets() override { targets.clear(); }
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    float distance = 0;
    std::vector<core::Ref<Node>> targets;

private:
    double lastTime_ = 0;
};

} // namespace tyx::svg
