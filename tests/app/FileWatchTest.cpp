#include <gtest/gtest.h>

#include <filesystem>

#include "app/FileWatch.h"
#include "support/TempDir.h"

namespace tyx::app {
namespace {

// Each step: what happens to the files, then the poll's time and answer.
TEST(FileWatch, ReportsASettledChangeOnceAndOnlyAtItsInterval) {
    test::TempDir dir;
    const std::string demo = dir.file("demo.tyx"), texture = dir.file("noise.png");
    test::writeFile(demo, "first");
    FileWatch watch;
    watch.watch({demo, texture});
    EXPECT_FALSE(watch.poll(0.0)) << "nothing changed";
    test::writeFile(demo, "second, longer");
    EXPECT_FALSE(watch.poll(0.125)) << "before the interval";
    EXPECT_FALSE(watch.poll(0.25)) << "seen changing: not settled yet";
    EXPECT_TRUE(watch.poll(0.5)) << "the same on two looks";
    EXPECT_FALSE(watch.poll(0.75)) << "reported once";
    test::writeFile(texture, "appeared");
    EXPECT_FALSE(watch.poll(1.0));
    EXPECT_TRUE(watch.poll(1.25)) << "a file that appears is a change";
    std::filesystem::remove(demo);
    EXPECT_FALSE(watch.poll(1.5));
    EXPECT_TRUE(watch.poll(1.75)) << "so is one that goes";
    // Rewritten between two looks each time: never settled, never reported.
    for (int i = 0; i < 4; ++i) {
        test::writeFile(demo, std::string(size_t(i + 1), 'x'));
        EXPECT_FALSE(watch.poll(2.0 + 0.25 * i)) << i;
    }
    EXPECT_TRUE(watch.poll(3.0));
}

} // namespace
} // namespace tyx::app
