/*
 * Places its node on a model's path at an envelope-driven distance, folds distances beyond the
 * path by the wrap mode and can turn the node along the tangent; the model pointer and both
 * options stream after the envelope.
 */
#include "svg/FollowPathController.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Model.h"
#include "vg/Path.h"

namespace tyx::svg {

class FollowPathControllerCreator final : public core::CreatorFor<FollowPathController> {};
static FollowPathControllerCreator followPathControllerCreator;

namespace {
constexpr io::ChunkHeader header("FPCT", 1, 2);
constexpr double tiny = 1e-20;
} // namespace

template <class Self, class Ar> bool FollowPathController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && requiredEnvelope(ar, self.distance) && ar.pointer(self.model) &&
           ar(self.wrap, self.orient);
}

bool FollowPathController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool FollowPathController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> FollowPathController::clone() const { return core::copyFields(*this); }

double FollowPathController::wrapDistance(double d, double length, uint8_t wrap) {
    switch (wrap) {
    // A negative length clamps every distance to 0.
    case Clamp: return std::clamp(d, 0.0, std::max(length, 0.0));
    // Repeat with length 4: d = -1 gives floor(-0.25) = -1, and -1 + 4 = 3.
    case Repeat: return length < tiny ? 0 : d - std::floor(d / length) * length;
    case PingPong: {
        if (length < tiny) return 0;
        const double periods = std::floor(d / length);
        const double w = d - periods * length;
        // Odd periods run backwards: with length 4, d = 5 gives w = 1 and returns 3, while d = 9
        // gives 1. Wrap values other than these three return d unchanged.
        return std::fmod(periods, 2.0) == 0 ? w : length - w;
    }
    default: return d;
    }
}

void FollowPathController::apply(Node& node, double time) {
    if (!model || !model->path || !distance) return;
    vg::Path& path = *model->path;
    const double d = wrapDistance(distance->evaluate(time), path.getLength(), wrap);
    math::Vec2 position, tangent;
    path.getPointAtDistance(int64_t(path.commands().size()), float(d), position, tangent);
    NodeTransform& t = node.transform();
    t.translation = position;
    if (!orient) {
        t.rotation = 0;
        return;
    }
    const float length = tangent.length();
    // A near-zero tangent stays as it is; (0, 0) yields rotation 0.
    if (length >= tiny) tangent = tangent / length;
    t.rotation = std::atan2(tangent.y, tangent.x);
}

} // namespace tyx::svg
