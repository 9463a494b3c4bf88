#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives an object layer's fade and object scale from two optional
// envelopes (at least one present); other nodes are left alone.
// Stream: "OLCT" v1.1; layout in ObjectLayerController::fields.
class ObjectLayerController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return fade || objectScale; }

    core::Ref<math::Envelope> fade, objectScale;
};

} // namespace tyx::svg
