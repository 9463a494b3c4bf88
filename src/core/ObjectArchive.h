#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TypeCast.h"
#include "io/Archive.h"

namespace tyx::core {

// Field archives that also carry objects: an owned object is a presence byte
// and, when present, its object record; a shared object is a pointer record;
// a list of shared objects is a count and that many pointer records.
// Factory errors throw FactoryException, as everywhere in object streams.
class ObjectReader : public io::Reader {
public:
    using io::Reader::Reader;

    // A record of another class than T leaves the field empty.
    template <class T>
    bool owned(Ref<T>& slot) {
        bool present = false;
        if (!field(present)) return false;
        slot.reset();
        if (present) slot = fastCast<T>(Factory::instance().readFromStream(stream()));
        return ok();
    }

    // A presence byte and, when present, an object record that must hold a
    // T (another class fails the read).
    template <class T>
    bool optionalObject(Ref<T>& slot) {
        bool present = false;
        if (!field(present)) return false;
        slot.reset();
        return !present || object(slot);
    }

    // An object record without presence byte; fails when the record holds
    // no T.
    template <class T>
    bool object(Ref<T>& slot) {
        slot = fastCast<T>(Factory::instance().readFromStream(stream()));
        return slot && ok();
    }

    // An object's own block in place, without an object record: for objects
    // whose owner always holds one of a known class.
    bool embedded(Object& object) { return object.readFromStream(stream()); }

    // A count, then that many object records, each of which must be a T.
    template <class T>
    bool objects(std::vector<Ref<T>>& list) {
        uint64_t count = 0;
        if (!field(count)) return false;
        list.clear();
        for (uint64_t i = 0; i < count; ++i)
            if (!object(list.emplace_back())) return false;
        return true;
    }

    // A presence byte, then a pointer record when present.
    template <class T>
    bool optionalPointer(Ref<T>& slot) {
        bool present = false;
        if (!field(present)) return false;
        return !present || pointer(slot);
    }

    // Filled by Factory::link(); the field must not move until then.
    template <class T>
    bool pointer(Ref<T>& slot) {
        return Factory::instance().readPointerFromStream(stream(), slot);
    }

    template <class T>
    bool pointers(std::vector<Ref<T>>& list) {
        uint64_t count = 0;
        if (!field(count)) return false;
        list.clear();
        for (uint64_t i = 0; i < count; ++i)
            if (!Factory::instance().readPointerIntoList(stream(), list)) return false;
        return true;
    }
};

class ObjectWriter : public io::Writer {
public:
    using io::Writer::Writer;

    template <class T>
    bool owned(const Ref<T>& object) {
        if (!field(bool(object))) return false;
        return !object || Factory::instance().writeToStream(stream(), object.get());
    }

    template <class T>
    bool optionalObject(const Ref<T>& object) {
        return owned(object);
    }

    template <class T>
    bool object(const Ref<T>& object) {
        return Factory::instance().writeToStream(stream(), object.get());
    }

    bool embedded(const Object& object) { return object.writeToStream(stream()); }

    template <class T>
    bool objects(const std::vector<Ref<T>>& list) {
        if (!field(uint64_t(list.size()))) return false;
        for (const Ref<T>& item : list)
            if (!object(item)) return false;
        return true;
    }

    template <class T>
    bool optionalPointer(const Ref<T>& object) {
        return optionalPointer(object.get());
    }

    // A plain back pointer is written like a reference.
    bool optionalPointer(const Object* object) {
        if (!field(object != nullptr)) return false;
        return !object || Factory::instance().writePointerToStream(stream(), object);
    }

    template <class T>
    bool pointer(const Ref<T>& object) {
        return Factory::instance().writePointerToStream(stream(), object.get());
    }

    template <class T>
    bool pointers(const std::vector<Ref<T>>& list) {
        if (!field(uint64_t(list.size()))) return false;
        for (const Ref<T>& object : list)
            if (!Factory::instance().writePointerToStream(stream(), object.get())) return false;
        return true;
    }
};

// The stream operations of a class through its one field description:
// `T::fields(self, ar)` for a reading and a writing archive. A class whose
// record is incomplete without some fields also has `bool complete() const`,
// checked after reading.
template <class T> bool readFields(T& self, std::istream& in) {
    ObjectReader ar(in);
    if (!T::fields(self, ar)) return false;
    if constexpr (requires { self.complete(); }) return self.complete();
    return true;
}

template <class T> bool writeFields(const T& self, std::ostream& out) {
    ObjectWriter ar(out);
    return T::fields(self, ar);
}

} // namespace tyx::core

// Declares the field description of a streamed class X that other classes
// build on:
//
//     static bool fields(X& self, ObjectReader& ar);        // reads
//     static bool fields(const X& self, ObjectWriter& ar);  // writes
//     template <class Self, class Ar> static bool describe(Self&, Ar&);
//
// TYX_DEFINE_FIELDS(X) in the class's source file defines both `fields`
// from the one `describe` template written there. A derived class starts
// its own description with `Base::fields(self, ar)`: overload resolution
// picks the reading or the writing side.
#define TYX_DECLARE_FIELDS(X)                                                                                          \
    static bool fields(X& self, ::tyx::core::ObjectReader& ar);                                                        \
    static bool fields(const X& self, ::tyx::core::ObjectWriter& ar);                                                  \
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar)

#define TYX_DEFINE_FIELDS(X)                                                                                           \
    bool X::fields(X& self, ::tyx::core::ObjectReader& ar) { return describe(self, ar); }                             \
    bool X::fields(const X& self, ::tyx::core::ObjectWriter& ar) { return describe(self, ar); }
