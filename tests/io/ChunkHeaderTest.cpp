/*
 * Checks how a chunk header (a four-character code plus a major and minor version) is written and
 * read back, and what a mismatch leaves in the log. Before each test the fixture opens a fresh log
 * file, and closes it afterwards, so logText sees only that test's lines. readChunkHeader demands
 * both code and version. readChunkCode matches the code alone and hands back the version it found.
 * The last test shows that each failed match bumps a shared mismatch counter, and that
 * withHeaderMismatch completes a reason only with a mismatch counted after the mark it is given.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/Log.h"
#include "io/ChunkHeader.h"
#include "support/TempDir.h"

namespace tyx::io {
namespace {

class ChunkHeaderTest : public testing::Test {
protected:
    // The log is a process-wide singleton, so it is reopened for each test; the checks that expect
    // an empty log depend on this.
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

TEST_F(ChunkHeaderTest, StoredAsCodeAndLittleEndianVersion) {
    std::ostringstream out;
    ASSERT_TRUE(writeChunkHeader(out, ChunkHeader("DPFG", 1, 3)));
    // Version 1.3 is stored as the minor byte 0x03 and then the major byte 0x01, which is the
    // 16-bit value 0x0103 in little-endian order.
    EXPECT_EQ(out.str(), std::string("DPFG\x03\x01", 6));
    std::istringstream in(out.str());
    EXPECT_TRUE(readChunkHeader(in, ChunkHeader("DPFG", 1, 3)));
    EXPECT_EQ(logText(), "");
}

TEST_F(ChunkHeaderTest, VersionMismatchLogsThreeLines) {
    std::istringstream in(std::string("xxENVL\x03\x01", 8));
    // Skipping two bytes makes the header start at offset 2, and that is the offset the first log
    // line reports.
    in.ignore(2);
    EXPECT_FALSE(readChunkHeader(in, ChunkHeader("ENVL", 1, 2)));
    EXPECT_EQ(logText(), "IO: file offset 0x2\n"
                         "IO: Wanted Header -> ENVL v1.2 (0)\n"
                         "IO: Found Header -> ENVL v1.3 (0)\n");
}

TEST_F(ChunkHeaderTest, StreamEndingInsideAHeaderFailsSilently) {
    // One input is cut inside the code and the other inside the version; running out of bytes is
    // not logged as a mismatch.
    for (std::string bytes : {std::string("EN"), std::string("ENVL\x02", 5)}) {
        std::istringstream in(bytes);
        EXPECT_FALSE(readChunkHeader(in, ChunkHeader("ENVL", 1, 2)));
    }
    EXPECT_EQ(logText(), "");
}

TEST_F(ChunkHeaderTest, ReadChunkCodeAcceptsAnyVersion) {
    std::istringstream in(std::string("DPFG\x02\x01", 6));
    ChunkHeader found;
    // The stored minor 2 differs from the wanted 3, yet the read succeeds because only the code is
    // compared.
    ASSERT_TRUE(readChunkCode(in, ChunkHeader("DPFG", 1, 3), found));
    EXPECT_EQ(found.major(), 1);
    EXPECT_EQ(found.minor(), 2);
    EXPECT_EQ(logText(), "");

    std::istringstream other(std::string("SONG\x01\x01", 6));
    EXPECT_FALSE(readChunkCode(other, ChunkHeader("DPFG", 1, 3), found));
    EXPECT_EQ(logText(), "IO: file offset 0x0\n"
                         "IO: Wanted Header -> DPFG\n"
                         "IO: Found Header -> SONG\n");
}

// A failure's reason completed with the last mismatch: the log's header
// lines each name one side, other lines get both.
TEST_F(ChunkHeaderTest, AReasonGetsTheHeaderMismatchAfterTheMark) {
    // The counter is global and earlier tests may already have bumped it, so the test works from
    // this mark rather than from zero.
    const uint64_t before = lastHeaderMismatch().count;
    EXPECT_EQ(withHeaderMismatch("IO: Found Header -> SONG", before), "IO: Found Header -> SONG");
    std::istringstream whole(std::string("ENVL\x03\x01", 6));
    EXPECT_FALSE(readChunkHeader(whole, ChunkHeader("ENVL", 1, 2)));
    EXPECT_EQ(lastHeaderMismatch().count, before + 1);
    const struct {
        std::string reason, expected;
    } cases[] = {
        {"IO: Found Header -> ENVL v1.3 (0)", "IO: Found Header -> ENVL v1.3 (0) (wanted ENVL v1.2)"},
        {"IO: Wanted Header -> ENVL v1.2 (0)", "IO: Wanted Header -> ENVL v1.2 (0) (found ENVL v1.3)"},
        {"Factory: wrong", "Factory: wrong (a block header: wanted ENVL v1.2, found ENVL v1.3)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(withHeaderMismatch(c.reason, before), c.expected) << c.reason;
    EXPECT_EQ(withHeaderMismatch("IO: Found Header -> ENVL v1.3 (0)", before + 1), "IO: Found Header -> ENVL v1.3 (0)")
        << "a mismatch before the mark is not this failure's";

    std::istringstream code(std::string("SONG\x01\x01", 6));
    ChunkHeader found;
    EXPECT_FALSE(readChunkCode(code, ChunkHeader("DPFG", 1, 3), found));
    // A code-only mismatch names the codes without versions; it is counted after the mark, so it
    // still completes the reason.
    EXPECT_EQ(withHeaderMismatch("IO: Found Header -> SONG", before), "IO: Found Header -> SONG (wanted DPFG)");
}

} // namespace
} // namespace tyx::io
