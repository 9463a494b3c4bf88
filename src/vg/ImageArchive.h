#pragma once

namespace tyx::vg {

// An optional shared object in a stream: a presence byte and, when it is 1,
// a pointer record. Reading empties the field first; the factory's link()
// fills it later, so the field must not move until then.
template <class Ar, class R> bool optionalPointer(Ar& ar, R& ref) {
    bool present = bool(ref);
    if (!ar(present)) return false;
    if constexpr (Ar::reading) ref.reset();
    return !present || ar.pointer(ref);
}

} // namespace tyx::vg
