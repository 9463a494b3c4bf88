/*
 * Checks the field encoding: fixed-width scalars are stored little-endian, bools as one byte, and
 * strings and byte arrays as an eight-byte length followed by their bytes. It also checks the
 * Writer and Reader archives, which use one field description, such as fields below, for both
 * directions and write each list as a count followed by its elements. Reads must fail on short
 * streams and on lengths that claim more than the stream holds, and must leave the target empty. A
 * run of scalars is set completely or not at all.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <tuple>
#include <vector>

#include "io/Archive.h"
#include "io/Field.h"

namespace tyx::io {
namespace {

TEST(Field, FixedWidthValuesAreLittleEndian) {
    std::ostringstream out;
    writeValue(out, uint16_t(0x0102));
    writeValue(out, int32_t(-2));
    writeValue(out, 1.0f);
    writeValue(out, true);
    writeValue(out, uint64_t(0x0102030405060708ull));
    // The 19 bytes are 2 + 4 + 4 + 1 + 8; -2 becomes 0xfffffffe and 1.0f is the IEEE-754 pattern
    // 0x3f800000, each with its low byte first.
    EXPECT_EQ(out.str(), std::string("\x02\x01"
                                     "\xfe\xff\xff\xff"
                                     "\x00\x00\x80\x3f"
                                     "\x01"
                                     "\x08\x07\x06\x05\x04\x03\x02\x01",
                                     19));
    std::istringstream in(out.str());
    uint16_t a = 0;
    int32_t b = 0;
    float c = 0;
    bool d = false;
    uint64_t e = 0;
    ASSERT_TRUE(readValue(in, a) && readValue(in, b) && readValue(in, c) && readValue(in, d) && readValue(in, e));
    EXPECT_EQ(a, 0x0102);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 1.0f);
    EXPECT_TRUE(d);
    EXPECT_EQ(e, 0x0102030405060708ull);
}

// The byte 0x07 reads as true, and the zero byte overwrites b's initial true with false.
TEST(Field, AnyNonZeroByteReadsAsTrue) {
    std::istringstream in(std::string("\x07\x00", 2));
    bool a = false, b = true;
    ASSERT_TRUE(readValue(in, a) && readValue(in, b));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
}

TEST(Field, EmptyStringIsEightZeroBytes) {
    std::ostringstream out;
    ASSERT_TRUE(writeString(out, ""));
    EXPECT_EQ(out.str(), std::string(8, '\0'));
    std::istringstream in(out.str());
    // The string is pre-filled so the check proves that readString replaces the old content
    // instead of appending to it or keeping it.
    std::string text = "stale";
    ASSERT_TRUE(readString(in, text));
    EXPECT_EQ(text, "");
}

TEST(Field, StringsAndByteArraysRoundTrip) {
    std::ostringstream out;
    const std::string big(3 << 20, 'q'); // larger than one read step
    const std::vector<uint8_t> bytes = {0, 1, 255};
    ASSERT_TRUE(writeString(out, "hello") && writeString(out, big) && writeBytes(out, bytes));
    std::istringstream in(out.str());
    std::string a, b;
    std::vector<uint8_t> c;
    ASSERT_TRUE(readString(in, a) && readString(in, b) && readBytes(in, c));
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, big);
    EXPECT_EQ(c, bytes);
}

// A 30-byte stream that claims a huge payload must fail as a short read,
// without trying to allocate what it claims.
TEST(Field, HugeClaimedLengthsFailWithoutAllocating) {
    // No stream here can hold 2^60 bytes or the maximum length; 23 exceeds the 22 bytes that
    // follow by just one, so the bound is checked exactly.
    for (uint64_t claimed : {uint64_t(1) << 60, std::numeric_limits<uint64_t>::max(), uint64_t(23)}) {
        std::string bytes(8, '\0');
        // Lays the claimed length out little-endian as the eight-byte prefix.
        for (int i = 0; i < 8; ++i) bytes[i] = char(claimed >> (8 * i));
        bytes += std::string(22, 'x');
        std::istringstream in1(bytes), in2(bytes);
        std::string text;
        std::vector<uint8_t> array;
        EXPECT_FALSE(readString(in1, text)) << claimed;
        EXPECT_FALSE(readBytes(in2, array)) << claimed;
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(array.empty());
    }
}

TEST(Field, ReadFailsOnShortStreams) {
    std::istringstream in(std::string("\x01\x02\x03", 3));
    uint32_t value = 0;
    EXPECT_FALSE(readValue(in, value));
    uint64_t count = 0;
    EXPECT_FALSE(readValue(in, count)); // stays failed
}

struct Record {
    int16_t a = 0;
    std::string b;
    std::array<float, 2> c = {};
};
// One description serves both directions: the constraint admits Record and const Record, so Writer
// works on the const form and Reader on the mutable one; the result tells whether all three fields
// were handled.
template <class Ar, class R>
    requires std::is_same_v<std::remove_const_t<R>, Record>
bool fields(Ar& ar, R& r) {
    return ar(r.a, r.b, r.c);
}

TEST(Archive, OneDescriptionReadsWhatItWrote) {
    std::vector<Record> records = {{1, "one", {1.5f, 2.5f}}, {-2, "", {0, 0}}};
    std::ostringstream out;
    Writer writer(out);
    // list writes the element count before the elements, and each element goes through fields.
    ASSERT_TRUE(writer.header(ChunkHeader("TEST", 1, 0)) && writer.list(records));
    std::istringstream in(out.str());
    Reader reader(in);
    std::vector<Record> back;
    ASSERT_TRUE(reader.header(ChunkHeader("TEST", 1, 0)) && reader.list(back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].b, "one");
    EXPECT_EQ(back[0].c[1], 2.5f);
    EXPECT_EQ(back[1].a, -2);
}

TEST(Archive, ListCountBeyondTheStreamFails) {
    // An eight-byte count far beyond the 20 bytes that follow it; list must fail rather than trust
    // it.
    std::string bytes = std::string("\xff\xff\xff\xff\xff\xff\xff\x0f", 8) + std::string(20, '\0');
    std::istringstream in(bytes);
    Reader reader(in);
    std::vector<Record> back;
    EXPECT_FALSE(reader.list(back));
}

// A run of scalars is read in one go: the same values as read one by one,
// and none set when the run is cut.
TEST(Field, RunOfScalarsReadsLikeSingleValues) {
    std::ostringstream out;
    Writer writer(out);
    ASSERT_TRUE(writer(uint8_t(7), 2.5f, true, int64_t(-3), 0.25));
    uint8_t a = 0;
    float b = 0;
    bool c = false;
    int64_t d = 0;
    double e = 0;
    std::istringstream in(out.str());
    Reader reader(in);
    ASSERT_TRUE(reader(a, b, c, d, e));
    EXPECT_EQ(std::make_tuple(a, b, c, d, e), std::make_tuple(uint8_t(7), 2.5f, true, int64_t(-3), 0.25));

    // Dropping the final byte cuts only the last double, yet a stays 0, so no field of a cut run
    // is set.
    std::istringstream cut(out.str().substr(0, out.str().size() - 1));
    Reader cutReader(cut);
    a = 0;
    EXPECT_FALSE(cutReader(a, b, c, d, e));
    EXPECT_EQ(a, 0);
    EXPECT_TRUE(cut.fail());
}

// Lists of scalars are taken in bounded steps: a list longer than one step
// reads whole, and a count claiming more than the stream holds fails and
// leaves the list empty.
TEST(Field, ScalarListsReadInSteps) {
    // 300000 floats make 1,200,000 bytes of payload after the count.
    std::vector<float> written(300000);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = float(i) * 0.5f;
    std::ostringstream out;
    Writer writer(out);
    ASSERT_TRUE(writer.list(written));
    std::vector<float> read;
    std::istringstream in(out.str());
    Reader reader(in);
    ASSERT_TRUE(reader.list(read));
    EXPECT_EQ(read, written);

    std::ostringstream claim;
    // Claims 2^60 floats but supplies only one.
    writeValue(claim, uint64_t(1) << 60);
    writeValue(claim, 1.0f);
    std::istringstream hostile(claim.str());
    Reader hostileReader(hostile);
    // The list is non-empty beforehand to show that a failed read clears it.
    read = {1.0f};
    EXPECT_FALSE(hostileReader.list(read));
    EXPECT_TRUE(read.empty());
    // The capacity bound shows that the reader grew the list step by step instead of reserving the
    // claimed count.
    EXPECT_LE(read.capacity(), size_t(1) << 20);
}

} // namespace
} // namespace tyx::io
