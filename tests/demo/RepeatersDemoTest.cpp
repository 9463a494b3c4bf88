#include <gtest/gtest.h>

#include <sstream>

#include "DemoFixture.h"
#include "core/Log.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "support/TempDir.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "svg/graphs/PathSequence.h"
#include "svg/graphs/PathSequenceController.h"
#include "svg/graphs/SpiderGraph.h"
#include "svg/repeaters/Clone.h"
#include "svg/repeaters/DrawTransformer.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/GridCloneController.h"
#include "svg/repeaters/MultiTransformer.h"
#include "svg/repeaters/PathClone.h"
#include "svg/repeaters/PathCloneController.h"
#include "svg/repeaters/PathTransformer.h"
#include "svg/repeaters/RadialClone.h"
#include "svg/repeaters/RadialCloneController.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::demo {
namespace {

using core::Ref;

struct TestPlayer {
    DemoConfig config;
    DemoPlayer player{&config};
    ~TestPlayer() {
        player.reset();
        player.clearEffects();
    }
};

bool loadBytes(DemoPlayer& into, const std::string& bytes) {
    std::istringstream in(bytes);
    try {
        return into.loadFrom(in, "memory");
    } catch (const std::exception&) {
        into.reset();
        return false;
    }
}

// One scene holding every class that draws through others.
void buildRepeaterDemo(DemoPlayer& player) {
    DemoBuilder builder(player);
    auto root = make::group("root");
    auto dot = make::model("dot", make::circle({0, 0}, 6), make::solid({1, 0.5f, 0, 1}));
    auto track = make::model("track", make::polygon({{0, 0}, {200, 40}, {400, 0}}), nullptr,
                             make::solid({0, 0, 0, 1}), 2);
    root->appendChild(dot);
    root->appendChild(track);

    Ref<svg::Clone> clone(new svg::Clone);
    clone->setName("clone");
    clone->source = dot;
    root->appendChild(clone);

    Ref<svg::RadialClone> radial(new svg::RadialClone);
    radial->setName("radial");
    radial->count = 12;
    radial->radius = 80;
    radial->sources = {dot, clone};
    Ref<svg::RadialCloneController> radialControl(new svg::RadialCloneController);
    radialControl->count = make::envelope({make::key(0, 6), make::key(8, 24)});
    radialControl->radius = make::constant(90);
    radial->addController(radialControl);
    radial->computeBounds();
    root->appendChild(radial);

    Ref<svg::PathClone> pathClone(new svg::PathClone);
    pathClone->setName("marchers");
    pathClone->pathModel = track;
    pathClone->scaleEnvelope = make::envelope({make::key(0, 0.5), make::key(400, 2)});
    pathClone->count = 10;
    pathClone->spacing = 40;
    pathClone->wrapMode = svg::PathClone::Repeat;
    pathClone->sources = {dot};
    Ref<svg::PathCloneController> pathControl(new svg::PathCloneController);
    pathControl->offset = make::envelope({make::key(0, 0), make::key(8, 400)});
    pathClone->addController(pathControl);
    root->appendChild(pathClone);

    Ref<svg::GridClone> grid(new svg::GridClone);
    grid->setName("grid");
    grid->columns = 5;
    grid->rows = 3;
    grid->cellSpacing = {20, 30};
    grid->sources = {dot};
    Ref<svg::GridCloneController> gridControl(new svg::GridCloneController);
    gridControl->columns = make::envelope({make::key(0, 2), make::key(8, 6)});
    grid->addController(gridControl);
    root->appendChild(grid);

    Ref<svg::PathTransformer> pathTransformer(new svg::PathTransformer);
    pathTransformer->setName("path transformer");
    pathTransformer->setGridSize(4, 2);
    pathTransformer->pathA = make::polygon({{0, 0}, {100, 0}, {100, 100}});
    pathTransformer->pathB = make::circle({0, 0}, 50);
    pathTransformer->phaseA = make::envelope({make::key(0, 0), make::key(8, 1)});
    pathTransformer->measurePaths();
    pathTransformer->sources = {dot, nullptr};
    root->appendChild(pathTransformer);

    Ref<svg::MultiTransformer> multi(new svg::MultiTransformer);
    multi->setName("multi");
    multi->stageCount = 2;
    multi->stagePaths[0] = make::circle({0, 0}, 100);
    multi->stageEnvelopes[0] = make::envelope({make::key(0, 0), make::key(8, 600)});
    multi->stagePaths[1] = make::polygon({{0, 0}, {0, 30}});
    multi->stageEnvelopes[1] = make::constant(10);
    multi->instances.assign(5, math::Mat3::identity());
    multi->timeStep = 0.5;
    multi->timeScale = 2;
    multi->sources = {dot};
    root->appendChild(multi);

    Ref<svg::DrawTransformer> drawTransformer(new svg::DrawTransformer);
    drawTransformer->setName("draw transformer");
    drawTransformer->setGridSize(6, 4);
    drawTransformer->polar = true;
    drawTransformer->extent = {120, 1};
    drawTransformer->sources = {clone};
    root->appendChild(drawTransformer);

    Ref<svg::PathSequence> sequence(new svg::PathSequence);
    sequence->setName("flip-book");
    sequence->frameDuration = 0.5f;
    sequence->sequenceMode = svg::PathSequence::PingPong;
    for (int i = 0; i < 3; ++i)
        sequence->appendChild(make::model("frame", make::circle({0, 0}, 5.0f + 5 * i), make::solid({0, 0, 1, 1})));
    Ref<svg::PathSequenceController> sequenceControl(new svg::PathSequenceController);
    sequenceControl->frameDuration = make::constant(0.25);
    sequence->addController(sequenceControl);
    root->appendChild(sequence);

    auto a = make::group("a"), b = make::group("b"), c = make::group("c");
    a->transform().translation = {0, 0};
    b->transform().translation = {100, 0};
    c->transform().translation = {50, 80};
    root->appendChild(a);
    root->appendChild(b);
    root->appendChild(c);
    Ref<svg::SpiderGraph> graph(new svg::SpiderGraph);
    graph->setName("web");
    graph->addEdge(a, b, 0, 2);
    graph->addEdge(b, c, 1, 3);
    graph->addEdge(c, a, 2, 4);
    root->appendChild(graph);

    builder.addScene("repeaters", root);
    builder.addLaneEntry(0, "repeaters", 0, 64);
}

class RepeatersDemoTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

TEST_F(RepeatersDemoTest, DemoOfEveryRepeaterRoundTripsAndAnimates) {
    std::string bytes;
    {
        TestPlayer original;
        buildRepeaterDemo(original.player);
        bytes = test::demoBytes(original.player);
    }
    const uint64_t before = core::Object::liveCount();
    {
        TestPlayer loaded;
        ASSERT_TRUE(loadBytes(loaded.player, bytes)) << logText();
        EXPECT_EQ(test::demoBytes(loaded.player), bytes);
        svg::Renderer* scene = loaded.player.system().findRenderer("repeaters");
        ASSERT_TRUE(scene);
        for (double t = 0; t < 10; t += 0.25)
            scene->update(t);
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

TEST_F(RepeatersDemoTest, EveryTruncationFailsCleanly) {
    std::string bytes;
    {
        TestPlayer original;
        buildRepeaterDemo(original.player);
        bytes = test::demoBytes(original.player);
    }
    TestPlayer loaded;
    loaded.player.clearEffects();
    const uint64_t before = core::Object::liveCount();
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(loadBytes(loaded.player, bytes.substr(0, n))) << n;
        loaded.player.reset();
        loaded.player.clearEffects();
        ASSERT_EQ(core::Object::liveCount(), before) << "leak after a load cut at " << n;
    }
}

// A clone naming itself, and two clones naming each other: the load fails
// with its log line and frees everything.
TEST_F(RepeatersDemoTest, SourceLoopsFailTheLoadAndLeakNothing) {
    const struct {
        const char* name;
        bool twoClones;
    } cases[] = {{"self", false}, {"pair", true}};
    for (const auto& c : cases) {
        std::string bytes;
        {
            TestPlayer original;
            DemoBuilder builder(original.player);
            auto root = make::group("root");
            Ref<svg::Clone> first(new svg::Clone), second(new svg::Clone);
            first->setName(c.name);
            root->appendChild(first);
            if (c.twoClones) {
                second->source = first;
                first->source = second;
                root->appendChild(second);
            } else {
                first->source = first;
            }
            builder.addScene("loop", root);
            bytes = test::demoBytes(original.player);
            first->source.reset();
            second->source.reset();
        }
        const uint64_t before = core::Object::liveCount();
        {
            TestPlayer loaded;
            EXPECT_FALSE(loadBytes(loaded.player, bytes)) << c.name;
            EXPECT_NE(logText().find("draws itself through the sources it names"), std::string::npos) << logText();
        }
        EXPECT_EQ(core::Object::liveCount(), before) << c.name;
    }
}

} // namespace
} // namespace tyx::demo
