#pragma once

#include <cstdint>
#include <vector>

#include "math/Vec.h"
#include "svg/Controller.h"

namespace tyx::svg {

// A colour stop of a ColorController: the colour at `position`.
struct ColorStop {
    math::Vec4 color;
    float position = 0;
};

// Colours a paint of its node from p(t) through a list of stops (linear
// between neighbouring stops, the end colours beyond them; magenta without
// stops). `selector` 1 drives the fill paint, anything else the stroke paint.
// Stream: "COLR" v1.2; layout in ColorController::fields.
class ColorController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(p); }

    // The colour at `v` along the stops.
    math::Vec4 colorAt(float v) const;

    std::vector<ColorStop> stops;
    uint8_t selector = 3;
    core::Ref<math::Envelope> p;
};

} // namespace tyx::svg
