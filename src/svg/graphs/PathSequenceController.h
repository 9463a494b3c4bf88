#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives a path sequence's start time and frame duration (raised to at
// least 0.01), each when its envelope is present; other nodes are left
// alone. At least one envelope is required.
// Stream: "PSCT" v1.1; layout in PathSequenceController::fields.
class PathSequenceController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return sequenceStart || frameDuration; }

    core::Ref<math::Envelope> sequenceStart, frameDuration;
};

} // namespace tyx::svg
