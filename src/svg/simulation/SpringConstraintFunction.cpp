/*
 * Registers and streams the marker object that switches on a spring system's springs; its record
 * is the chunk header alone.
 */
#include "svg/simulation/SpringConstraintFunction.h"

namespace tyx::svg {

class SpringConstraintFunctionCreator final : public core::CreatorFor<SpringConstraintFunction> {};
static SpringConstraintFunctionCreator springConstraintFunctionCreator;

namespace {
constexpr io::ChunkHeader header("SPRC", 1, 1);
}

// With no members, the archive reads or writes only the header.
template <class Self, class Ar> bool SpringConstraintFunction::fields(Self&, Ar& ar) { return ar.chunk(header); }

bool SpringConstraintFunction::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SpringConstraintFunction::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

} // namespace tyx::svg
