#pragma once

#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "io/ChunkHeader.h"

namespace tyx::core {

// A copy of an object through its one field description, for classes whose
// copy is plain: every described value assigned, owned objects (object
// records) deep-copied, shared objects (pointer records) shared. State that
// the description does not name (run-time state, caches) starts fresh in
// the copy, as in a freshly read object.
//
// The description is walked twice: over the source by a FieldCollector that
// notes where each field lies, then over the copy by a FieldCopier that
// assigns them in the same order. A description whose reading and writing
// sides walk different fields cannot be copied this way: the copier notices
// the first field of another type and the copy fails (null).
//
// Deep copies use the class's `clone()`, or `copyEnvelope` for envelopes.
template <class T> Ref<T> deepCopy(const Ref<T>& object) {
    if (!object) return nullptr;
    if constexpr (requires { T::copyEnvelope(*object); })
        return Ref<T>(T::copyEnvelope(*object));
    else
        return Ref<T>(object->clone());
}

class FieldCollector {
public:
    static constexpr bool reading = false;

    struct Entry {
        const void* field;
        const std::type_info* type;
    };

    bool ok() const { return true; }
    bool header(const io::ChunkHeader&) { return true; }
    bool chunk(const io::ChunkHeader&) { return true; }
    bool code(const io::ChunkHeader&, const io::ChunkHeader&) { return true; }

    template <class... T> bool operator()(const T&... values) { return (field(values) && ...); }
    template <class T> bool field(const T& value) {
        entries.push_back({&value, &typeid(T)});
        return true;
    }
    template <class T> bool list(const std::vector<T>& items) { return field(items); }
    template <class T> bool owned(const Ref<T>& object) { return field(object); }
    template <class T> bool optionalObject(const Ref<T>& object) { return field(object); }
    template <class T> bool object(const Ref<T>& object) { return field(object); }
    template <class T> bool objects(const std::vector<Ref<T>>& list) { return field(list); }
    template <class T> bool optionalPointer(const Ref<T>& object) { return field(object); }
    template <class T> bool pointer(const Ref<T>& object) { return field(object); }
    template <class T> bool pointers(const std::vector<Ref<T>>& list) { return field(list); }

    std::vector<Entry> entries;
};

class FieldCopier {
public:
    static constexpr bool reading = true;

    explicit FieldCopier(const FieldCollector& source) : source_(source.entries) {}
    // True when every field of the source was taken.
    bool complete() const { return next_ == source_.size(); }

    bool ok() const { return true; }
    bool header(const io::ChunkHeader&) { return true; }
    bool chunk(const io::ChunkHeader&) { return true; }
    bool code(const io::ChunkHeader& expected, io::ChunkHeader& found) {
        found = expected;
        return true;
    }

    template <class... T> bool operator()(T&... values) { return (field(values) && ...); }
    template <class T> bool field(T& value) {
        const T* from = take<T>();
        if (from) value = *from;
        return from != nullptr;
    }
    template <class T> bool list(std::vector<T>& items) { return field(items); }
    template <class T> bool owned(Ref<T>& object) {
        const Ref<T>* from = take<Ref<T>>();
        if (from) object = deepCopy(*from);
        return from != nullptr;
    }
    template <class T> bool optionalObject(Ref<T>& object) { return owned(object); }
    template <class T> bool object(Ref<T>& object) { return owned(object); }
    template <class T> bool objects(std::vector<Ref<T>>& list) {
        const auto* from = take<std::vector<Ref<T>>>();
        if (!from) return false;
        list.clear();
        for (const Ref<T>& item : *from)
            list.push_back(deepCopy(item));
        return true;
    }
    template <class T> bool optionalPointer(Ref<T>& object) { return field(object); }
    template <class T> bool pointer(Ref<T>& object) { return field(object); }
    template <class T> bool pointers(std::vector<Ref<T>>& list) { return field(list); }

private:
    template <class T> const T* take() {
        if (next_ >= source_.size() || *source_[next_].type != typeid(T)) return nullptr;
        return static_cast<const T*>(source_[next_++].field);
    }

    const std::vector<FieldCollector::Entry>& source_;
    size_t next_ = 0;
};

// A new T holding a plain copy of `source`'s described fields; null when
// the description does not walk alike on both sides. T::fields must accept
// the two archives above (a template description does).
template <class T> Ref<T> copyFields(const T& source) {
    FieldCollector collector;
    if (!T::fields(source, collector)) return nullptr;
    Ref<T> copy(new T);
    FieldCopier copier(collector);
    if (!T::fields(*copy, copier) || !copier.complete()) return nullptr;
    return copy;
}

} // namespace tyx::core
