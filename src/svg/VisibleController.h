#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Sets the Visible flag while e(t) > 0.5, clears it otherwise.
// Stream: "VISI" v1.1; layout in VisibleController::fields.
class VisibleController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(e); }

    core::Ref<math::Envelope> e;
};

} // namespace tyx::svg
