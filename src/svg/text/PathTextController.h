#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Drives a PathText: each present envelope replaces the start distance, the
// glyph scale, the letter spacing or the baseline shift, then the text is
// laid out again. Does nothing on other nodes. At least one envelope is
// present in a stored controller.
// Stream: "PTCL" v1.4; layout in PathTextController::fields.
class PathTextController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return startDistance || glyphScale || letterSpacing || baselineShift; }

    core::Ref<math::Envelope> startDistance, glyphScale, letterSpacing, baselineShift;
};

} // namespace tyx::svg
