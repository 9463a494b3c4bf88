#pragma once

#include "core/ObjectArchive.h"

namespace tyx::svg {

// Its presence in a spring system switches the springs on; it has no data.
// Stream: "SPRC" v1.1 (any version read); layout in SpringConstraintFunction::fields.
class SpringConstraintFunction : public core::Object {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);
};

} // namespace tyx::svg
