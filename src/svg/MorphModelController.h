#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Sets a morph model's position from its envelope; other nodes are left
// alone. Stream: "MOCT" v1.1, required envelope position.
class MorphModelController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(position); }

    core::Ref<math::Envelope> position;
};

} // namespace tyx::svg
