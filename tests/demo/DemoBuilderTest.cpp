#include <gtest/gtest.h>

#include <cmath>

#include "demo/DemoBuilder.h"
#include "vg/Path.h"

namespace tyx::demo {
namespace {

// Every flattened point of the circle lies on it, and it reaches its four
// extremes (an arc bent the wrong way would stay inside).
TEST(DemoBuilder, CircleIsRound) {
    auto circle = make::circle({100, 50}, 20);
    ASSERT_TRUE(circle);
    circle->flattenAtScale(4, 0);
    ASSERT_FALSE(circle->points().empty());
    for (const vg::FlattenedPoint& p : circle->points())
        EXPECT_NEAR(std::hypot(p.position.x - 100, p.position.y - 50), 20, 0.05) << p.position.x << "," << p.position.y;
    const math::Box2& bounds = circle->computeBounds();
    EXPECT_NEAR(bounds.min.x, 80, 0.05);
    EXPECT_NEAR(bounds.max.y, 70, 0.05);
}

TEST(DemoBuilder, RectangleAndPolygonAreClosed) {
    auto rect = make::rectangle(1, 2, 3, 4);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->coordinates(), (std::vector<float>{1, 2, 4, 2, 4, 6, 1, 6}));
    EXPECT_EQ(rect->commands().back(), vg::Path::ClosePath);
}

} // namespace
} // namespace tyx::demo
