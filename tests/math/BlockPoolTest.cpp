/*
 * Checks BlockPool, which hands out fixed-size blocks from a buffer set up by reserve. It gives
 * none before reserve and, after it, each block once, in rising address order, tagged as used,
 * with the first one 8-byte aligned. A released block is tagged free and handed out again first,
 * and reset chains all blocks in address order again. A pool built with the zero-fill flag returns
 * a reused block cleared to zeros.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "math/BlockPool.h"

namespace tyx::math {
namespace {

TEST(BlockPool, HandsOutEveryBlockOnceInAddressOrder) {
    BlockPool pool(24);
    EXPECT_EQ(pool.allocate(), nullptr); // no buffer yet
    pool.reserve(4);
    std::vector<char*> blocks;
    while (void* p = pool.allocate()) blocks.push_back(static_cast<char*>(p));
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t i = 1; i < blocks.size(); ++i) EXPECT_GT(blocks[i], blocks[i - 1]);
    for (char* p : blocks) EXPECT_EQ(BlockPool::tagOf(p), BlockPool::usedTag);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[0]) % 8, 0u);
}

TEST(BlockPool, ReleasedBlockIsReusedFirst) {
    BlockPool pool(8);
    pool.reserve(3);
    void* a = pool.allocate();
    void* b = pool.allocate();
    pool.release(a);
    EXPECT_EQ(BlockPool::tagOf(a), BlockPool::freeTag);
    // The block just released comes back before the third block, which has never been used.
    EXPECT_EQ(pool.allocate(), a);
    pool.reset();
    EXPECT_EQ(pool.allocate(), a); // reset chains blocks in address order again
    EXPECT_EQ(pool.allocate(), b);
}

TEST(BlockPool, ZeroFillsWhenAsked) {
    BlockPool pool(16, true);
    pool.reserve(1);
    void* p = pool.allocate();
    std::memset(p, 0xab, 16);
    pool.release(p);
    p = pool.allocate();
    const char zeros[16] = {};
    EXPECT_EQ(std::memcmp(p, zeros, 16), 0);
}

} // namespace
} // namespace tyx::math
