/*
 * Tests ProbeTable with windows of four slots. insert places an entry in the window of its hash,
 * or fails when that window is full. find returns a slot index or -1, and can check a match
 * function among entries that share a hash. erase, grow and release change the slots around the
 * entries already stored.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/ProbeTable.h"

namespace tyx::core {
namespace {

struct Keyed {
    uint64_t key = 0;
    int value = 0;
};
using Table = ProbeTable<Keyed, 4>;

// Gives the slot of the entry with this hash and key, or -1.
int64_t findKey(const Table& table, uint64_t hash, uint64_t key) {
    return table.find(hash, [key](const Keyed& k) { return k.key == key; });
}

TEST(ProbeTable, EntriesSharingAHashAreToldApartByTheMatch) {
    Table table;
    table.resize(16);
    ASSERT_TRUE(table.insert(3, {10, 1}));
    ASSERT_TRUE(table.insert(3, {20, 2}));
    ASSERT_GE(findKey(table, 3, 20), 0);
    EXPECT_EQ(table.at(size_t(findKey(table, 3, 20))).value, 2);
    EXPECT_EQ(findKey(table, 3, 30), -1);
    EXPECT_EQ(table.at(size_t(table.find(3))).value, 1); // no match function: the first of the hash
}

TEST(ProbeTable, AnErasedSlotLeavesTheRestOfItsRunFindable) {
    Table table;
    table.resize(16);
    for (uint64_t k = 0; k < 4; ++k) ASSERT_TRUE(table.insert(8, {k, int(k)}));
    EXPECT_FALSE(table.insert(9, {9, 9})); // the window of four from slot 8 is full
    // Erasing the second entry leaves a hole. Later searches go on past it, and new inserts can
    // fill it.
    table.erase(size_t(findKey(table, 8, 1)));
    EXPECT_EQ(table.size(), 3u);
    EXPECT_GE(findKey(table, 8, 3), 0); // past the hole
    EXPECT_TRUE(table.insert(9, {9, 9}));  // into the hole
    EXPECT_EQ(table.size(), 4u);
}

TEST(ProbeTable, GrowKeepsEveryEntry) {
    Table table;
    table.resize(8);
    for (uint64_t h : {0u, 1u, 2u, 3u}) ASSERT_TRUE(table.insert(h, {h, int(h)})) << h;
    table.grow();
    EXPECT_EQ(table.capacity(), 16u);
    EXPECT_EQ(table.size(), 4u);
    EXPECT_TRUE(table.insert(8, {8, 8})); // a window of its own now
    for (uint64_t h : {0u, 1u, 2u, 3u}) {
        const int64_t at = table.find(h);
        ASSERT_GE(at, 0) << h;
        EXPECT_EQ(table.at(size_t(at)).value, int(h));
    }
    table.release();
    EXPECT_EQ(table.capacity(), 0u);
    // After release the table has no slots, so insert fails and find reports -1.
    EXPECT_FALSE(table.insert(1, {1, 1}));
    EXPECT_EQ(table.find(1), -1);
}

} // namespace
} // namespace tyx::core
