// The inspector run as a program on demo files made in the test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "../demo/DemoFixture.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "support/Command.h"
#include "support/TempDir.h"

namespace tyx::test {
namespace {

struct ToolRun {
    int status = -1;
    std::string out; // standard output and error together
};

ToolRun inspect(const std::string& arguments) {
    const CommandRun run = runCommand(std::string(TYX_INSPECT) + " " + arguments);
    return {run.status, run.output};
}

class InspectTest : public testing::Test {
protected:
    void SetUp() override {
        demo::DemoConfig config;
        demo::DemoPlayer player(&config);
        buildFullDemo(player);
        ASSERT_TRUE(player.save(dir.file("demo.tyx")));
        ASSERT_TRUE(player.save(dir.file("demo.tyz")));
        bytes = readFile(dir.file("demo.tyx"));
    }
    TempDir dir;
    std::string bytes;
};

TEST_F(InspectTest, SummaryShowsTheWholeDemo) {
    const ToolRun run = inspect(dir.file("demo.tyx"));
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* expected : {"Scenes (3)", "\"main\"", "tyx::svg::MorphModel \"morph\"", "tyx::svg::FollowPathController",
                                 "\"checker\" format 2, 2 x 2", "\"sans\" 1 glyphs", "lane 3: \"second\" rows 16 to 32",
                                 "row 16: \"snare\"", "\"invert\" 2 parameters", "sceneTimeScale: 2 keys",
                                 "140 bpm", "Song: 300 bytes", "\"kick\" 40 bytes"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

TEST_F(InspectTest, JsonHoldsTheSameSummary) {
    const ToolRun run = inspect("--json " + dir.file("demo.tyz"));
    ASSERT_EQ(run.status, 0) << run.out;
    const auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["scenes"].size(), 3u);
    EXPECT_EQ(report["triggers"].size(), 3u);
    EXPECT_EQ(report["channels"].size(), size_t(demo::DemoPlayer::ChannelCount));
    EXPECT_EQ(report["config"]["beatsPerMinute"], 140);
}

TEST_F(InspectTest, TextImageAndStateNodesShowWhatTheyHold) {
    const ToolRun run = inspect(dir.file("demo.tyx"));
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* expected :
         {"tyx::svg::Text \"title\" [enabled,visible,listed] text \"AAA\" font \"sans\", 3 glyphs",
          "tyx::svg::PathText \"along\" [enabled,visible,listed] text \"AA\" font \"sans\", 2 glyphs, along "
          "\"curve\" controllers: tyx::svg::PathTextController",
          "tyx::svg::Image \"picture\" [enabled,visible,listed] image \"checker\" 2 x 2, size 2 x 2, mode 2",
          "colour x (1, 1, 1, 1) + (0.1, 0, 0, 0)", "tyx::svg::ScissorState \"begin\" [enabled,visible,listed] scissor begin",
          "scissor clear", "scissor end", "scissor enable", "scissor disable"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    const ToolRun json = inspect("--json " + dir.file("demo.tyx"));
    const auto report = nlohmann::json::parse(json.out);
    bool seenTitle = false;
    for (const auto& scene : report["scenes"])
        for (const auto& node : scene["nodes"][0].value("children", nlohmann::json::array()))
            if (node["name"] == "title") {
                seenTitle = true;
                EXPECT_EQ(node["text"], "AAA");
                EXPECT_EQ(node["font"], "sans");
            }
    EXPECT_TRUE(seenTitle) << json.out;
}

TEST_F(InspectTest, WriteGivesIdenticalBytes) {
    ASSERT_EQ(inspect("--write " + dir.file("again.tyx") + " " + dir.file("demo.tyx")).status, 0);
    EXPECT_EQ(readFile(dir.file("again.tyx")), bytes);
    ASSERT_EQ(inspect("--write " + dir.file("again2.tyx") + " " + dir.file("demo.tyz")).status, 0);
    EXPECT_EQ(readFile(dir.file("again2.tyx")), bytes);
}

TEST_F(InspectTest, CheckTellsGoodFromBad) {
    EXPECT_EQ(inspect("--check " + dir.file("demo.tyx")).status, 0);
    writeFile(dir.file("cut.tyx"), bytes.substr(0, bytes.size() / 2));
    const ToolRun cut = inspect("--check " + dir.file("cut.tyx"));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("is not a valid demo file"), std::string::npos) << cut.out;
    writeFile(dir.file("text.tyx"), "hello, I am not a demo");
    EXPECT_EQ(inspect("--check " + dir.file("text.tyx")).status, 1);
}

TEST_F(InspectTest, ClearErrorsForBadArguments) {
    const ToolRun missing = inspect(dir.file("missing.tyx"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("cannot find"), std::string::npos) << missing.out;
    const ToolRun folder = inspect(dir.path().string());
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.out.find("is a folder"), std::string::npos);
    EXPECT_EQ(inspect("--bogus x").status, 2);
    EXPECT_EQ(inspect("").status, 2);
    const ToolRun help = inspect("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tyx-inspect"), std::string::npos);
}

} // namespace
} // namespace tyx::test
