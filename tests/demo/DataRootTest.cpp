/*
 * These tests check how findDataRoot chooses a data folder for a demo path. It looks first beside
 * the demo and then in the working folder, and a folder counts only if all of the data textures
 * are present. The fixture runs each test inside a temporary "work" folder next to a "party"
 * folder, and it restores the previous working folder afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo/RenderTargets.h"
#include "support/TempDir.h"

namespace tyx::demo {
namespace {

// Fills `folder`/data with the five data texture files (content unchecked).
void placeData(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "data");
    for (const targets::DataTexture& data : targets::dataTextures)
        test::writeFile(targets::dataPath(folder.string(), data.file), "x");
}

class DataRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is saved before the switch so that TearDown can return to it; otherwise later
        // tests would run inside a deleted temporary folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directories(dir.path() / "work");
        std::filesystem::create_directories(dir.path() / "party");
        std::filesystem::current_path(dir.path() / "work");
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    test::TempDir dir;

private:
    std::filesystem::path previous_;
};

TEST_F(DataRoot, BesideTheDemoComesFirstThenTheWorkingFolder) {
    const std::string demo = dir.file("party/demo.tyx");
    std::string root, error;
    placeData(dir.path() / "work");
    ASSERT_TRUE(targets::findDataRoot(demo, root, error)) << error;
    // An empty root stands for the working folder.
    EXPECT_EQ(root, "") << "only the working folder has them";
    placeData(dir.path() / "party");
    ASSERT_TRUE(targets::findDataRoot(demo, root, error)) << error;
    EXPECT_EQ(root, dir.file("party"));
    // A demo in the working folder gets the working folder even though "party" now holds a full
    // set.
    ASSERT_TRUE(targets::findDataRoot("demo.tyx", root, error)) << error;
    EXPECT_EQ(root, "") << "a demo in the working folder";
}

TEST_F(DataRoot, TheErrorNamesBothPlacesAndAPartialFolderDoesNotCount) {
    placeData(dir.path() / "party");
    // With one file gone, "party" is only partial and "work" has nothing, so both places fail and
    // both must appear in the message.
    std::filesystem::remove(dir.path() / "party/data/perlin.png");
    std::string root, error;
    EXPECT_FALSE(targets::findDataRoot(dir.file("party/demo.tyx"), root, error));
    EXPECT_NE(error.find((dir.path() / "party/data/perlin.png").string()), std::string::npos) << error;
    EXPECT_NE(error.find((dir.path() / "work/data/color_grad.png").string()), std::string::npos) << error;
    EXPECT_NE(error.find("tyx-gen data"), std::string::npos) << error;
}

} // namespace
} // namespace tyx::demo
