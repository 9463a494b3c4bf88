/*
 * Unit tests for the small math types, each checking one rule with hand-worked numbers: how short
 * vector constructors fill their remaining components, the order in which matrix products apply,
 * matrix inverses (including a singular one), 2D box bounds and unions, and the stepping of a
 * state-driven random generator.
 */
#include <gtest/gtest.h>

#include "math/Box2.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Random.h"
#include "math/Vec.h"

namespace tyx::math {
namespace {

TEST(Vec, MissingComponentsRepeatTheLastValue) {
    EXPECT_EQ(Vec4(0.75f, 0.75f, 0.75f, 1.0f), Vec4(0.75f, 0.75f, 0.75f, 1.0f));
    EXPECT_EQ(Vec2(5), Vec2(5, 5));
    // Missing components take the last value given, so Vec4(1, 2) becomes (1, 2, 2, 2); with no
    // arguments every component is zero.
    EXPECT_EQ(Vec4(1, 2), Vec4(1, 2, 2, 2));
    EXPECT_EQ(Vec3(1, 2), Vec3(1, 2, 2));
    EXPECT_EQ(Vec4(), Vec4(0, 0, 0, 0));
}

TEST(Mat3, ProductAppliesTheRightFactorFirst) {
    const Mat3 move = Mat3::translation(10, 0);
    const Mat3 scale = Mat3::scaling(2, 3);
    // With move * scale, the point (1, 1) is first scaled to (2, 3) and then moved to (12, 3); in
    // the other order it is moved to (11, 1) and then scaled to (22, 3).
    EXPECT_EQ((move * scale).transformPoint({1, 1}), Vec2(12, 3));
    EXPECT_EQ((scale * move).transformPoint({1, 1}), Vec2(22, 3));
}

TEST(Mat3, Inverse) {
    EXPECT_EQ(Mat3::translation(3, 4).inverse(1e-20f), Mat3::translation(-3, -4));
    const Mat3 singular = Mat3::scaling(0, 1);
    // A zero scale has no inverse, and inverting it returns the zero matrix.
    EXPECT_EQ(singular.inverse(1e-20f), Mat3::zero());
    const Mat3 m = Mat3::translation(5, -2) * Mat3::rotation(0.7f) * Mat3::scaling(2, 0.5f);
    // The product of a matrix with its own inverse must equal the identity within float rounding.
    const Mat3 id = m * m.inverse(1e-20f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(id.m[i][j], i == j ? 1 : 0, 1e-5) << i << j;
}

TEST(Mat4, ProductAndIdentity) {
    Mat4 a;
    a.m[0][3] = 5;
    Mat4 b;
    b.m[0][0] = 2;
    EXPECT_EQ((a * Mat4::identity()), a);
    EXPECT_EQ((a * b).m[0][0], 2);
    EXPECT_EQ((a * b).m[0][3], 5);
    EXPECT_EQ(a.transposed().m[3][0], 5);
}

TEST(Box2, PointsUnionAndArea) {
    const Box2 box = Box2::of({{1, 5}, {3, 2}});
    EXPECT_EQ(box.min, Vec2(1, 2));
    EXPECT_EQ(box.max, Vec2(3, 5));
    EXPECT_EQ(box.center(), Vec2(2, 3.5f));
    EXPECT_TRUE(box.hasArea());
    const Box2 empty;
    EXPECT_FALSE(empty.hasArea());
    // A default box starts empty, with its minimum at the largest float, and uniting it with a box
    // on either side returns that box.
    EXPECT_EQ(empty.min.x, 3.4028235e38f);
    EXPECT_EQ(empty.united(box), box);
    EXPECT_EQ(box.united(empty), box);
}

TEST(Random, KnownSequenceFromStateZero) {
    uint32_t state = 0;
    EXPECT_DOUBLE_EQ(nextRandom(state), -0.9275945037939997);
    // Each call shown advances the state by 2, and the result depends on the state alone: starting
    // again from 2 repeats the second value.
    EXPECT_EQ(state, 2u);
    EXPECT_DOUBLE_EQ(nextRandom(state), -0.11100036695104154);
    EXPECT_EQ(state, 4u);
    EXPECT_DOUBLE_EQ(nextRandom(state), -0.6092473511343621);
    EXPECT_EQ(state, 6u);
    uint32_t again = 2;
    EXPECT_DOUBLE_EQ(nextRandom(again), -0.11100036695104154);
}

TEST(Random, StaysInRange) {
    uint32_t state = 12345;
    // Every result stays within [-1, 1] across many calls.
    for (int i = 0; i < 100000; ++i) {
        const double r = nextRandom(state);
        ASSERT_GE(r, -1.0);
        ASSERT_LE(r, 1.0);
    }
}

} // namespace
} // namespace tyx::math
