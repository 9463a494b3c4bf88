/*
 * Checks that a demo holding every repeater class survives being written and loaded again. The
 * reloaded player writes the same bytes, and its scene updates over ten seconds. Every cut-short
 * copy of those bytes fails to load, and clones whose sources form a loop fail with a log line.
 * Each test builds and writes the demo in one TestPlayer and lets that player end. It then reads
 * core::Object::liveCount around a second player, so anything the load leaves behind shows as a
 * difference.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "DemoFixture.h"
#include "RepeaterDemoFixture.h"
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

// The config is declared first, so it is built before the player that points at it and destroyed
// after it. The destructor resets the player and clears its effects, so their objects are gone
// before the test reads the live count.
struct TestPlayer {
    DemoConfig config;
    DemoPlayer player{&config};
    ~TestPlayer() {
        player.reset();
        player.clearEffects();
    }
};

// A load that throws counts as a failure, and the reset drops whatever was read before the throw.
bool loadBytes(DemoPlayer& into, const std::string& bytes) {
    std::istringstream in(bytes);
    try {
        return into.loadFrom(in, "memory");
    } catch (const std::exception&) {
        into.reset();
        return false;
    }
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
        test::buildRepeaterDemo(original.player);
        bytes = test::demoBytes(original.player);
    }
    // Read once the writing player is gone, so only objects that the load and updates fail to free
    // change it.
    const uint64_t before = core::Object::liveCount();
    {
        TestPlayer loaded;
        ASSERT_TRUE(loadBytes(loaded.player, bytes)) << logText();
        EXPECT_EQ(test::demoBytes(loaded.player), bytes);
        svg::Renderer* scene = loaded.player.system().findRenderer("repeaters");
        ASSERT_TRUE(scene);
        // Forty updates at t = 0, 0.25, …, 9.75.
        for (double t = 0; t < 10; t += 0.25)
            scene->update(t);
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

TEST_F(RepeatersDemoTest, EveryTruncationFailsCleanly) {
    std::string bytes;
    {
        TestPlayer original;
        test::buildRepeaterDemo(original.player);
        bytes = test::demoBytes(original.player);
    }
    TestPlayer loaded;
    loaded.player.clearEffects();
    // Read with the player already reset and its effects cleared, so each failed load must leave
    // it exactly this empty.
    const uint64_t before = core::Object::liveCount();
    // Prefixes of 0 up to size−1 bytes; the whole file is never loaded here.
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(loadBytes(loaded.player, bytes.substr(0, n))) << n;
        // loadBytes resets only on a throw, so a load that returns false is cleaned up here before
        // counting.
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
            // Clears the sources that point the clones at each other, so the loop does not hold
            // them past this block and skew the count below; the bytes are already taken.
            first->source.reset();
            second->source.reset();
        }
        const uint64_t before = core::Object::liveCount();
        {
            TestPlayer loaded;
            EXPECT_FALSE(loadBytes(loaded.player, bytes)) << c.name;
            // The failure must be the loop check, not some other read error.
            EXPECT_NE(logText().find("draws itself through the sources it names"), std::string::npos) << logText();
        }
        EXPECT_EQ(core::Object::liveCount(), before) << c.name;
    }
}

} // namespace
} // namespace tyx::demo
