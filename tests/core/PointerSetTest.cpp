#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "core/PointerSet.h"

namespace tyx::core {
namespace {

const void* address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// Against the standard set, on seeded addresses shaped like heap objects:
// clustered, aligned to 16 bytes, with repeats, through several growths.
TEST(PointerSet, AgreesWithTheStandardSetOnHeapLikeAddresses) {
    std::mt19937_64 random(23);
    for (const size_t stride : {size_t(16), size_t(576), size_t(4096), size_t(1) << 21}) {
        PointerSet set;
        std::unordered_set<const void*> reference;
        std::uniform_int_distribution<uintptr_t> slot(0, 20000);
        for (int i = 0; i < 30000; ++i) {
            const void* pointer = address(0x5500'0000'0000 + slot(random) * stride);
            ASSERT_EQ(set.insert(pointer), reference.insert(pointer).second) << "stride " << stride << ", step " << i;
        }
        EXPECT_EQ(set.size(), reference.size());
        for (uintptr_t s = 0; s <= 20100; ++s) {
            const void* pointer = address(0x5500'0000'0000 + s * stride);
            ASSERT_EQ(set.contains(pointer), reference.count(pointer) == 1) << "stride " << stride << ", slot " << s;
        }
    }
}

TEST(PointerSet, NullIsNeverAMember) {
    PointerSet set;
    EXPECT_FALSE(set.contains(nullptr)); // no storage yet
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_FALSE(set.contains(nullptr));
    EXPECT_EQ(set.size(), 0u);
    int value = 0;
    EXPECT_TRUE(set.insert(&value));
    EXPECT_FALSE(set.contains(nullptr));
}

// Members stay members when reserve() rehashes a filled set, and clear()
// leaves a set that fills again.
TEST(PointerSet, ReserveAndClearKeepItUsable) {
    std::vector<int> values(100);
    PointerSet set;
    for (size_t i = 0; i < 50; ++i)
        set.insert(&values[i]);
    set.reserve(10000);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(set.contains(&values[i]), i < 50) << i;
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(&values[0]));
    EXPECT_TRUE(set.insert(&values[0]));
    EXPECT_FALSE(set.insert(&values[0]));
}

} // namespace
} // namespace tyx::core
