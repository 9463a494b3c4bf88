#include <gtest/gtest.h>

#include <vector>

#include "tess/ChunkedArray.h"

namespace tyx::tess {
namespace {

// Values keep their addresses across chunk boundaries, a cleared array
// refills its chunks, and moving out gives back the values in order with or
// without freeing the chunks on the way.
TEST(ChunkedArray, AppendsAcrossChunksAndMovesOut) {
    ChunkedArray<int, 2> array; // chunks of 4 values
    std::vector<const int*> addresses;
    for (int i = 0; i < 10; ++i) {
        array.push_back(i);
        addresses.push_back(&array[size_t(i)]);
    }
    ASSERT_EQ(array.size(), 10u);
    EXPECT_EQ(array.bytesInUse(), 3 * 4 * sizeof(int));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(array[size_t(i)], i);
        EXPECT_EQ(&array[size_t(i)], addresses[size_t(i)]);
    }

    array.clear();
    EXPECT_EQ(array.bytesInUse(), 0u);
    for (int i = 0; i < 6; ++i)
        array.push_back(100 + i);
    EXPECT_EQ(&array[0], addresses[0]); // the kept chunks serve again
    EXPECT_EQ(&array[5], addresses[5]);

    for (bool release : {false, true}) {
        SCOPED_TRACE(release);
        std::vector<int> out(array.size());
        array.moveTo(out.data(), release);
        EXPECT_EQ(out, (std::vector<int>{100, 101, 102, 103, 104, 105}));
        EXPECT_EQ(array.size(), release ? 0u : 6u);
    }
    array.push_back(7); // a released array starts again
    EXPECT_EQ(array[0], 7);
}

} // namespace
} // namespace tyx::tess
