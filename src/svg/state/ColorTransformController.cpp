/*
 * A controller that animates the scale and bias channels of a ColorTransform node from up to eight
 * envelopes, with their stream record and cloning.
 */
#include "svg/state/ColorTransformController.h"

#include "core/Factory.h"
#include "svg/state/ColorTransform.h"

namespace tyx::svg {

class ColorTransformControllerCreator final : public core::CreatorFor<ColorTransformController> {};
static ColorTransformControllerCreator creatorColorTransformController;

namespace {
constexpr io::ChunkHeader header("CTCR", 1, 1);
}

template <class Self, class Ar> bool ColorTransformController::fields(Self& self, Ar& ar) {
    if (!ar.chunk(header)) return false;
    // Stream order: the four scale envelopes (r, g, b, a), then the four bias envelopes, each as
    // an optional envelope record.
    for (auto* channels : {&self.scale, &self.bias})
        for (auto& envelope : *channels)
            if (!optionalEnvelope(ar, envelope)) return false;
    return true;
}

bool ColorTransformController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ColorTransformController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> ColorTransformController::clone() const {
    core::Ref<ColorTransformController> copy(new ColorTransformController);
    // Each of the eight envelope slots goes through copyEnvelope on its own.
    for (size_t i = 0; i < 4; ++i) {
        copy->scale[i] = copyEnvelope(scale[i]);
        copy->bias[i] = copyEnvelope(bias[i]);
    }
    return copy;
}

void ColorTransformController::apply(Node& node, double time) {
    auto* target = dynamic_cast<ColorTransform*>(&node);
    // A controller attached to any other kind of node does nothing.
    if (!target) return;
    math::Vec4& s = target->colorScale;
    math::Vec4& b = target->colorBias;
    // Index i maps to x, y, z, w, that is r, g, b, a, matching the envelope order.
    float* scaleChannels[] = {&s.x, &s.y, &s.z, &s.w};
    float* biasChannels[] = {&b.x, &b.y, &b.z, &b.w};
    for (size_t i = 0; i < 4; ++i) {
        drive(scale[i], time, *scaleChannels[i]);
        drive(bias[i], time, *biasChannels[i]);
    }
}

} // namespace tyx::svg
