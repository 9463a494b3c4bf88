#include <gtest/gtest.h>

#include <set>

#include "tess/RecordPool.h"

namespace tyx::tess {
namespace {

struct Record {
    void* link;
    int value;
};

// Records keep their addresses while the pool grows, released records are
// handed out again, and a reset pool serves as many records again from the
// blocks it already has.
TEST(RecordPool, GrowsKeepsAddressesAndReusesBlocks) {
    RecordPool<Record, 4> pool;
    std::vector<Record*> records;
    for (int i = 0; i < 10; ++i) {
        records.push_back(pool.allocate());
        records.back()->value = i;
    }
    EXPECT_EQ(pool.blockCount(), 3u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(records[i]->value, i);
    EXPECT_EQ(std::set<Record*>(records.begin(), records.end()).size(), 10u);

    pool.release(records[3]);
    pool.release(records[7]);
    EXPECT_EQ(pool.allocate(), records[7]);
    EXPECT_EQ(pool.allocate(), records[3]);
    EXPECT_EQ(pool.blockCount(), 3u);

    pool.reset();
    std::set<Record*> again;
    for (int i = 0; i < 12; ++i)
        again.insert(pool.allocate());
    EXPECT_EQ(pool.blockCount(), 3u);
    EXPECT_EQ(again.size(), 12u);
    pool.allocate();
    EXPECT_EQ(pool.blockCount(), 4u);
}

} // namespace
} // namespace tyx::tess
