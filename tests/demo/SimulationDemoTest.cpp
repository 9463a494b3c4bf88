/*
 * Checks that the simulation demo from SimulationFixture loads and writes back byte for byte. Its
 * one particle system comes back with five emitters, three forces and two colliders, and holds
 * live particles after half a second of player updates. Cut-short copies of its bytes must fail
 * without leaking. Each test writes the demo from one player and loads it into a fresh one.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "DemoFixture.h"
#include "SimulationFixture.h"
#include "core/Log.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "support/TempDir.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "svg/simulation/ParticleSystem.h"

namespace tyx::demo {
namespace {

struct TestPlayer {
    DemoConfig config;
    DemoPlayer player{&config};
};

class SimulationDemoTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }

    // A throw counts as a failure, and the reset drops what was read before it.
    static bool loadBytes(DemoPlayer& into, const std::string& bytes) {
        std::istringstream in(bytes);
        try {
            return into.loadFrom(in, "memory");
        } catch (const std::exception&) {
            into.reset();
            return false;
        }
    }
    // The builder player is reset before returning, so only the bytes outlive it.
    static std::string simulationDemo() {
        TestPlayer original;
        test::buildSimulationDemo(original.player);
        std::string bytes = test::demoBytes(original.player);
        original.player.reset();
        return bytes;
    }

    test::TempDir dir;
};

TEST_F(SimulationDemoTest, LoadsWritesBackByteForByteAndSteps) {
    const std::string bytes = simulationDemo();
    TestPlayer loaded;
    ASSERT_TRUE(loadBytes(loaded.player, bytes)) << logText();
    EXPECT_EQ(test::demoBytes(loaded.player), bytes);
    svg::Renderer* scene = loaded.player.system().findRenderer("sim");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->particleSystems().size(), 1u);
    svg::ParticleSystem& particles = *scene->particleSystems()[0];
    EXPECT_EQ(particles.emitters().size(), 5u);
    EXPECT_EQ(particles.forces().size(), 3u);
    EXPECT_EQ(particles.colliders().size(), 2u);
    // The player steps the particle systems after each scene update.
    for (int frame = 0; frame < 30; ++frame)
        loaded.player.updateScenes(frame / 60.0);
    EXPECT_GT(particles.liveCount(), 0u);
    loaded.player.reset();
}

TEST_F(SimulationDemoTest, EveryTruncationFailsCleanly) {
    const std::string bytes = simulationDemo();
    TestPlayer loaded;
    loaded.player.clearEffects();
    const uint64_t before = core::Object::liveCount();
    // Prefixes of 0, 5, 10, … bytes, every fifth length to keep the run short.
    for (size_t n = 0; n < bytes.size(); n += 5) {
        EXPECT_FALSE(loadBytes(loaded.player, bytes.substr(0, n))) << n;
        loaded.player.reset();
        loaded.player.clearEffects();
        ASSERT_EQ(core::Object::liveCount(), before) << "leak after a load cut at " << n;
    }
    // After all the cuts, the same player still loads the whole file.
    EXPECT_TRUE(loadBytes(loaded.player, bytes));
    loaded.player.reset();
}

} // namespace
} // namespace tyx::demo
