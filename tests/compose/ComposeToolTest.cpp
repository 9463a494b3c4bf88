/*
 * Runs the tyx-compose executable as a separate process and checks its exit status and printed
 * text. The cases are 0 and no output on success, 1 on a failed build, and 2 with the usage line
 * for bad arguments. The sample demo is also passed through the inspector executable's check and
 * rewrite, and the rewrite must be byte-identical. The watch test forks and execs the tool in
 * watch mode with both output streams sent to a log. It drives the tool by rewriting sources with
 * modification times pushed forward, polls the log for each expected line before the next step,
 * and stops it with SIGINT.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "ComposeFixture.h"
#include "support/Command.h"

namespace tyx::test {
namespace {

using ToolRun = CommandRun;

// Joins the arguments to the executable path with one space; an empty string runs the tool with no
// arguments.
ToolRun runTool(const std::string& arguments) { return runCommand(std::string(TYX_COMPOSE_EXE) + " " + arguments); }

TEST(ComposeTool, HelpAndUsage) {
    const ToolRun help = runTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: tyx-compose"), std::string::npos);
    EXPECT_NE(help.output.find("--watch"), std::string::npos);
    // Each entry is a separate misuse: no arguments, no -o, no input, -o without a file, an
    // unknown option, and two inputs. Every one must exit with 2 and print the full usage line.
    for (const char* bad :
         {"", "demo.json", "-o out.tyx", "demo.json -o", "--frobnicate demo.json -o x.tyx", "a.json b.json -o x.tyx"}) {
        SCOPED_TRACE(bad);
        const ToolRun run = runTool(bad);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("usage: tyx-compose [--watch] DESCRIPTION.json -o OUT.tyx|OUT.tyz"),
                  std::string::npos)
            << run.output;
    }
}

TEST(ComposeTool, BuildsTheSampleDemo) {
    ComposeFolder folder;
    copyContent(folder);
    const ToolRun run = runTool(folder.file("demo.json") + " -o " + folder.file("demo.tyz"));
    EXPECT_EQ(run.status, 0) << run.output;
    // A clean build prints nothing, not even a success line.
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(std::filesystem::exists(folder.file("demo.tyz")));
}

// The sample demo composed, checked and rewritten by the inspector comes back
// byte for byte, plain and compressed.
TEST(ComposeTool, InspectorRewritesTheComposedDemoUnchanged) {
    ComposeFolder folder;
    copyContent(folder);
    // Both outputs go through the whole cycle; per the usage line, the -o extension chooses
    // between .tyx and .tyz.
    for (const char* extension : {".tyx", ".tyz"}) {
        SCOPED_TRACE(extension);
        const std::string composed = folder.file(std::string("demo") + extension);
        const std::string rewritten = folder.file(std::string("again") + extension);
        const ToolRun run = runTool(folder.file("demo.json") + " -o " + composed);
        ASSERT_EQ(run.status, 0) << run.output;
        const ToolRun check = runCommand(std::string(TYX_INSPECT_EXE) + " --check " + composed);
        EXPECT_EQ(check.status, 0) << check.output;
        const ToolRun write = runCommand(std::string(TYX_INSPECT_EXE) + " --write " + rewritten + " " + composed);
        ASSERT_EQ(write.status, 0) << write.output;
        const std::string a = readFile(composed), b = readFile(rewritten);
        // The size floor keeps two empty or near-empty files from passing the equality below.
        EXPECT_GT(a.size(), 1000u);
        // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch prints the two sizes instead of the
        // binary contents.
        EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size();
    }
}

TEST(ComposeTool, MissingSongIsAnErrorAndWritesNothing) {
    ComposeFolder folder;
    copyContent(folder);
    // The description still names song.ogg, which is now gone.
    std::filesystem::remove(folder.file("song.ogg"));
    const ToolRun run = runTool(folder.file("demo.json") + " -o " + folder.file("demo.tyx"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("demo.json:/song/file: error: the song file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("song.ogg\" does not exist or cannot be read"), std::string::npos) << run.output;
    // The tool must say it wrote nothing, and the output path must stay absent.
    EXPECT_NE(run.output.find("no demo file written"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.file("demo.tyx")));
}

// Waits (bounded) until `file` holds `text`.
bool waitFor(const std::string& file, const std::string& text) {
    // 200 polls 50 ms apart bound the wait to about 10 seconds; the log is reread on each poll
    // because the child keeps writing to it.
    for (int i = 0; i < 200; ++i) {
        if (readFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(ComposeTool, WatchRebuildsWhenASourceChangesAndEndsOnInterrupt) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("art.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)");
    folder.write("demo.json", description(R"([{"file": "art.svg"}])"));
    const std::string log = folder.file("watch.log");
    // The test uses fork instead of runCommand because the watcher runs until it is signalled, and
    // the test must act while it is running.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the child, stdout is reopened onto the log and stderr is duplicated onto it, so every
        // line the tool prints lands in the one file the parent polls.
        FILE* out = std::freopen(log.c_str(), "w", stdout);
        (void)out;
        dup2(fileno(stdout), 2);
        execl(TYX_COMPOSE_EXE, TYX_COMPOSE_EXE, "--watch", folder.file("demo.json").c_str(), "-o",
              folder.file("out.tyx").c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit leaves the child without running the copied
        // process's exit handlers.
        _exit(127);
    }
    // The first build must finish before out.tyx is read as the baseline.
    EXPECT_TRUE(waitFor(log, " built ")) << readFile(log);
    const std::string first = readFile(folder.file("out.tyx"));
    EXPECT_FALSE(first.empty());

    // A change of a referenced file (not the description) rebuilds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The wider rect changes the built output, which is checked below.
    folder.write("art.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="9" height="5"/></svg>)");
    // The time is set 2 s ahead, so this write is newer than the first build even when both fall
    // in the same timestamp step.
    std::filesystem::last_write_time(folder.file("art.svg"),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(2));
    EXPECT_TRUE(waitFor(log, " rebuilt ")) << readFile(log);
    EXPECT_NE(readFile(folder.file("out.tyx")), first);

    // A broken description is reported, and the last good file stays.
    const std::string good = readFile(folder.file("out.tyx"));
    folder.write("demo.json", "{ broken");
    // 4 s ahead, past the 2 s given to art.svg, so this write is newer than every earlier one.
    std::filesystem::last_write_time(folder.file("demo.json"),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(4));
    // A failed rebuild is logged, and the output keeps the bytes of the last good build.
    EXPECT_TRUE(waitFor(log, "rebuild failed")) << readFile(log);
    EXPECT_NE(readFile(log).find("JSON syntax error"), std::string::npos);
    EXPECT_EQ(readFile(folder.file("out.tyx")), good);

    // SIGINT ends the watch; the tool must exit normally with status 0 after logging that the
    // watch ended.
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(readFile(log).find("watch ended"), std::string::npos);
}

} // namespace
} // namespace tyx::test
