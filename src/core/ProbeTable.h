#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/MurmurHash.h"

namespace tyx::core {

// The open-addressing probe shared by the system's fixed tables (the name
// table, the path cache, the shader cache): slots keyed by a 64-bit hash.
//
// - The capacity is a power of two, set by resize() (which also empties the
//   table); the table grows only when grow() is called.
// - A probe starts at (hash & (capacity - 1) & ~7), a multiple of 8, and
//   visits at most `Window` slots, wrapping at the end. An insertion that
//   finds no empty slot there fails.
// - A stored hash of all ones marks an empty slot. Empty slots do not end a
//   search: removals leave holes inside probe runs.
// - Entries match on the hash, and on whatever else the caller's match
//   function checks.
// Callers keep their own sizes and logging; hashOf gives the MurmurHash64A
// (seed 0) of a 64-bit key for tables keyed by numbers.
template <class Entry, size_t Window>
class ProbeTable {
public:
    static constexpr uint64_t emptyHash = ~uint64_t(0);
    static constexpr size_t window = Window;
    static constexpr size_t windowAlignment = 8;

    struct Slot {
        uint64_t hash = emptyHash;
        Entry entry{};
        bool empty() const { return hash == emptyHash; }
    };

    static uint64_t hashOf(uint64_t key) { return murmurHash64A(&key, sizeof key, 0); }
    // First slot of a hash's window in a table of `capacity` slots.
    static size_t startOf(uint64_t hash, size_t capacity) {
        return size_t(hash) & (capacity - 1) & ~(windowAlignment - 1);
    }

    // Sets the capacity (a power of two, at least 8) and empties the table.
    void resize(size_t capacity) {
        assert(capacity >= windowAlignment && (capacity & (capacity - 1)) == 0);
        slots_.clear();
        slots_.resize(capacity);
        size_ = 0;
    }
    // Empties the table and gives its storage back.
    void release() {
        slots_.clear();
        slots_.shrink_to_fit();
        size_ = 0;
    }

    size_t capacity() const { return slots_.size(); }
    size_t size() const { return size_; }
    // The entry in a slot found by find().
    Entry& at(size_t index) { return slots_[index].entry; }
    const Entry& at(size_t index) const { return slots_[index].entry; }

    // Index of the first slot of the hash's window holding that hash and
    // accepted by `match(entry)`; -1 when none does.
    template <class Match>
    int64_t find(uint64_t hash, Match&& match) const {
        if (slots_.empty()) return -1;
        for (size_t i = 0, s = start(hash); i < Window; ++i, s = next(s))
            if (slots_[s].hash == hash && match(slots_[s].entry)) return int64_t(s);
        return -1;
    }
    int64_t find(uint64_t hash) const {
        return find(hash, [](const Entry&) { return true; });
    }

    // Stores the entry in the first empty slot of the hash's window; null
    // when the window is full (or the table has no slots).
    Entry* insert(uint64_t hash, Entry entry) {
        if (slots_.empty()) return nullptr;
        for (size_t i = 0, s = start(hash); i < Window; ++i, s = next(s)) {
            Slot& slot = slots_[s];
            if (!slot.empty()) continue;
            slot.hash = hash;
            slot.entry = std::move(entry);
            ++size_;
            return &slot.entry;
        }
        return nullptr;
    }

    // Empties one occupied slot (its entry reset to Entry{}).
    void erase(size_t index) {
        if (slots_[index].empty()) return;
        slots_[index] = Slot{};
        --size_;
    }

    // Resets every occupied slot.
    void clear() {
        if (size_ == 0) return;
        for (Slot& slot : slots_)
            if (!slot.empty()) slot = Slot{};
        size_ = 0;
    }

    // Moves every entry into a table of twice the capacity (more, when an
    // entry would still find no room in its window). Places are worked out
    // before anything moves, so no entry is ever lost.
    void grow() {
        size_t capacity = slots_.size() * 2;
        for (;;) {
            std::vector<size_t> places;
            places.reserve(size_);
            std::vector<bool> used(capacity);
            bool fits = true;
            for (const Slot& slot : slots_) {
                if (slot.empty()) continue;
                size_t at = startOf(slot.hash, capacity), probes = 0;
                while (probes < Window && used[at]) at = (at + 1) & (capacity - 1), ++probes;
                if (probes == Window) {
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
            std::vector<Slot> moved(capacity);
            size_t k = 0;
            for (Slot& slot : slots_)
                if (!slot.empty()) moved[places[k++]] = std::move(slot);
            slots_ = std::move(moved);
            return;
        }
    }

    // Calls f(entry) for every occupied slot, in slot order.
    template <class F>
    void forEach(F&& f) {
        for (Slot& slot : slots_)
            if (!slot.empty()) f(slot.entry);
    }
    template <class F>
    void forEach(F&& f) const {
        for (const Slot& slot : slots_)
            if (!slot.empty()) f(slot.entry);
    }

private:
    size_t start(uint64_t hash) const { return startOf(hash, slots_.size()); }
    size_t next(size_t s) const { return (s + 1) & (slots_.size() - 1); }

    std::vector<Slot> slots_;
    size_t size_ = 0;
};

} // namespace tyx::core
