#include <gtest/gtest.h>

#include <sstream>

#include "io/Archive.h"
#include "math/Box2.h"
#include "math/Mat3.h"
#include "math/Vec.h"

namespace tyx::math {
namespace {

// The size a record states is the size its field description writes: runs
// of such records are read as one piece of that many bytes.
template <class T> size_t writtenSize(const T& value) {
    std::ostringstream out;
    io::Writer writer(out);
    EXPECT_TRUE(writer.field(value));
    return out.str().size();
}

TEST(EncodedSize, MatchesTheBytesWritten) {
    EXPECT_EQ(writtenSize(Vec2(1, 2)), Vec2::encodedSize);
    EXPECT_EQ(writtenSize(Vec3(1, 2)), Vec3::encodedSize);
    EXPECT_EQ(writtenSize(Vec4(1, 2)), Vec4::encodedSize);
    EXPECT_EQ(writtenSize(Mat3::rotation(0.5f)), Mat3::encodedSize);
    EXPECT_EQ(writtenSize(Box2({1, 2}, {3, 4})), Box2::encodedSize);
    EXPECT_EQ((io::fixedSize<std::array<Vec2, 3>>()), 3 * Vec2::encodedSize);
    EXPECT_EQ(io::fixedSize<std::string>(), 0u);
}

// A run mixing scalars and records reads back what was written, and a run
// cut short sets none of its fields and fails the stream.
TEST(EncodedSize, MixedRunsReadWhatWasWritten) {
    const uint64_t flags = 0x0123456789abcdefull;
    const Vec2 pivot(3, -4);
    const float angle = 0.25f;
    const Mat3 matrix = Mat3::translation(5, 6) * Mat3::rotation(0.3f);
    const Box2 box({-1, -2}, {7, 8});
    std::ostringstream out;
    io::Writer writer(out);
    ASSERT_TRUE(writer(flags, pivot, angle, matrix, box));

    std::istringstream in(out.str());
    io::Reader reader(in);
    uint64_t flagsBack = 0;
    Vec2 pivotBack;
    float angleBack = 0;
    Mat3 matrixBack = Mat3::zero();
    Box2 boxBack;
    ASSERT_TRUE(reader(flagsBack, pivotBack, angleBack, matrixBack, boxBack));
    EXPECT_EQ(flagsBack, flags);
    EXPECT_EQ(pivotBack, pivot);
    EXPECT_EQ(angleBack, angle);
    EXPECT_EQ(matrixBack, matrix);
    EXPECT_EQ(boxBack.min, box.min);
    EXPECT_EQ(boxBack.max, box.max);

    std::istringstream cut(out.str().substr(0, out.str().size() - 1));
    io::Reader cutReader(cut);
    Vec2 untouched(9, 9);
    Mat3 untouchedMatrix = Mat3::zero();
    EXPECT_FALSE(cutReader(flagsBack, untouched, angleBack, untouchedMatrix, boxBack));
    EXPECT_EQ(untouched, Vec2(9, 9));
    EXPECT_EQ(untouchedMatrix, Mat3::zero());
    EXPECT_TRUE(cut.fail());
}

} // namespace
} // namespace tyx::math
