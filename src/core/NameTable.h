#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MurmurHash.h"

namespace tyx::core {

// Fixed-capacity hash table from a name (or 64-bit identifier) to a value.
//
// - The capacity is a power of two, set at construction or by resize() (which
//   also clears); the table never grows.
// - A key is reduced to its MurmurHash64A; entries match on that hash alone,
//   the stored key is kept for listing only.
// - A probe starts at (hash & (capacity - 1) & ~7) and visits at most 16 slots,
//   wrapping at the end. An insertion that finds no empty slot there fails.
// - A stored hash of all ones marks an empty slot.
// The table owns its values: clear() resets them to V{}.
template <class V, class K = std::string>
class NameTable {
public:
    static constexpr uint64_t emptyHash = ~uint64_t(0);
    static constexpr size_t probeLength = 16;

    struct Slot {
        uint64_t hash = emptyHash;
        K key{};
        V value{};
    };

    NameTable() = default;
    explicit NameTable(size_t capacity) { resize(capacity); }

    // Sets the capacity (a power of two, at least 8) and empties the table.
    void resize(size_t capacity) {
        assert(capacity >= 8 && (capacity & (capacity - 1)) == 0);
        slots_.clear();
        slots_.resize(capacity);
        size_ = 0;
    }

    size_t capacity() const { return slots_.size(); }
    size_t size() const { return size_; }

    // Inserts a new entry in the first empty slot of the hash's window.
    // Returns the stored value, or nullptr when the window is full.
    V* insert(uint64_t hash, K key, V value) {
        if (slots_.empty()) return nullptr;
        for (size_t i = 0, s = start(hash); i < probeLength; ++i, s = next(s)) {
            Slot& slot = slots_[s];
            if (slot.hash != emptyHash) continue;
            slot.hash = hash;
            slot.key = std::move(key);
            slot.value = std::move(value);
            ++size_;
            return &slot.value;
        }
        return nullptr;
    }

    // Moves every entry into a table of twice the capacity (more, when an
    // entry would still find no room in its window). For tables whose
    // capacity is a working limit rather than part of their contract.
    void grow() {
        size_t capacity = slots_.size() * 2;
        for (;;) {
            std::vector<size_t> places;
            places.reserve(size_);
            std::vector<bool> used(capacity);
            bool fits = true;
            for (const Slot& slot : slots_) {
                if (slot.hash == emptyHash) continue;
                size_t at = startIn(slot.hash, capacity), probes = 0;
                while (probes < probeLength && used[at]) at = (at + 1) & (capacity - 1), ++probes;
                if (probes == probeLength) {
                    fits = false;
                    break;
                }
                used[at] = true;
                places.push_back(at);
            }
            if (!fits) {
                capacity *= 2;
                continue;
            }
            std::vector<Slot> next(capacity);
            size_t k = 0;
            for (Slot& slot : slots_)
                if (slot.hash != emptyHash) next[places[k++]] = std::move(slot);
            slots_ = std::move(next);
            return;
        }
    }

    V* find(uint64_t hash) {
        if (slots_.empty()) return nullptr;
        for (size_t i = 0, s = start(hash); i < probeLength; ++i, s = next(s))
            if (slots_[s].hash == hash) return &slots_[s].value;
        return nullptr;
    }
    const V* find(uint64_t hash) const { return const_cast<NameTable*>(this)->find(hash); }

    void clear() {
        if (size_ == 0) return;
        for (Slot& slot : slots_) {
            if (slot.hash == emptyHash) continue;
            slot = Slot{};
        }
        size_ = 0;
    }

    // Calls f(key, value) for every occupied slot, in slot order.
    template <class F>
    void forEach(F&& f) {
        for (Slot& slot : slots_)
            if (slot.hash != emptyHash) f(std::as_const(slot.key), slot.value);
    }

    template <class F>
    void forEach(F&& f) const {
        for (const Slot& slot : slots_)
            if (slot.hash != emptyHash) f(slot.key, slot.value);
    }

private:
    static size_t startIn(uint64_t hash, size_t capacity) { return size_t(hash) & (capacity - 1) & ~size_t(7); }
    size_t start(uint64_t hash) const { return startIn(hash, slots_.size()); }
    size_t next(size_t s) const { return (s + 1) & (slots_.size() - 1); }

    std::vector<Slot> slots_;
    size_t size_ = 0;
};

} // namespace tyx::core
