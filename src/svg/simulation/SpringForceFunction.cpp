/*
 * Registers and streams a spring system's constant force as a chunk header followed by one vector.
 */
#include "svg/simulation/SpringForceFunction.h"

namespace tyx::svg {

class SpringForceFunctionCreator final : public core::CreatorFor<SpringForceFunction> {};
static SpringForceFunctionCreator springForceFunctionCreator;

namespace {
constexpr io::ChunkHeader header("SPRF", 1, 1);
}

template <class Self, class Ar> bool SpringForceFunction::fields(Self& self, Ar& ar) {
    // The && short-circuits, so a failed header leaves force untouched on reading.
    return ar.chunk(header) && ar(self.force);
}

bool SpringForceFunction::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SpringForceFunction::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

} // namespace tyx::svg
