#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Object.h"
#include "core/ObjectPool.h"
#include "core/Ref.h"

namespace tyx::core {
namespace {

struct Small : Object {
    char bytes[24] = {};
};
struct Large : Object {
    char bytes[2 * ObjectPool::largest] = {};
};

bool aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % ObjectPool::granule == 0; }

// Sizes across the classes and past the largest: aligned, writable to their
// whole size without touching each other, and given back without loss.
TEST(ObjectPool, SlotsAreAlignedAndApart) {
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t size : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(100), ObjectPool::largest,
                        ObjectPool::largest + 1, size_t(5000)}) {
        for (int i = 0; i < 3; ++i) {
            auto* p = static_cast<unsigned char*>(ObjectPool::allocate(size));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(aligned(p));
            std::memset(p, int(blocks.size() & 0xff), size);
            blocks.emplace_back(p, size);
        }
    }
    for (size_t b = 0; b < blocks.size(); ++b)
        for (size_t i = 0; i < blocks[b].second; ++i)
            ASSERT_EQ(blocks[b].first[i], (unsigned char)(b & 0xff)) << "block " << b << " byte " << i;
    for (auto& [p, size] : blocks)
        ObjectPool::release(p, size);
    ObjectPool::release(nullptr, 16);
}

// A freed slot is handed to the next object of its size class, so a reload
// reuses what the last demo freed instead of growing.
TEST(ObjectPool, FreedSlotsAreReused) {
    if (!ObjectPool::enabled()) GTEST_SKIP() << "objects come from the general heap in this build";
    void* first = ObjectPool::allocate(40);
    ObjectPool::release(first, 40);
    void* again = ObjectPool::allocate(33); // same class of 48 bytes
    EXPECT_EQ(again, first);
    ObjectPool::release(again, 33);

    const uint64_t live = Object::liveCount();
    const size_t reserved = ObjectPool::reservedBytes();
    for (int round = 0; round < 3; ++round) {
        std::vector<Ref<Small>> objects;
        for (int i = 0; i < 20000; ++i)
            objects.emplace_back(new Small);
    }
    const size_t afterFirstRounds = ObjectPool::reservedBytes();
    EXPECT_LE(afterFirstRounds - reserved, 2 * ObjectPool::chunkSize);
    EXPECT_EQ(Object::liveCount(), live);
}

// Objects larger than the pool's classes, and objects of several sizes,
// are made and destroyed through the same operators.
TEST(ObjectPool, ObjectsOfAnySizeComeAndGo) {
    const uint64_t live = Object::liveCount();
    {
        Ref<Large> large(new Large);
        Ref<Small> small(new Small);
        large->bytes[sizeof(large->bytes) - 1] = 1;
        small->bytes[0] = 2;
        EXPECT_TRUE(aligned(large.get()));
        EXPECT_TRUE(aligned(small.get()));
        EXPECT_EQ(Object::liveCount(), live + 2);
    }
    EXPECT_EQ(Object::liveCount(), live);
}

} // namespace
} // namespace tyx::core
