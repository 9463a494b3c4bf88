#pragma once

#include "svg/Controller.h"

namespace tyx::svg {

// Shows the first v(t) units of a model's stroke (pattern: v on, the rest
// off) and hides the model while v is 0. A change below 0.01 from the last
// applied value rebuilds nothing. Stream: "SLCT" v1.1, optional envelope v,
// which is required.
class StrokeLengthController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(v); }

    core::Ref<math::Envelope> v;

private:
    float last_ = 0;
};

} // namespace tyx::svg
