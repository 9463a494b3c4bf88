#pragma once

#include "core/ObjectArchive.h"
#include "math/Vec.h"

namespace tyx::svg {

// The constant force of a spring system; without one the points move only
// by their springs and colliders.
// Stream: "SPRF" v1.1 (any version read); layout in SpringForceFunction::fields.
class SpringForceFunction : public core::Object {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    // Scene units per time unit squared; a step adds force / 3600.
    math::Vec2 force{0, 0};
};

} // namespace tyx::svg
