#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/Command.h"

namespace tyx::test {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> goldenFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TYX_GOLDEN_DIR))
        if (entry.path().extension() == ".tyx") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What each golden file holds, as the inspector summarises it, is committed
// beside it: a field that reads into the wrong place shows here.
TEST(GoldenInspect, SummaryMatchesTheCommittedOne) {
    const auto files = goldenFiles();
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        fs::path summary = file;
        summary.replace_extension(".json");
        ASSERT_TRUE(fs::exists(summary)) << summary << " is missing: run scripts/make-golden.sh";
        const CommandRun run = runCommand(std::string(TYX_INSPECT) + " --json " + shellQuote(file.string()) + " 2>/dev/null");
        EXPECT_EQ(run.status, 0) << file;
        EXPECT_EQ(run.output, fileText(summary)) << file;
    }
}

} // namespace

} // namespace tyx::test
