#pragma once

#include <cstdint>

#include "svg/Controller.h"

namespace tyx::svg {

class Model;

// Moves its node along a model's path (in the model's own coordinates):
// translation = the point at distance d(t), and with `orient` the rotation
// follows the tangent. Distances beyond the path clamp (wrap 0), repeat
// (wrap 1) or ping-pong (wrap 2).
// Stream: "FPCT" v1.2; layout in FollowPathController::fields.
class FollowPathController : public Controller {
public:
    enum Wrap : uint8_t { Clamp = 0, Repeat = 1, PingPong = 2 };

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    core::Ref<Controller> clone() const override;
    void apply(Node& node, double time) override;
    void releaseTargets() override { model.reset(); }
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
    bool complete() const { return bool(distance); }

    // The distance along a path of `length` that `d` maps to under `wrap`.
    static double wrapDistance(double d, double length, uint8_t wrap);

    core::Ref<math::Envelope> distance;
    core::Ref<Model> model;
    uint8_t wrap = Clamp;
    bool orient = false;
};

} // namespace tyx::svg
