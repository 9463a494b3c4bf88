#pragma once

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace tyx::core {

namespace detail {

// The answers of dynamic_cast to one class, by the dynamic class of the
// object asked about: where the target lies from the start of the complete
// object, or that it is not there. A few dozen classes fill it; past that the
// cast is asked each time.
struct CastTable {
    struct Entry {
        const std::type_info* type;
        std::ptrdiff_t offset; // from the complete object to the target
        bool found;
    };
    static constexpr int capacity = 64;
    Entry entries[capacity];
    int count = 0;
};

template <class Target>
CastTable& castTable() {
    thread_local CastTable table;
    return table;
}

} // namespace detail

// dynamic_cast<T*>(p) for a polymorphic `p`, with the answer for each dynamic
// class kept after the first ask: loading casts every object it reads, and
// nearly all are of a handful of classes. The place of a base within a
// complete object depends on the object's class alone, so the kept offset
// holds for every object of that class. T must be a base that appears once
// in the classes asked about (as every base of the object classes does);
// the tables are per thread.
template <class T, class From>
T* fastCast(From* p) {
    static_assert(std::is_polymorphic_v<From>);
    if (!p) return nullptr;
    const std::type_info& type = typeid(*p);
    detail::CastTable& table = detail::castTable<std::remove_cv_t<T>>();
    const auto* complete = static_cast<const char*>(dynamic_cast<const void*>(p));
    for (int i = 0; i < table.count; ++i) {
        const detail::CastTable::Entry& entry = table.entries[i];
        if (entry.type != &type) continue;
        if (!entry.found) return nullptr;
        return static_cast<T*>(const_cast<void*>(static_cast<const void*>(complete + entry.offset)));
    }
    T* cast = dynamic_cast<T*>(p);
    if (table.count < detail::CastTable::capacity)
        table.entries[table.count++] = {&type, cast ? reinterpret_cast<const char*>(cast) - complete : 0,
                                        cast != nullptr};
    return cast;
}

} // namespace tyx::core
