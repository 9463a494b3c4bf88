#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tyx::core {

// A set of object addresses, for walks that must visit each object once
// (tree checks over tens of thousands of loaded nodes).
//
// Open addressing with linear probing in one flat array: an insertion or a
// lookup touches one or two cache lines and allocates nothing until the set
// grows. The table doubles before it is half full, so probe runs stay short
// and every insertion succeeds. Null is not a member (it marks empty slots).
// No removal: a walk fills the set and drops it whole.
class PointerSet {
public:
    PointerSet() = default;

    // Makes room for `count` members without growing on the way.
    void reserve(size_t count);
    // Adds `pointer`; true when it was not a member before. Null is refused
    // (false, nothing stored).
    bool insert(const void* pointer);
    bool contains(const void* pointer) const;
    size_t size() const { return size_; }
    // Empties the set and gives its storage back.
    void clear();

private:
    size_t slotOf(const void* pointer) const;
    void rehash(size_t capacity);

    std::vector<const void*> slots_; // a power of two in size, or empty
    size_t size_ = 0;
};

} // namespace tyx::core
