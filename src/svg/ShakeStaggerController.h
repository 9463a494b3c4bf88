#pragma once

#include <cstdint>

#include "math/Vec.h"
#include "svg/Controller.h"

namespace tyx::svg {

// Random offsets: each apply draws r1, r2, r3 in [-1, 1] and sets the
// translation offset to (r1 * x, r2 * y) and the rotation offset to r3 * r,
// where x, y, r are the envelopes' values when present, else the amplitudes.
// The node needs HasTranslationOffset / HasRotationOffset for them to show.
// Each controller (clones included) has its own seed, from a fixed seed and
// the order in which controllers were made; the draw depends only on the
// seed and the time, so a render of a time always shows the same shake.
// Stream: "SSCT" v1.1, amplitudes x, y (floats), r (float), optional
// envelopes x, y, r.
class ShakeStaggerController : public Controller {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    ShakeStaggerController();
    core::Ref<Controller> clone() const override;
    // Restarts the order of creation: controllers made after this get the
    // seeds of a fresh run. A demo read again (as a renderer does to start
    // over) so shakes exactly as when it was first read.
    static void restartSeeds();
    void apply(Node& node, double time) override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    math::Vec2 amplitude{0, 0};
    float amplitudeRotation = 0;
    core::Ref<math::Envelope> x, y, r;
    uint32_t randomState = 0; // the seed
};

} // namespace tyx::svg
