/*
 * Checks two scene nodes and a controller through their public state. PathSequence picks one child
 * as currentFrame from the update time, frame duration and sequence mode, and collects its
 * children into frames on first update. SpiderGraph turns edges between other nodes into a path
 * that grows between each edge's times. Stream tests write through the shared Factory and call
 * clearLinker afterwards, so the next read starts without leftover links.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "SceneFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/Renderer.h"
#include "svg/graphs/PathSequence.h"
#include "svg/graphs/PathSequenceController.h"
#include "svg/graphs/SpiderGraph.h"
#include "vg/Context.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Mat3;

// Each frame is a test shape named frame0, frame1 and so on, lasting 0.5 time units. The frame
// index therefore starts as time divided by 0.5, before the mode wraps or clamps it.
Ref<PathSequence> sequenceOf(int frames, uint64_t mode) {
    Ref<PathSequence> sequence(new PathSequence);
    for (int i = 0; i < frames; ++i)
        sequence->appendChild(test::shape("frame" + std::to_string(i)));
    sequence->frameDuration = 0.5f;
    sequence->sequenceMode = mode;
    return sequence;
}

TEST(PathSequence, FramePickingInEveryMode) {
    // Each row gives the expected frame. PingPong with 4 frames runs 0,1,2,3,2,1 and repeats every
    // 6 steps, so time 2.0 is step 4 and frame 2, and time 3.0 is step 6 and frame 0. Repeat at
    // 2.6 is step 5, which is frame 1.
    const struct {
        uint64_t mode;
        int frames;
        double time;
        uint64_t frame;
    } cases[] = {
        {PathSequence::Clamp, 4, 0.25, 0},
        {PathSequence::Clamp, 4, 0.5, 1},
        {PathSequence::Clamp, 4, 1.5, 3},
        {PathSequence::Clamp, 4, 99, 3}, // holds the last frame
        {PathSequence::Repeat, 4, 2.0, 0},
        {PathSequence::Repeat, 4, 2.6, 1},
        {PathSequence::PingPong, 4, 2.0, 2},
        {PathSequence::PingPong, 4, 2.5, 1},
        {PathSequence::PingPong, 4, 3.0, 0},
        {PathSequence::PingPong, 4, 3.5, 1},
        {PathSequence::PingPong, 1, 7.3, 0}, // one frame always shows
        {7, 4, 1.5, 3},                      // unknown modes clamp
        {PathSequence::Repeat, 4, -3, 0},    // before the start: frame 0 in every mode
        {PathSequence::PingPong, 4, -3, 0},
        {PathSequence::Clamp, 4, -3, 0},
        {PathSequence::Clamp, 4, 1e300, 3}, // far times stay on a frame
        {PathSequence::Repeat, 4, std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases) {
        auto sequence = sequenceOf(c.frames, c.mode);
        sequence->update(c.time);
        EXPECT_EQ(sequence->currentFrame, c.frame) << "mode " << c.mode << " time " << c.time;
    }
}

TEST(PathSequence, CollectsFramesOnceAndDrawsOnlyTheCurrentOne) {
    auto sequence = sequenceOf(3, PathSequence::Clamp);
    // The second frame is shifted 4 along x, yet the expected bounds below stay the ±2 box.
    sequence->firstChild()->nextSibling()->transform().localMatrix = Mat3::translation(4, 0);
    // Time 0.75 is 1.5 frame durations, which Clamp turns into frame 1.
    sequence->update(0.75);
    ASSERT_EQ(sequence->frames.size(), 3u);
    EXPECT_TRUE(sequence->framesCollected);
    EXPECT_FALSE(sequence->frames[0]->hasFlag(Node::Visible)); // left to the sequence to draw
    EXPECT_EQ(sequence->localBounds(), math::Box2({-2, -2}, {2, 2}));
    EXPECT_EQ(sequence->currentFrame, 1u);

    // A copy collects its own children.
    auto copy = sequence->clone().cast<PathSequence>();
    // The copy has not collected yet; its first update gathers its own children, not the
    // original's.
    EXPECT_FALSE(copy->framesCollected);
    copy->update(0);
    EXPECT_EQ(copy->frames[0].get(), copy->firstChild());
    EXPECT_EQ(copy->frameDuration, 0.5f);

    // No frames: nothing to draw, frame 0.
    Ref<PathSequence> empty(new PathSequence);
    empty->update(10);
    EXPECT_EQ(empty->currentFrame, 0u);
    vg::Context context;
    empty->draw(context, Mat3::identity(), NodeTransform());
}

TEST(PathSequence, ControllerKeepsADuration) {
    auto sequence = sequenceOf(2, PathSequence::Clamp);
    Ref<PathSequenceController> controller(new PathSequenceController);
    // Zero, negative and NaN durations each end up as 0.01.
    for (double value : {0.0, -2.0, std::nan("")}) {
        controller->frameDuration = test::constant(value);
        controller->apply(*sequence, 0);
        EXPECT_EQ(sequence->frameDuration, 0.01f) << value;
    }
    controller->sequenceStart = test::constant(3);
    // With the duration envelope reset, apply sets only the start, and the earlier 0.01 duration
    // stays.
    controller->frameDuration.reset();
    controller->apply(*sequence, 0);
    EXPECT_EQ(sequence->sequenceStart, 3);
    EXPECT_EQ(sequence->frameDuration, 0.01f);

    Ref<PathSequenceController> none(new PathSequenceController);
    std::ostringstream out;
    // beginWrite starts the shared factory's write; the record of an envelope-less controller is
    // then refused on read.
    core::Factory::instance().beginWrite();
    core::Factory::instance().writeToStream(out, none.get());
    std::istringstream in(out.str());
    EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException); // no envelope
    core::Factory::instance().clearLinker();
}

class SpiderGraphTest : public testing::Test {
protected:
    // The log goes to a temporary file so a test can search it for the factory's message. From
    // sits at the origin and to at (10,0), and the real edge runs from time 1 to time 3.
    void SetUp() override {
        core::Log::instance().open(dir.file("demo.log"));
        from->transform().translation = {0, 0};
        to->transform().translation = {10, 0};
        graph->addEdge(from, to, 1, 3);
        graph->addEdge(from, nullptr, 0, 1); // a missing node is skipped
    }
    void TearDown() override { core::Log::instance().close(); }

    test::TempDir dir;
    Ref<test::TestShape> from = test::shape("from"), to = test::shape("to");
    Ref<SpiderGraph> graph{new SpiderGraph};
};

TEST_F(SpiderGraphTest, EdgesGrowBetweenTheirTimes) {
    vg::Context context;
    graph->prepare(context); // gives the graph its path
    ASSERT_TRUE(graph->path);
    EXPECT_EQ(graph->localBounds(), math::Box2({0, 0}, {10, 0}));
    // At time 2 the edge is (2-1)/(3-1), half grown, so it ends at (5,0). At 1 and before it is
    // empty, and from 3 on it reaches (10,0).
    const struct {
        double time;
        std::vector<float> coordinates;
    } cases[] = {
        {0.5, {}}, {1, {}}, {2, {0, 0, 5, 0}}, {3, {0, 0, 10, 0}}, {8, {0, 0, 10, 0}},
    };
    for (const auto& c : cases) {
        graph->update(c.time);
        EXPECT_EQ(graph->path->coordinates(), c.coordinates) << c.time;
    }

    graph->edges[0].endTime = 1; // never after its begin: never drawn
    graph->update(5);
    EXPECT_TRUE(graph->path->coordinates().empty());
}

TEST_F(SpiderGraphTest, CloneHasNoEdgesAndItsOwnPath) {
    // computeBounds gives the original a path whose coordinates the copy is compared with.
    graph->computeBounds();
    auto copy = graph->clone().cast<SpiderGraph>();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->edges.empty());
    ASSERT_TRUE(copy->path);
    EXPECT_NE(copy->path.get(), graph->path.get());
    EXPECT_EQ(copy->path->coordinates(), graph->path->coordinates());
    ASSERT_TRUE(copy->strokePaint);
}

TEST_F(SpiderGraphTest, StreamNeedsEdges) {
    // Drops the edge with no target node, so only the from-to edge is written.
    graph->edges.pop_back();
    auto root = test::group("root");
    root->appendChild(from);
    root->appendChild(to);
    graph->setName("web");
    // The graph is the third child, after from and to, which is why the read-back lookup steps
    // over two siblings.
    root->appendChild(graph);
    Ref<Renderer> renderer(new Renderer);
    renderer->setRoot(root);
    std::string bytes;
    auto back = test::roundTrip(*renderer, &bytes).cast<Renderer>();
    ASSERT_TRUE(back);
    auto* web = dynamic_cast<SpiderGraph*>(back->root()->firstChild()->nextSibling()->nextSibling());
    ASSERT_TRUE(web);
    ASSERT_EQ(web->edges.size(), 1u);
    EXPECT_EQ(web->edges[0].to.get(), back->root()->firstChild()->nextSibling());
    EXPECT_EQ(web->edges[0].endTime, 3);
    back->releaseTree();

    Ref<SpiderGraph> bare(new SpiderGraph);
    bare->setName("bare");
    std::ostringstream out;
    core::Factory::instance().beginWrite();
    core::Factory::instance().writeToStream(out, bare.get());
    std::istringstream in(out.str());
    // A graph with no edges is refused on read, and its name appears in the log.
    EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException);
    core::Factory::instance().clearLinker();
    EXPECT_NE(test::readFile(dir.file("demo.log")).find("spider graph \"bare\" has no edges"), std::string::npos);
    renderer->releaseTree();
}

} // namespace
} // namespace tyx::svg
