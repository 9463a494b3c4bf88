#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "io/Archive.h"
#include "io/Field.h"
#include "io/FileReadBuf.h"
#include "support/TempDir.h"

namespace tyx::io {
namespace {

using Value = std::variant<uint8_t, uint32_t, float, double, std::string>;

// A seeded mix of field kinds and sizes, strings up to a few hundred bytes,
// so that fields straddle every piece boundary.
std::vector<Value> randomFields(unsigned seed, int count) {
    std::mt19937 random(seed);
    std::vector<Value> values;
    for (int i = 0; i < count; ++i) {
        switch (random() % 5) {
        case 0: values.emplace_back(uint8_t(random())); break;
        case 1: values.emplace_back(uint32_t(random())); break;
        case 2: values.emplace_back(float(random()) / 7.f); break;
        case 3: values.emplace_back(double(random()) / 3.0); break;
        default: values.emplace_back(std::string(random() % 300, char('a' + random() % 26))); break;
        }
    }
    return values;
}

std::string encode(const std::vector<Value>& values) {
    std::ostringstream out;
    for (const Value& value : values)
        std::visit(
            [&](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    writeString(out, v);
                else
                    writeValue(out, v);
            },
            value);
    return out.str();
}

// Reads the kinds of `expected` back; each value and the position after it.
std::vector<std::pair<Value, long long>> decode(std::istream& in, const std::vector<Value>& expected) {
    std::vector<std::pair<Value, long long>> read;
    for (const Value& kind : expected) {
        Value value = kind;
        const bool ok = std::visit(
            [&](auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    return readString(in, v);
                else
                    return readValue(in, v);
            },
            value);
        if (!ok) break;
        read.emplace_back(value, static_cast<long long>(in.tellg()));
    }
    return read;
}

using Decoded = std::vector<std::pair<Value, long long>>;

// Random fields written to "fields.bin" in `dir`, and what the standard file
// stream reads back from it.
Decoded writeFields(const test::TempDir& dir, const std::vector<Value>& values) {
    test::writeFile(dir.file("fields.bin"), encode(values));
    std::ifstream reference(dir.file("fields.bin"), std::ios::binary);
    return decode(reference, values);
}

// The fast path (bytes taken from the attached buffer) against the standard
// file stream on the same bytes: same values, same positions, for pieces
// smaller than one field, odd sizes and larger than the file.
TEST(FileInputStream, ReadsFieldsLikeTheStandardFileStream) {
    test::TempDir dir;
    const std::vector<Value> values = randomFields(23, 400);
    const Decoded expected = writeFields(dir, values);
    ASSERT_EQ(expected.size(), values.size());
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), FileReadBuf::defaultPieceSize}) {
        FileInputStream in(dir.file("fields.bin"), piece);
        ASSERT_TRUE(in.good()) << piece;
        EXPECT_EQ(decode(in, values), expected) << "piece size " << piece;
        char extra = 0;
        EXPECT_FALSE(readExact(in, &extra, 1)) << piece;
        EXPECT_TRUE(in.eof() && in.fail()) << piece;
    }
}

// The reader of field descriptions takes buffered bytes itself: through it
// the same values and positions come back as through the standard stream.
TEST(FileInputStream, ReaderReadsFieldsLikeTheStandardFileStream) {
    test::TempDir dir;
    const std::vector<Value> values = randomFields(41, 400);
    const Decoded expected = writeFields(dir, values);
    ASSERT_EQ(expected.size(), values.size());
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), FileReadBuf::defaultPieceSize}) {
        FileInputStream in(dir.file("fields.bin"), piece);
        Reader reader(in);
        Decoded read;
        for (const Value& kind : values) {
            Value value = kind;
            if (!std::visit([&](auto& v) { return reader.field(v); }, value)) break;
            read.emplace_back(value, static_cast<long long>(in.tellg()));
        }
        EXPECT_EQ(read, expected) << "piece size " << piece;
        uint8_t extra = 0;
        EXPECT_FALSE(reader.field(extra)) << piece;
        EXPECT_TRUE(in.eof() && in.fail()) << piece;
    }
}

// A record of headers, runs, arrays, lists and strings read back whole
// through pieces of every size (fields taken from the buffer and fields
// straddling pieces), and the record cut at each of its bytes fails.
TEST(FileInputStream, ReaderRecordsAcrossPiecesAndCuts) {
    constexpr ChunkHeader tag("TEST", 1, 2);
    struct Record {
        uint32_t a = 7;
        double b = -2.5;
        std::array<float, 9> block{1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::string name = "a name longer than the small string buffer";
        std::vector<float> list{0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
        std::vector<uint8_t> bytes{1, 0, 255};
    };
    auto describe = [&](auto& ar, auto& r) {
        return ar.header(tag) && ar(r.a, r.b) && ar.field(r.block) && ar.field(r.name) && ar.list(r.list) &&
               ar.field(r.bytes);
    };
    std::ostringstream out;
    Writer writer(out);
    const Record written;
    ASSERT_TRUE(describe(writer, written));
    const std::string bytes = out.str();
    test::TempDir dir;
    test::writeFile(dir.file("record.bin"), bytes);
    for (size_t piece : {size_t(1), size_t(5), size_t(64), FileReadBuf::defaultPieceSize}) {
        FileInputStream in(dir.file("record.bin"), piece);
        Reader reader(in);
        Record back;
        back.a = 0;
        back.block = {};
        back.name.clear();
        back.list.clear();
        back.bytes.clear();
        ASSERT_TRUE(describe(reader, back)) << piece;
        EXPECT_EQ(back.a, written.a);
        EXPECT_EQ(back.b, written.b);
        EXPECT_EQ(back.block, written.block);
        EXPECT_EQ(back.name, written.name);
        EXPECT_EQ(back.list, written.list);
        EXPECT_EQ(back.bytes, written.bytes);
        EXPECT_EQ(static_cast<long long>(in.tellg()), static_cast<long long>(bytes.size()));
    }
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        test::writeFile(dir.file("cut.bin"), bytes.substr(0, cut));
        FileInputStream in(dir.file("cut.bin"), 16);
        Reader reader(in);
        Record back;
        EXPECT_FALSE(describe(reader, back)) << "cut at " << cut;
        EXPECT_TRUE(in.fail()) << cut;
    }
}

// A value cut by the end of the file fails as with the standard stream,
// whether the cut lies in the piece held or beyond it.
TEST(FileInputStream, ValueCutByTheEndFails) {
    test::TempDir dir;
    test::writeFile(dir.file("short.bin"), std::string("\x01\x02\x03", 3));
    for (size_t piece : {size_t(2), size_t(64)}) {
        FileInputStream in(dir.file("short.bin"), piece);
        uint16_t first = 0;
        uint32_t second = 0;
        EXPECT_TRUE(readValue(in, first));
        EXPECT_EQ(first, 0x0201);
        EXPECT_FALSE(readValue(in, second)) << piece;
        EXPECT_TRUE(in.fail()) << piece;
    }
}

TEST(FileInputStream, MissingFileFailsEveryRead) {
    test::TempDir dir;
    FileInputStream in(dir.file("missing.bin"));
    EXPECT_TRUE(in.fail());
    uint32_t value = 0;
    EXPECT_FALSE(readValue(in, value));
}

// Seeking inside the piece held, beyond it, from the end, and back again.
TEST(FileInputStream, SeeksAndTells) {
    test::TempDir dir;
    std::string content;
    for (int i = 0; i < 1000; ++i)
        content += char(i % 251);
    test::writeFile(dir.file("bytes.bin"), content);
    FileInputStream in(dir.file("bytes.bin"), 64);
    struct Case {
        std::streamoff offset;
        std::ios::seekdir dir;
        long long expected;
    };
    const Case cases[] = {
        {10, std::ios::beg, 10},   // inside the first piece
        {500, std::ios::beg, 500}, // beyond it
        {5, std::ios::cur, 506},   // after the byte read below
        {-3, std::ios::end, 997},  // from the end
        {0, std::ios::beg, 0},     // back to the start
    };
    for (const Case& c : cases) {
        in.seekg(c.offset, c.dir);
        ASSERT_EQ(static_cast<long long>(in.tellg()), c.expected);
        char byte = 0;
        ASSERT_TRUE(readExact(in, &byte, 1));
        EXPECT_EQ(byte, content[size_t(c.expected)]) << c.expected;
    }
}

// A stream whose buffer was swapped reads through the new one.
TEST(InputBuf, StreamReadingThroughAnotherBufferIsNotTaken) {
    test::TempDir dir;
    test::writeFile(dir.file("a.bin"), "abcd");
    FileInputStream in(dir.file("a.bin"));
    EXPECT_EQ(InputBuf::of(in), in.rdbuf());
    std::stringbuf other("wxyz");
    std::streambuf* original = in.std::istream::rdbuf(&other);
    EXPECT_EQ(InputBuf::of(in), nullptr);
    char bytes[4];
    ASSERT_TRUE(readExact(in, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "wxyz");
    in.std::istream::rdbuf(original);
}

} // namespace
} // namespace tyx::io
