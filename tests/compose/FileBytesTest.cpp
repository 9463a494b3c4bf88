#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compose/FileBytes.h"
#include "support/TempDir.h"

namespace tyx::test {
namespace {

struct ReadCase {
    const char* what;
    std::string file;
    uint64_t maxBytes;
    bool ok;
    const char* error; // on failure
};

// Whole-file reads by path: only regular files within the bound, so that a
// device or a huge file named in a description neither blocks nor fills memory.
TEST(FileBytes, ReadsOnlyRegularFilesWithinTheBound) {
    TempDir dir;
    writeFile(dir.file("eight"), "12345678");
    // Sparse: a size far past the bound costs no disk.
    writeFile(dir.file("huge"), "");
    std::filesystem::resize_file(dir.file("huge"), uint64_t(65) << 20);
    const ReadCase cases[] = {
        {"file at the bound", dir.file("eight"), 8, true, ""},
        {"file one byte past the bound", dir.file("eight"), 7, false, "is larger than 7 bytes"},
        {"sparse file past a MiB bound", dir.file("huge"), uint64_t(64) << 20, false, "is larger than 64 MiB"},
        {"missing file", dir.file("none"), 1 << 20, false, "does not exist or cannot be read"},
        {"directory", dir.path().string(), 1 << 20, false, "is not a regular file"},
        {"endless device", "/dev/zero", 1 << 20, false, "is not a regular file"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text, error;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(compose::readFileBytes(c.file, c.maxBytes, text, error), c.ok);
        EXPECT_EQ(error, c.error);
        error.clear();
        EXPECT_EQ(compose::readFileBytes(c.file, c.maxBytes, bytes, error), c.ok);
        EXPECT_EQ(error, c.error);
        if (c.ok) {
            EXPECT_EQ(text, "12345678");
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345678");
        } else {
            EXPECT_TRUE(text.empty());
            EXPECT_TRUE(bytes.empty());
        }
    }
}

} // namespace
} // namespace tyx::test
