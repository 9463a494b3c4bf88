#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MurmurHash.h"
#include "core/ProbeTable.h"

namespace tyx::core {

// Fixed-capacity hash table from a name (or 64-bit identifier) to a value,
// on the shared probe (core/ProbeTable.h) with a window of 16 slots.
//
// - The capacity is a power of two, set at construction or by resize() (which
//   also clears); the table grows only through grow().
// - A key is reduced to its MurmurHash64A; entries match on that hash alone,
//   the stored key is kept for listing only.
// - An insertion that finds no empty slot in the hash's window fails.
// The table owns its values: clear() resets them to V{}.
template <class V, class K = std::string>
class NameTable {
    struct Item {
        K key{};
        V value{};
    };
    using Table = ProbeTable<Item, 16>;

public:
    static constexpr uint64_t emptyHash = Table::emptyHash;
    static constexpr size_t probeLength = Table::window;

    NameTable() = default;
    explicit NameTable(size_t capacity) { resize(capacity); }

    // Sets the capacity (a power of two, at least 8) and empties the table.
    void resize(size_t capacity) { table_.resize(capacity); }

    size_t capacity() const { return table_.capacity(); }
    size_t size() const { return table_.size(); }

    // Inserts a new entry in the first empty slot of the hash's window.
    // Returns the stored value, or nullptr when the window is full.
    V* insert(uint64_t hash, K key, V value) {
        Item* item = table_.insert(hash, Item{std::move(key), std::move(value)});
        return item ? &item->value : nullptr;
    }

    // Moves every entry into a table of twice the capacity (more, when an
    // entry would still find no room in its window). For tables whose
    // capacity is a working limit rather than part of their contract.
    void grow() { table_.grow(); }

    V* find(uint64_t hash) {
        const int64_t at = table_.find(hash);
        return at < 0 ? nullptr : &table_.at(size_t(at)).value;
    }
    const V* find(uint64_t hash) const { return const_cast<NameTable*>(this)->find(hash); }

    void clear() { table_.clear(); }

    // Calls f(key, value) for every occupied slot, in slot order.
    template <class F>
    void forEach(F&& f) {
        table_.forEach([&](Item& item) { f(std::as_const(item.key), item.value); });
    }

    template <class F>
    void forEach(F&& f) const {
        table_.forEach([&](const Item& item) { f(item.key, item.value); });
    }

private:
    Table table_;
};

} // namespace tyx::core
