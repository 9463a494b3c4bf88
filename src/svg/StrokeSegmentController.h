#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Shows a model's stroke between s(t) and e(t) (pattern 0, s, e - s, L - e);
// changes below 0.01 from the last applied pair rebuild nothing.
// Stream: "SSCT" v1.1; layout in StrokeSegmentController::fields.
class StrokeSegmentController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return s && e; }

    core::Ref<math::Envelope> s, e;

private:
    float lastStart_ = 0;
    float lastEnd_ = 0;
};

} // namespace tyx::svg
