#include "svg/ShakeStaggerController.h"

#include <atomic>
#include <bit>

#include "core/Factory.h"
#include "math/Random.h"
#include "svg/Node.h"

namespace tyx::svg {

class ShakeStaggerControllerCreator final : public core::CreatorFor<ShakeStaggerController> {};
static ShakeStaggerControllerCreator shakeStaggerControllerCreator;

namespace {

constexpr io::ChunkHeader header("SSCT", 1, 1);

// Every shake of a run draws from this seed, told apart by the order in
// which the controllers were made, so that a run repeats exactly.
constexpr uint64_t fixedSeed = 0x5eed5eed5eedULL;
std::atomic<uint64_t> created{0};

uint32_t mix32(uint64_t x) {
    // splitmix64's finaliser: nearby inputs give unrelated outputs.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return uint32_t(x ^ (x >> 31));
}

uint32_t nextSeed() { return mix32(fixedSeed ^ (created.fetch_add(1, std::memory_order_relaxed) + 1) << 8); }

float valueOr(const core::Ref<math::Envelope>& envelope, double time, float fallback) {
    return envelope ? float(envelope->evaluate(time)) : fallback;
}

} // namespace

ShakeStaggerController::ShakeStaggerController() : randomState(nextSeed()) {}

template <class Self, class Ar> bool ShakeStaggerController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && ar(self.amplitude, self.amplitudeRotation) && optionalEnvelope(ar, self.x) &&
           optionalEnvelope(ar, self.y) && optionalEnvelope(ar, self.r);
}

bool ShakeStaggerController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ShakeStaggerController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

void ShakeStaggerController::restartSeeds() { created.store(0, std::memory_order_relaxed); }

core::Ref<Controller> ShakeStaggerController::clone() const {
    core::Ref<ShakeStaggerController> copy(new ShakeStaggerController);
    copy->amplitude = amplitude;
    copy->amplitudeRotation = amplitudeRotation;
    copy->x = copyEnvelope(x);
    copy->y = copyEnvelope(y);
    copy->r = copyEnvelope(r);
    return copy;
}

void ShakeStaggerController::apply(Node& node, double time) {
    // The draw depends only on the seed and the time: the same time shakes
    // the same way in every render, and each new time anew.
    uint32_t state = randomState ^ mix32(std::bit_cast<uint64_t>(time));
    const double r1 = math::nextRandom(state);
    const double r2 = math::nextRandom(state);
    const double r3 = math::nextRandom(state);
    NodeTransform& t = node.transform();
    t.translationOffset = {float(r1 * valueOr(x, time, amplitude.x)), float(r2 * valueOr(y, time, amplitude.y))};
    t.rotationOffset = float(r3 * valueOr(r, time, amplitudeRotation));
}

} // namespace tyx::svg
