#include "svg/ShakeStaggerController.h"

#include <chrono>

#include "core/Factory.h"
#include "math/Random.h"
#include "svg/Node.h"

namespace tyx::svg {

class ShakeStaggerControllerCreator final : public core::CreatorFor<ShakeStaggerController> {};
static ShakeStaggerControllerCreator shakeStaggerControllerCreator;

namespace {

constexpr io::ChunkHeader header("SSCT", 1, 1);

uint32_t clockSeed() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

float valueOr(const core::Ref<math::Envelope>& envelope, double time, float fallback) {
    return envelope ? float(envelope->evaluate(time)) : fallback;
}

} // namespace

ShakeStaggerController::ShakeStaggerController() : randomState(clockSeed()) {}

template <class Self, class Ar> bool ShakeStaggerController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && ar(self.amplitude, self.amplitudeRotation) && optionalEnvelope(ar, self.x) &&
           optionalEnvelope(ar, self.y) && optionalEnvelope(ar, self.r);
}

bool ShakeStaggerController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ShakeStaggerController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> ShakeStaggerController::clone() const {
    core::Ref<ShakeStaggerController> copy(new ShakeStaggerController);
    copy->amplitude = amplitude;
    copy->amplitudeRotation = amplitudeRotation;
    copy->x = copyEnvelope(x);
    copy->y = copyEnvelope(y);
    copy->r = copyEnvelope(r);
    // A clone made in the same clock tick must still shake differently.
    copy->randomState += 0x9E3779B9u * (randomState == copy->randomState);
    return copy;
}

void ShakeStaggerController::apply(Node& node, double time) {
    const double r1 = math::nextRandom(randomState);
    const double r2 = math::nextRandom(randomState);
    const double r3 = math::nextRandom(randomState);
    NodeTransform& t = node.transform();
    t.translationOffset = {float(r1 * valueOr(x, time, amplitude.x)), float(r2 * valueOr(y, time, amplitude.y))};
    t.rotationOffset = float(r3 * valueOr(r, time, amplitudeRotation));
}

} // namespace tyx::svg
