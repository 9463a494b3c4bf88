/*
 * slotOf hashes an address to a start slot; insert and contains step forward from it, wrapping at
 * the end, until they meet the pointer or a null slot; rehash reinserts every member at a new
 * power-of-two size.
 */
#include "core/PointerSet.h"

namespace tyx::core {

namespace {

constexpr size_t minimumCapacity = 16;

// Capacity that holds `count` members below half load: a power of two.
size_t capacityFor(size_t count) {
    size_t capacity = minimumCapacity;
    // Smallest power of two from 16 whose half exceeds count: count 8 gives 32, since 16 / 2 = 8
    // is not above 8.
    while (capacity / 2 <= count)
        capacity *= 2;
    return capacity;
}

} // namespace

// Addresses are aligned and clustered: the multiplication (Fibonacci hashing)
// spreads them, and the high bits pick the slot.
size_t PointerSet::slotOf(const void* pointer) const {
    const uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(pointer)) * 0x9E3779B97F4A7C15ull;
    return size_t(hash >> 32) & (slots_.size() - 1);
}

void PointerSet::reserve(size_t count) {
    if (capacityFor(count) > slots_.size()) rehash(capacityFor(count));
}

void PointerSet::rehash(size_t capacity) {
    std::vector<const void*> old(capacity, nullptr);
    old.swap(slots_);
    for (const void* pointer : old) {
        if (!pointer) continue;
        size_t s = slotOf(pointer);
        while (slots_[s])
            s = (s + 1) & (slots_.size() - 1);
        slots_[s] = pointer;
    }
}

bool PointerSet::insert(const void* pointer) {
    if (!pointer) return false;
    // Growing first keeps a null slot to end every probe; an empty set gets 16 slots here, and the
    // eighth member (size_ 7) doubles 16 to 32.
    if (slots_.size() / 2 <= size_ + 1) rehash(capacityFor(size_ + 1));
    const size_t mask = slots_.size() - 1;
    for (size_t s = slotOf(pointer);; s = (s + 1) & mask) {
        if (slots_[s] == pointer) return false;
        if (!slots_[s]) {
            slots_[s] = pointer;
            ++size_;
            return true;
        }
    }
}

bool PointerSet::contains(const void* pointer) const {
    if (!pointer || slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    // With no removals probe runs have no holes, so a null slot proves the pointer absent.
    for (size_t s = slotOf(pointer); slots_[s]; s = (s + 1) & mask)
        if (slots_[s] == pointer) return true;
    return false;
}

void PointerSet::clear() {
    slots_ = {};
    size_ = 0;
}

} // namespace tyx::core
