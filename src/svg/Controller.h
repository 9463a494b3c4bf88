#pragma once

#include <iosfwd>

#include "core/ObjectArchive.h"
#include "core/Ref.h"
#include "math/Envelope.h"

namespace tyx::svg {

class Node;

// Animates the node whose controller array holds it. apply() overwrites the
// properties it drives (no blending: a later controller of the same node
// wins); a field driven by an absent optional envelope keeps its value.
//
// Stream operations go through the class's one field description,
// `template <class Self, class Ar> static bool fields(Self&, Ar&)`, which
// starts with the class's chunk header (the reader checks its code only),
// via core::readFields and core::writeFields. A class with required
// envelopes also has `bool complete() const`.
class Controller : public core::Object {
public:
    // A copy: envelopes copied, node pointers shared, run-time state fresh.
    virtual core::Ref<Controller> clone() const = 0;
    virtual void apply(Node& node, double time) = 0;
    // After-load hook.
    virtual void link() {}
    // Drops references to other nodes; see Node::releaseLinks().
    virtual void releaseTargets() {}
};

// Envelope fields of controllers. An optional envelope is a presence byte and,
// when present, the envelope object; a required one is the object alone.
template <class Ar, class E> bool optionalEnvelope(Ar& ar, E& envelope) { return ar.owned(envelope); }
template <class Ar, class E> bool requiredEnvelope(Ar& ar, E& envelope) { return ar.object(envelope); }

// A copy of `envelope`, or empty.
core::Ref<math::Envelope> copyEnvelope(const core::Ref<math::Envelope>& envelope);

// The value of `envelope` at `time` stored in `target` when the envelope is
// present; otherwise `target` keeps its value.
inline void drive(const core::Ref<math::Envelope>& envelope, double time, float& target) {
    if (envelope) target = float(envelope->evaluate(time));
}

} // namespace tyx::svg
