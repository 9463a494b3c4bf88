#include <gtest/gtest.h>

#include <string>

#include "core/MurmurHash.h"
#include "core/NameTable.h"

namespace tyx::core {
namespace {

TEST(MurmurHash, KnownValues) {
    // MurmurHash64A, seed 0, computed with the published reference code.
    EXPECT_EQ(murmurHash64A("", 0), 0u);
    EXPECT_EQ(hashName("a"), 0x071717d2d36b6b11ull);
    EXPECT_EQ(hashName("tyx::math::Envelope"), 0xd198c46f82314a65ull);
    const uint64_t id = 0x0102030405060708ull;
    const unsigned char bytes[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(hashIdentifier(id), murmurHash64A(bytes, 8));
}

TEST(NameTable, InsertsAndFindsByHash) {
    NameTable<int> table(2048);
    ASSERT_NE(table.insert(hashName("one"), "one", 1), nullptr);
    ASSERT_NE(table.insert(hashName("two"), "two", 2), nullptr);
    EXPECT_EQ(*table.find(hashName("one")), 1);
    EXPECT_EQ(*table.find(hashName("two")), 2);
    EXPECT_EQ(table.find(hashName("three")), nullptr);
    EXPECT_EQ(table.size(), 2u);
    table.clear();
    EXPECT_EQ(table.find(hashName("one")), nullptr);
}

TEST(NameTable, WindowOfSixteenSlotsStartsAtAMultipleOfEight) {
    NameTable<int, uint64_t> table(64);
    // Hashes 8..15 and 0x108.. all map to the window starting at slot 8.
    for (uint64_t i = 0; i < 16; ++i) ASSERT_NE(table.insert(0x100 * i + 8 + (i & 7), i, int(i)), nullptr) << i;
    EXPECT_EQ(table.insert(0x2000 + 9, 99, 99), nullptr); // window full
    // A hash in the next window still has room.
    EXPECT_NE(table.insert(24, 24, 24), nullptr);
    for (uint64_t i = 0; i < 16; ++i) EXPECT_EQ(*table.find(0x100 * i + 8 + (i & 7)), int(i));
}

TEST(NameTable, ProbeWrapsAtTheEnd) {
    NameTable<int, uint64_t> table(16);
    // Every hash below starts at slot 8; the window covers 8..15 and wraps to 0..7.
    for (uint64_t i = 0; i < 16; ++i) ASSERT_NE(table.insert(8 + 16 * i, i, int(i)), nullptr);
    EXPECT_EQ(table.size(), 16u);
    EXPECT_EQ(*table.find(8 + 16 * 15), 15);
}

TEST(NameTable, MatchesOnTheHashAlone) {
    NameTable<int> table(64);
    table.insert(42, "first", 1);
    table.insert(42, "second", 2); // same hash: the first entry wins lookups
    EXPECT_EQ(*table.find(42), 1);
}

} // namespace
} // namespace tyx::core
