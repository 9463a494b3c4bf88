/*
 * These tests write a DemoConfig block with writeToStream and read it back with readFromStream.
 * They cover the default block's exact size, the version check, entries that share a key, how the
 * toggle flag is read and every truncated prefix.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "demo/DemoConfig.h"
#include "io/Field.h"

namespace tyx::demo {
namespace {

// The EXPECT records a failed write but still returns whatever bytes were produced, so the caller
// goes on checking.
std::string write(const DemoConfig& config) {
    std::ostringstream out;
    EXPECT_TRUE(config.writeToStream(out));
    return out.str();
}

TEST(DemoConfig, DefaultBlockReadsBackToTheDefaults) {
    DemoConfig config;
    const std::string bytes = write(config);
    // header, four zero counts, two empty strings, 120 / 4 / 8, TAGS, no tags
    EXPECT_EQ(bytes.size(), 6u + 32 + 16 + 12 + 6 + 8);
    DemoConfig back;
    // Setting a non-default value first proves that the 120 below came from the bytes and was not
    // left over.
    back.song.beatsPerMinute = 1;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.readFromStream(in));
    EXPECT_EQ(back.song.beatsPerMinute, 120);
    EXPECT_EQ(back.song.beats, 4);
    EXPECT_EQ(back.song.rowsPerBeat, 8);
    EXPECT_TRUE(back.tags.empty());
}

TEST(DemoConfig, OnlyVersion13IsRead) {
    std::string bytes = write(DemoConfig());
    // Byte 4 follows the four-letter tag and holds the minor version, 3 here; writing 2 makes the
    // block version 12.
    bytes[4] = 2;
    DemoConfig back;
    std::istringstream in(bytes);
    EXPECT_FALSE(back.readFromStream(in));
}

TEST(DemoConfig, EntriesRoundTripAndEqualKeysBothStay) {
    DemoConfig config;
    config.song = {"music/bpm_140.ogg", "song", 140, 3, 4};
    // Both inserts use the same hash and name; the table keeps both, so two entries come back.
    config.switchEntries.insert(core::hashName("k"), "k", {"k", "one", 7});
    config.switchEntries.insert(core::hashName("k"), "k", {"k", "two", 8});
    config.typedEntries.insert(core::hashName("t"), "t", {"t", "v", "Float", 1, 2});
    config.toggleEntries.insert(core::hashName("b"), "b", {"b", "", true});
    config.textEntries.insert(core::hashName("x"), "x", {"x", "text"});
    config.tags = {{"a", 1, 2}, {"b", 3, 4}};
    const std::string bytes = write(config);

    DemoConfig back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.readFromStream(in));
    EXPECT_EQ(back.switchEntries.size(), 2u);
    EXPECT_EQ(back.song.songPath, "music/bpm_140.ogg");
    EXPECT_EQ(back.tags.size(), 2u);
    // Writing back what was read must give the same bytes, which checks every field and the order
    // of entries at once.
    EXPECT_EQ(write(back), bytes);
}

TEST(DemoConfig, ToggleFlagTwoReadsTrueAndWritesOne) {
    DemoConfig config;
    config.toggleEntries.insert(core::hashName("b"), "b", {"b", "", true});
    std::string bytes = write(config);
    // The flag is the byte after the toggle entry's two strings.
    const size_t flag = bytes.find(std::string("\x01\0\0\0\0\0\0\0b", 9)) + 9 + 8;
    ASSERT_EQ(bytes[flag], 1);
    // Any nonzero flag reads as true, and it is written back as 1.
    bytes[flag] = 2;
    DemoConfig back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.readFromStream(in));
    EXPECT_EQ(write(back)[flag], 1);
}

TEST(DemoConfig, TruncatedBlocksFail) {
    DemoConfig config;
    config.textEntries.insert(core::hashName("x"), "x", {"x", "text"});
    config.tags = {{"a", 1, 2}};
    const std::string bytes = write(config);
    // Every prefix from 0 bytes up to one short of the whole block must be rejected.
    for (size_t n = 0; n < bytes.size(); ++n) {
        DemoConfig back;
        std::istringstream in(bytes.substr(0, n));
        EXPECT_FALSE(back.readFromStream(in)) << n;
    }
}

} // namespace
} // namespace tyx::demo
