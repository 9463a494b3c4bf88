/*
 * Tests a spring simulation placed under a group, whose points follow test shapes and take their
 * positions from the centres of those shapes' bounds. Springs join pairs of point indices.
 * Optional force, constraint and physics function objects act on each step. Each test builds a
 * Springs fixture, adds points, springs and functions, calls prepare() and then steps the tree
 * with root->update(time). A step only moves points once a previous update has set the time. The
 * stream tests send the log to a temporary file and compare live object counts to check round
 * trips, truncated input, refused springs and dropped points.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "SimulationFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/Group.h"
#include "svg/Renderer.h"
#include "svg/simulation/SpringConstraintFunction.h"
#include "svg/simulation/SpringForceFunction.h"
#include "svg/simulation/SpringPhysicsFunction.h"
#include "svg/simulation/SpringSystem.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Vec2;

// A spring system under a root group, following shapes whose bounds are
// centred on the given points.
struct Springs {
    // The system is appended to this group in the constructor, and every shape from shapeAt is
    // appended after it, so the system is always the first child.
    Ref<Group> root = test::group("root");
    Ref<SpringSystem> system{new SpringSystem};
    std::vector<Ref<test::TestShape>> shapes;

    Ref<test::TestShape> shapeAt(Vec2 centre, Vec2 half = {1, 1}) {
        auto s = test::shape("s" + std::to_string(shapes.size()));
        s->setLocalBounds(math::Box2(centre - half, centre + half));
        // With this flag set, the system writes a point's movement into the shape's
        // translationOffset, as the first test checks on shape 1.
        s->transform().flags = NodeTransform::HasTranslationOffset;
        root->appendChild(s);
        shapes.push_back(s);
        return s;
    }
    // Returns the index from addPoint; indices follow the order of the calls, starting at 0.
    int32_t point(Vec2 centre, bool fixed = false) { return system->addPoint(shapeAt(centre), fixed); }
    Springs() {
        system->setName("springs");
        root->appendChild(system);
    }
    Vec2 position(size_t i) const { return system->points()[i].position; }
};

TEST(SpringSystem, PrepareMeasuresRestLengthsAndASpringPushesApart) {
    Springs s;
    s.point({0, 0});
    s.point({10, 0});
    ASSERT_TRUE(s.system->addSpring(0, 1));
    s.system->constraintFunction = new SpringConstraintFunction;
    s.system->prepare();
    // prepare() fills in the measured length, while the rest length passed to addSpring (defaulted
    // here) is kept as given.
    EXPECT_FLOAT_EQ(s.system->springs()[0].length, 10.1f);
    EXPECT_EQ(s.system->springs()[0].restLength, 0); // as stored
    // This first update only sets the time; the update at 1/60 is the first that moves anything.
    s.root->update(0);
    s.root->update(1.0 / 60);
    // k = (10 - 10.1) / 10.1 x -0.5: each point moves 10 k = 0.0495 outwards.
    EXPECT_NEAR(s.position(0).x, -0.049505, 1e-5);
    EXPECT_NEAR(s.position(1).x, 10.049505, 1e-5);
    // The offset is the movement from the shape's starting centre: 10.049505 - 10.
    EXPECT_NEAR(s.shapes[1]->transform().translationOffset.x, 0.049505, 1e-5);
}

TEST(SpringSystem, NoStepWhenTimeStandsOrJumps) {
    Springs s;
    s.point({0, 0});
    s.system->forceFunction = new SpringForceFunction;
    s.system->forceFunction->force = {0, 3600};
    s.system->prepare();
    const struct {
        const char* what;
        double time;
        float expectedY;
    } steps[] = {
        {"first update at 0: no time passed", 0, 0},
        {"same time again", 0, 0},
        {"a jump of more than 0.5", 0.75, 0},
        {"a usable step: the force adds 3600 / 3600", 0.8, 1},
        {"the velocity carries on", 0.85, 3},
        {"backwards counts by its size", 0.8, 6},
        {"a jump back", 0, 6},
    };
    // The rows run in order against one point, so each expected y carries on from the row before;
    // the time steps are 0, 0, 0.75, 0.05, 0.05, -0.05 and -0.8.
    for (const auto& step : steps) {
        s.root->update(step.time);
        EXPECT_NEAR(s.position(0).y, step.expectedY, 1e-4) << step.what;
    }
}

TEST(SpringSystem, FixedPointNeverMoves) {
    Springs s;
    s.point({0, 0}, true);
    s.point({10, 0});
    // The third argument is the rest length; 5 is shorter than the 10 units between the points.
    s.system->addSpring(0, 1, 5); // pulls the two together
    s.system->constraintFunction = new SpringConstraintFunction;
    s.system->forceFunction = new SpringForceFunction;
    s.system->forceFunction->force = {100, 100};
    s.system->prepare();
    for (int i = 0; i < 30; ++i)
        s.root->update(i / 60.0);
    EXPECT_EQ(s.position(0), Vec2(0, 0));
    EXPECT_LT(s.position(1).x, 10);
}

TEST(SpringSystem, WithoutForceOnlySpringsAndCollidersMove) {
    Springs s;
    s.point({0, 0});
    s.point({3, 0});
    s.point({50, 50});
    // A rest length of 4 is longer than the distance of 3, so the spring pushes points 0 and 1
    // apart.
    s.system->addSpring(0, 1, 4);
    s.system->constraintFunction = new SpringConstraintFunction;
    s.system->prepare();
    for (int i = 0; i < 5; ++i)
        s.root->update(i / 60.0);
    EXPECT_LT(s.position(0).x, 0);
    EXPECT_GT(s.position(1).x, 3);
    EXPECT_EQ(s.position(2), Vec2(50, 50)); // on no spring: stays
}

TEST(SpringSystem, CircleColliderPushesToItsEdge) {
    Springs s;
    s.point({1, 0});
    // The bounds run from (-3, -4) to (3, 4); the collider's radius is hypot(3, 4) = 5.
    auto circle = s.shapeAt({0, 0}, {3, 4}); // radius: half the diagonal, 5
    s.system->physicsFunction = new SpringPhysicsFunction;
    s.system->physicsFunction->addCollider(SpringPhysicsFunction::Circle, circle);
    s.system->prepare();
    EXPECT_FLOAT_EQ(s.system->physicsFunction->colliders[0].radius, 5);
    s.root->update(0);
    s.root->update(1.0 / 60);
    // The point at (1, 0) lies inside the circle and is moved out along the line from the centre,
    // to (5, 0).
    EXPECT_NEAR(s.position(0).x, 5, 1e-5);
    EXPECT_NEAR(s.position(0).y, 0, 1e-5);
}

TEST(SpringSystem, StickyBoxFixesAPointForGood) {
    Springs s;
    s.point({5, 5});
    auto box = s.shapeAt({5, 5}, {10, 10});
    s.system->physicsFunction = new SpringPhysicsFunction;
    // A sticky collider fixes a point that ends up inside it; the point at (5, 5) lies inside the
    // box from (-5, -5) to (15, 15).
    s.system->physicsFunction->sticky = true;
    s.system->physicsFunction->addCollider(SpringPhysicsFunction::Box, box);
    s.system->prepare();
    s.root->update(0);
    s.root->update(1.0 / 60);
    EXPECT_TRUE(s.system->points()[0].fixed);
    s.system->forceFunction = new SpringForceFunction;
    s.system->forceFunction->force = {3600, 0};
    // Turning sticky off and adding a force afterwards does not free the point: it stays fixed and
    // in place.
    s.system->physicsFunction->sticky = false;
    for (int i = 2; i < 10; ++i)
        s.root->update(i / 60.0);
    EXPECT_TRUE(s.system->points()[0].fixed);
    EXPECT_EQ(s.position(0), Vec2(5, 5));
}

TEST(SpringSystem, BoxThrowsAMovingPointBack) {
    SpringPhysicsFunction physics;
    Ref<test::TestShape> node = test::shape("box");
    node->setLocalBounds(math::Box2({0, 0}, {10, 10}));
    physics.addCollider(SpringPhysicsFunction::Box, node);
    physics.prepare();
    const struct {
        const char* what;
        Vec2 prev, pos, expected;
    } cases[] = {
        // prev + (prev - pos) x min(|prev - pos| x 0.5, 0.9)
        {"moving in from the left and down", {-1, 4}, {2, 5}, {-1 - 3 * 0.9f, 4 - 0.9f}},
        {"a short move is thrown back by half its length squared",
         {1, 1},
         {1.5f, 1.5f},
         {1 - 0.5f * 0.353553f, 1 - 0.5f * 0.353553f}},
        {"a purely horizontal move has no height: kept", {-1, 5}, {2, 5}, {2, 5}},
        {"ending outside: kept", {-3, 4}, {-1, 5}, {-1, 5}},
    };
    // For the first case, prev - pos = (-3, -1) of length 3.162; half of that, 1.58, is capped at
    // 0.9, giving (-1 - 2.7, 4 - 0.9). For the second, (-0.5, -0.5) has length 0.7071 and half of
    // it is 0.353553.
    for (const auto& c : cases) {
        Vec2 pos = c.pos;
        EXPECT_FALSE(physics.collide(c.prev, pos)) << c.what; // not sticky
        EXPECT_NEAR(pos.x, c.expected.x, 1e-5) << c.what;
        EXPECT_NEAR(pos.y, c.expected.y, 1e-5) << c.what;
    }
}

TEST(SpringSystem, IsNotCloned) {
    Springs s;
    // clone() on the system returns nothing, so a copy of the tree leaves it out.
    EXPECT_FALSE(s.system->clone());
    s.root->appendChild(test::shape("other"));
    auto copy = s.root->clone();
    int children = 0;
    for (Node* c = copy->firstChild(); c; c = c->nextSibling())
        ++children;
    EXPECT_EQ(children, 1); // the spring system is left out of the copy
}

// Each test sends the global log to a file in its own temporary directory and closes it
// afterwards; logText reads that file back.
class SpringStreamTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

// Covers every stored field: a fixed point, a spare point, a stored position, an explicit and a
// default rest length, all three functions and both collider kinds.
Ref<Renderer> springScene() {
    Ref<Renderer> renderer(new Renderer);
    Springs s;
    s.point({0, 0}, true);
    s.point({10, 0});
    s.point({20, 0});
    s.system->points()[1].spare = true;
    s.system->points()[2].storedPosition = {7, 8};
    s.system->addSpring(0, 1, 3.5f);
    s.system->addSpring(1, 2);
    s.system->forceFunction = new SpringForceFunction;
    s.system->forceFunction->force = {1, 2};
    s.system->constraintFunction = new SpringConstraintFunction;
    s.system->physicsFunction = new SpringPhysicsFunction;
    s.system->physicsFunction->sticky = true;
    s.system->physicsFunction->addCollider(SpringPhysicsFunction::Circle, s.shapeAt({5, 5}));
    s.system->physicsFunction->addCollider(SpringPhysicsFunction::Box, s.shapeAt({9, 9}));
    renderer->setRoot(s.root);
    return renderer;
}

TEST_F(SpringStreamTest, RoundTripsByteForByteAndPrepares) {
    // The inner scope releases every Ref before the count is compared, so any object left alive by
    // reading or preparing shows up as a difference.
    const uint64_t before = core::Object::liveCount();
    {
        auto renderer = springScene();
        std::string bytes;
        auto back = test::roundTrip(*renderer, &bytes).cast<Renderer>();
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->prepare()); // measures lengths and moves points, yet writes what it read
        EXPECT_EQ(test::objectBytes(*back), bytes);
        auto* system = dynamic_cast<SpringSystem*>(back->root()->firstChild());
        ASSERT_TRUE(system);
        ASSERT_EQ(system->points().size(), 3u);
        EXPECT_TRUE(system->points()[0].fixed);
        EXPECT_TRUE(system->points()[1].spare);
        // After prepare the position comes from the node's bounds centre rather than from
        // storedPosition, which still reads back as written.
        EXPECT_EQ(system->points()[2].position, Vec2(20, 0)); // prepared: the node's bounds centre
        EXPECT_EQ(system->points()[2].storedPosition, Vec2(7, 8));
        EXPECT_FLOAT_EQ(system->springs()[1].length, 10.1f);
        ASSERT_TRUE(system->forceFunction && system->constraintFunction && system->physicsFunction);
        EXPECT_EQ(system->forceFunction->force, Vec2(1, 2));
        EXPECT_TRUE(system->physicsFunction->sticky);
        ASSERT_EQ(system->physicsFunction->colliders.size(), 2u);
        EXPECT_EQ(system->physicsFunction->colliders[1].kind, uint64_t(SpringPhysicsFunction::Box));
        back->releaseTree();
        renderer->releaseTree();
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

TEST_F(SpringStreamTest, EveryTruncationFailsWithoutLeaks) {
    auto renderer = springScene();
    const std::string bytes = test::objectBytes(*renderer);
    renderer->releaseTree();
    renderer.reset();
    auto& factory = core::Factory::instance();
    const uint64_t before = core::Object::liveCount();
    // Each prefix from 0 to size - 1 bytes must fail, either by returning nothing or by throwing
    // runtime_error, and must leave the live count unchanged.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::istringstream in(bytes.substr(0, n));
        // The linker is cleared before and after each read so that no object from one truncated
        // read is kept for the next.
        factory.clearLinker();
        try {
            EXPECT_FALSE(factory.readFromStream(in)) << n;
        } catch (const std::runtime_error&) {
        }
        factory.clearLinker();
        ASSERT_EQ(core::Object::liveCount(), before) << n;
    }
}

TEST_F(SpringStreamTest, SpringOnAMissingPointIsRefused) {
    Springs s;
    s.point({0, 0});
    // Pushed straight into the list, so the written stream holds a spring whose second index, 1,
    // is past the only point.
    s.system->springs().push_back({0, 1, 2});
    const std::string bytes = test::objectBytes(*s.system);
    std::istringstream in(bytes);
    core::Factory::instance().clearLinker();
    EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException);
    core::Factory::instance().clearLinker();
    EXPECT_NE(logText().find("SVG: spring system \"springs\": a spring joins points 0 and 1 of 1"), std::string::npos)
        << logText();
}

TEST_F(SpringStreamTest, PointsOfUnresolvedNodesAreDropped) {
    // Written alone, the points' nodes are not in the stream.
    Springs s;
    s.point({0, 0});
    s.point({1, 0});
    s.system->addSpring(0, 1);
    auto back = test::roundTrip(*s.system).cast<SpringSystem>();
    ASSERT_TRUE(back);
    // link() drops the points whose nodes never resolved, and the spring that used them goes too.
    back->link();
    EXPECT_TRUE(back->points().empty());
    EXPECT_TRUE(back->springs().empty());
    EXPECT_NE(logText().find("2 points follow no node and are dropped"), std::string::npos) << logText();
    // prepare and update on the now empty system must run without failing.
    back->prepare();
    back->update(0);
    back->update(0.1);
}

} // namespace
} // namespace tyx::svg
