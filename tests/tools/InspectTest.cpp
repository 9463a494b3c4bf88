// The inspector run as a program on demo files made in the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../demo/DemoFixture.h"
#include "../demo/RepeaterDemoFixture.h"
#include "../demo/SimulationFixture.h"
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

// Each test gets a fresh TempDir holding the full demo saved twice, as demo.tyx and demo.tyz, with
// `bytes` keeping the .tyx file's contents for the tests that compare a written copy against it or
// cut it in half.
class InspectTest : public testing::Test {
protected:
    void SetUp() override {
        demo::DemoConfig config;
        demo::DemoPlayer player(&config);
        buildFullDemo(player);
        // An ASSERT in SetUp ends the test before its body runs, so no test ever inspects a demo
        // that failed to save.
        ASSERT_TRUE(player.save(dir.file("demo.tyx")));
        // The same player is saved under both names, so the .tyz holds the same demo as the .tyx,
        // which lets WriteGivesIdenticalBytes expect one set of bytes from either input.
        ASSERT_TRUE(player.save(dir.file("demo.tyz")));
        bytes = readFile(dir.file("demo.tyx"));
    }
    TempDir dir;
    std::string bytes;
};

// Each expected piece is searched for anywhere in the output, so only its presence is checked and
// the order of the lines is free.
TEST_F(InspectTest, SummaryShowsTheWholeDemo) {
    const ToolRun run = inspect(dir.file("demo.tyx"));
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* expected : {"Scenes (3)", "\"main\"", "tyx::svg::MorphModel \"morph\"", "tyx::svg::FollowPathController",
                                 "\"checker\" format 2, 2 x 2", "\"sans\" 1 glyphs", "lane 3: \"second\" rows 16 to 32",
                                 "row 16: \"snare\"", "\"invert\" 2 parameters", "sceneTimeScale: 2 keys",
                                 "140 bpm", "Song: 300 bytes", "\"kick\" 40 bytes",
                                 "tyx::svg::SkinnedModel \"skin\" [enabled,visible,listed] 1 bones \"tip\", 2 weights over 4 points",
                                 "tyx::svg::SkinnedBone \"tip\" [enabled,visible,listed] controllers: "
                                 "tyx::svg::TranslateController radius 40, falloff 1",
                                 "\"image field\" [enabled,visible,listed] 2 x 2 values (4 stored), cells 40 x 40, scale 0 "
                                 "to 1, radius 20 sources: \"dot\"",
                                 "\"grid field\" [enabled,visible,listed] cells 32 x 32, scale 0.5 to 1.5, radius 16 "
                                 "sources: \"dot\"",
                                 "tyx::svg::ObjectLayerController 2 objects, scale 1, fade 0 sources: \"dot\"",
                                 "\"object grid\" [enabled,visible,listed] 4 x 3 cells of 24"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

// The JSON run reads the .tyz file, so these counts also show that the second saved form loads to
// the same scenes, triggers, channels and tempo as the text summary of the .tyx.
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
    // The title is looked for among the children of each scene's first node, and value() yields an
    // empty array where a node has no "children" key, so such a scene is skipped instead of
    // failing the lookup.
    for (const auto& scene : report["scenes"])
        for (const auto& node : scene["nodes"][0].value("children", nlohmann::json::array()))
            if (node["name"] == "title") {
                seenTitle = true;
                EXPECT_EQ(node["text"], "AAA");
                EXPECT_EQ(node["font"], "sans");
            }
    EXPECT_TRUE(seenTitle) << json.out;
}

// Both inputs are written out under .tyx names and compared with the bytes saved in SetUp, so
// loading and writing again must neither drop nor reorder anything, whichever form was read.
TEST_F(InspectTest, WriteGivesIdenticalBytes) {
    ASSERT_EQ(inspect("--write " + dir.file("again.tyx") + " " + dir.file("demo.tyx")).status, 0);
    EXPECT_EQ(readFile(dir.file("again.tyx")), bytes);
    ASSERT_EQ(inspect("--write " + dir.file("again2.tyx") + " " + dir.file("demo.tyz")).status, 0);
    EXPECT_EQ(readFile(dir.file("again2.tyx")), bytes);
}

// Three kinds of failure each give status 1: a file that reads but whose song does not decode, a
// file cut in the middle, and a file that is no demo at all.
TEST_F(InspectTest, CheckTellsGoodFromBad) {
    // The fixture's song is 300 bytes of filler: the demo reads, but the
    // player could not play it (InspectCheckTest has playable demos).
    const ToolRun filler = inspect("--check " + dir.file("demo.tyx"));
    EXPECT_EQ(filler.status, 1);
    EXPECT_NE(filler.out.find("the song (unknown, 300 bytes) cannot be decoded"), std::string::npos) << filler.out;
    writeFile(dir.file("cut.tyx"), bytes.substr(0, bytes.size() / 2));
    const ToolRun cut = inspect("--check " + dir.file("cut.tyx"));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.out.find("is not a valid demo file"), std::string::npos) << cut.out;
    writeFile(dir.file("text.tyx"), "hello, I am not a demo");
    EXPECT_EQ(inspect("--check " + dir.file("text.tyx")).status, 1);
}

// The statuses split into 1 for an input that cannot be read (missing, a folder, empty), 2 for a
// wrong command line (an unknown option, no argument) and 0 for help.
TEST_F(InspectTest, ClearErrorsForBadArguments) {
    const ToolRun missing = inspect(dir.file("missing.tyx"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("cannot find"), std::string::npos) << missing.out;
    const ToolRun folder = inspect(dir.path().string());
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.out.find("is a folder"), std::string::npos);
    writeFile(dir.file("empty.tyx"), "");
    const ToolRun empty = inspect("--check " + dir.file("empty.tyx"));
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("is empty"), std::string::npos) << empty.out;
    EXPECT_EQ(inspect("--bogus x").status, 2);
    EXPECT_EQ(inspect("").status, 2);
    const ToolRun help = inspect("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tyx-inspect"), std::string::npos);
}

// The paths of the files `pid` has open (its /proc fd links).
std::vector<std::string> openFiles(pid_t pid) {
    std::vector<std::string> files;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // The error_code forms throw nothing: a fd folder that cannot be read yields no entries, and a
    // link that vanishes between listing and reading sets the error and is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error) files.push_back(target.string());
    }
    return files;
}

// The inspector reads a failed load's reason and the whole log from a log
// kept in memory: while it runs, its log is no file on disk (a temporary
// folder gets nothing, keeps nothing when the tool is killed, and a
// read-only one costs no reasons). The demo comes through a named pipe, so
// that the tool waits, log open, until the test has looked.
TEST_F(InspectTest, TheLogIsKeptInMemoryNotOnDisk) {
    const std::string pipe = dir.file("pipe.tyx");
    // Opening a FIFO blocks until the other end is opened too, which is what holds the tool at its
    // open until the test writes.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const std::string output = dir.file("output.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << std::strerror(errno);
    // In the child, both standard output and error go to one file, so the reason and the log the
    // tool prints can be read after it exits.
    if (pid == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        // Only what the tool opens itself counts: descriptors the test runner
        // leaves open (its own log file) are not passed on.
        close_range(3, ~0U, 0);
        execl(TYX_INSPECT, TYX_INSPECT, pipe.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit leaves the test runner's exit handlers unrun in the
        // child, and 127 marks the failed start.
        _exit(127);
    }
    // A test that stops early leaves no tool waiting on the pipe.
    struct Reaper {
        pid_t pid;
        bool reaped = false;
        ~Reaper() {
            if (reaped) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    // The tool may stop reading before the end: no SIGPIPE for the test.
    struct IgnorePipeSignal {
        // signal returns the handler in force before, which the destructor puts back once the test
        // ends.
        void (*previous)(int) = signal(SIGPIPE, SIG_IGN);
        ~IgnorePipeSignal() { signal(SIGPIPE, previous); }
    } ignorePipe;
    // The tool opens the file once to see that it reads, and again to load
    // it once its log is set up. The writer stays open throughout, so that
    // neither open waits and nothing is written before the load reads.
    const int writer = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    // Both a memfd log and a /tmp file named for the tool count as a log, so a log on disk still
    // ends the wait and is then reported by the check below instead of turning into a timeout.
    const auto isLog = [](const std::string& file) {
        return file.rfind("/memfd:tyx-inspect-log", 0) == 0 || file.rfind("/tmp/tyx-inspect-", 0) == 0;
    };
    std::vector<std::string> files;
    // Each call lists the open files afresh and keeps the list in `files`; the load has begun once
    // the log and the pipe are open together.
    const auto loading = [&] {
        files = openFiles(pid);
        bool log = false, input = false;
        for (const std::string& file : files) {
            log = log || isLog(file);
            input = input || file == pipe;
        }
        return log && input;
    };
    // Polls at most 20000 times with 1 ms sleeps, about 20 seconds plus the time each scan takes.
    for (int i = 0; i < 20000 && !loading(); ++i)
        usleep(1000);
    // One more call refreshes `files`, so the checks below look at the latest list.
    ASSERT_TRUE(loading()) << "the tool does not get to its load";
    bool inMemory = false;
    for (const std::string& file : files) {
        // Besides the demo and the output, no file on disk is open.
        const bool onDisk = file.rfind('/', 0) == 0 && file.rfind("/memfd:", 0) != 0 && file.rfind("/dev/", 0) != 0;
        EXPECT_FALSE(onDisk && file != pipe && file != output) << file;
        inMemory = inMemory || file.rfind("/memfd:tyx-inspect-log", 0) == 0;
    }
    EXPECT_TRUE(inMemory);
    // Half the demo: the load fails and names its reason from the log.
    const std::string half = bytes.substr(0, bytes.size() / 2);
    // write may take fewer bytes than asked, so the loop goes on from the offset; it stops on an
    // error, such as EPIPE once the tool closes its end, which the ignored SIGPIPE turns into a
    // return value.
    for (size_t at = 0; at < half.size();) {
        const ssize_t wrote = write(writer, half.data() + at, half.size() - at);
        if (wrote <= 0) break;
        at += size_t(wrote);
    }
    // Closing the only writer gives the tool end of file after exactly half.size() bytes, the byte
    // at which its load must report that reading stopped.
    close(writer);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Set only after waitpid has collected the child, so the Reaper's destructor neither signals
    // nor waits again.
    reaper.reaped = true;
    // A tool killed by a signal has no exit status, so WEXITSTATUS is read only after WIFEXITED
    // holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = readFile(output);
    EXPECT_NE(text.find("is not a valid demo file: "), std::string::npos) << text;
    EXPECT_NE(text.find("(stopped at byte " + std::to_string(half.size()) + ")"), std::string::npos) << text;
    // The whole log follows the reason.
    EXPECT_NE(text.find("SVG registered "), std::string::npos) << text;
}

TEST(InspectSimulation, ShowsSystemsTheirPartsAndPoolSizes) {
    TempDir dir;
    {
        demo::DemoConfig config;
        demo::DemoPlayer player(&config);
        buildSimulationDemo(player);
        ASSERT_TRUE(player.save(dir.file("sim.tyx")));
    }
    const ToolRun text = inspect(dir.file("sim.tyx"));
    ASSERT_EQ(text.status, 0) << text.out;
    for (const char* expected :
         {"particle system: maxParticles 500; poolBytes 32000;", "emitters (\"emitter0\" \"emitter1\" \"emitter2\" \"emitter3\" \"emitter4\");",
          "forces (\"force0\" \"force1\" \"force2\"); colliders (\"collider0\" \"collider1\")",
          "emitter: particle \"dot\"; rate (20 0);", "model \"track\"", "force: strength 1;", "collider: strength 2;",
          "spring system: points (\"link0\" \"link1\" \"link2\"); fixed 1; springs 2; constraint true;",
          "physics {sticky false, colliders ({kind \"box\", node \"track\"})}",
          "shape spray: pool 4096; poolBytes ", "sources (\"dot\"); pathModel \"track\";"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;

    const ToolRun run = inspect("--json " + dir.file("sim.tyx"));
    ASSERT_EQ(run.status, 0) << run.out;
    const auto report = nlohmann::json::parse(run.out);
    // Only the children of the first scene's first node are searched, so the single particle
    // system counted below must sit directly there.
    const auto& nodes = report["scenes"][0]["nodes"][0]["children"];
    int systems = 0;
    for (const auto& node : nodes)
        if (node.contains("simulation") && node["simulation"]["kind"] == "particle system") {
            ++systems;
            EXPECT_EQ(node["simulation"]["maxParticles"], 500);
            EXPECT_EQ(node["simulation"]["emitters"].size(), 5u);
        }
    EXPECT_EQ(systems, 1);

    // Writing back must give the saved bytes exactly, so every simulation part read by the
    // inspector is also written again.
    const ToolRun write = inspect("--write " + dir.file("copy.tyx") + " " + dir.file("sim.tyx"));
    ASSERT_EQ(write.status, 0) << write.out;
    EXPECT_EQ(readFile(dir.file("copy.tyx")), readFile(dir.file("sim.tyx")));
}

// Sources by name, counts and layout parameters, in the summary and in JSON;
// the demo is written back byte for byte.
TEST(InspectRepeaters, LayoutsAreShownAndWrittenBack) {
    TempDir dir;
    {
        demo::DemoConfig config;
        demo::DemoPlayer player(&config);
        buildRepeaterDemo(player);
        ASSERT_TRUE(player.save(dir.file("repeaters.tyx")));
    }
    const ToolRun run = inspect(dir.file("repeaters.tyx"));
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* expected :
         {"tyx::svg::Clone \"clone\" [enabled,visible,listed] source=\"dot\"",
          "sources=[\"dot\", \"clone\"] count=12", "pathModel=\"track\"", "columns=5 rows=3 cellSpacing=[20, 30]",
          "sources=[\"dot\", null] placements=8 columns=4 rows=2", "stages=2 timeStep=0.5 timeScale=2",
          "polar=true", "frames=3 sequenceStart=0 frameDuration=0.5 mode=2", "edgeCount=3"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;

    const ToolRun json = inspect("--json " + dir.file("repeaters.tyx"));
    ASSERT_EQ(json.status, 0) << json.out;
    const auto report = nlohmann::json::parse(json.out);
    bool found = false;
    for (const auto& node : report["scenes"][0]["nodes"][0]["children"])
        if (node["name"] == "web") {
            found = true;
            // Element 1 of the "web" node's edges is the second edge, given as two names followed
            // by two numbers; the 1.0 and 3.0 are compared as JSON numbers.
            EXPECT_EQ(node["layout"]["edges"][1], nlohmann::json::array({"b", "c", 1.0, 3.0}));
        }
    EXPECT_TRUE(found);

    // As with the simulation demo, the repeater layouts must survive a load and write unchanged,
    // byte for byte.
    ASSERT_EQ(inspect("--write " + dir.file("again.tyx") + " " + dir.file("repeaters.tyx")).status, 0);
    EXPECT_EQ(readFile(dir.file("again.tyx")), readFile(dir.file("repeaters.tyx")));
}

} // namespace
} // namespace tyx::test
