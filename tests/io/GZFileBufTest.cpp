/*
 * Checks the gzip stream classes against files written directly with zlib. GZInputStream reads
 * gzip and plain files alike, fails every read on a missing file, and cannot report a position.
 * GZFileBuf is also driven directly through a std::istream to test caller-supplied buffers, an
 * optional cap on inflated bytes, trailer checks at the end of the stream, and the results of open
 * and close. Some tests open the shared log before reading, close it afterwards, and then search
 * the log file for the line the buffer wrote. GZOutputStream is checked by reading its output
 * back.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

#include "core/Log.h"
#include "io/Field.h"
#include "io/GZFileBuf.h"
#include "support/TempDir.h"

namespace tyx::io {
namespace {

// Builds 5000 letter-number pairs, 5000 letters plus 18890 digits, which is 23890 bytes in all.
std::string sampleContent() {
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += char('a' + i % 26) + std::to_string(i);
    return content;
}

// An ASSERT in a void helper returns only from the helper, so the calling test carries on after a
// failure here.
void writeGzip(const std::string& path, const std::string& content) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, content.data(), unsigned(content.size())), int(content.size()));
    gzclose(file);
}

// Drains the stream one character at a time with get, stopping at end of file or at the first
// failed read.
std::string readAll(std::istream& in) {
    std::string content;
    char c;
    while (in.get(c))
        content += c;
    return content;
}

TEST(GZInputStream, ReadsGzipAndPlainFiles) {
    test::TempDir dir;
    const std::string content = sampleContent();
    writeGzip(dir.file("demo.tyz"), content);
    test::writeFile(dir.file("demo.tyx"), content);
    // The .tyx file is not compressed; the same stream class reads it unchanged.
    for (const char* name : {"demo.tyz", "demo.tyx"}) {
        GZInputStream in(dir.file(name));
        ASSERT_TRUE(in.good()) << name;
        EXPECT_EQ(readAll(in), content) << name;
    }
}

TEST(GZInputStream, MissingFileFailsEveryRead) {
    test::TempDir dir;
    GZInputStream in(dir.file("missing.tyz"));
    EXPECT_TRUE(in.fail());
    uint32_t value = 0;
    EXPECT_FALSE(readValue(in, value));
}

TEST(GZInputStream, CannotTellItsPosition) {
    test::TempDir dir;
    writeGzip(dir.file("a.gz"), "abc");
    GZInputStream in(dir.file("a.gz"));
    // tellg yields -1 when the buffer cannot seek, so positions are not available on this stream.
    EXPECT_EQ(static_cast<long long>(in.tellg()), -1);
}

TEST(GZFileBuf, UnbufferedAndCallerBuffers) {
    test::TempDir dir;
    const std::string content = sampleContent();
    writeGzip(dir.file("a.gz"), content);
    {
        GZInputStream in(dir.file("a.gz"));
        in.rdbuf()->pubsetbuf(nullptr, 0); // one-byte buffer
        EXPECT_EQ(readAll(in), content);
    }
    {
        char buffer[37];
        GZInputStream in(dir.file("a.gz"));
        // An odd 37-byte caller buffer makes refills land at arbitrary points in the content.
        in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        EXPECT_EQ(readAll(in), content);
    }
}

// A small compressed file that inflates past the read limit (a bomb) is cut
// there, with a log line; a file within the limit reads whole.
TEST(GZFileBuf, ReadingStopsAtTheInflatedSizeLimit) {
    test::TempDir dir;
    core::Log::instance().open(dir.file("gz.log"));
    const std::string content(1 << 20, '\0'); // 1 MiB of zeros: about 1 KiB compressed
    writeGzip(dir.file("bomb.tyz"), content);
    // A limit equal to the inflated size reads the whole file; one byte less must trip the cap.
    for (uint64_t limit : {uint64_t(content.size()), uint64_t(content.size()) - 1}) {
        GZFileBuf buffer;
        ASSERT_TRUE(buffer.open(dir.file("bomb.tyz"), std::ios::in));
        buffer.setReadLimit(limit);
        std::istream in(&buffer);
        // The read asks for one byte more than the content, so any read past the true end would
        // show in gcount.
        std::string read(content.size() + 1, 'x');
        in.read(read.data(), std::streamsize(read.size()));
        const bool whole = limit >= content.size();
        EXPECT_EQ(buffer.readLimitHit(), !whole) << limit;
        if (whole)
            EXPECT_EQ(in.gcount(), std::streamsize(content.size()));
        else
            EXPECT_LE(uint64_t(in.gcount()), limit);
    }
    core::Log::instance().close();
    // 1048575 is the limit used in the second round: the content size minus one.
    EXPECT_NE(test::readFile(dir.file("gz.log")).find("GZ: the file inflates past 1048575 bytes; reading stopped"),
              std::string::npos);
}

// The gzip trailer (CRC-32 and length of the data) is checked at the end of
// the stream: a stream cut before it, or with a wrong value in it, reports
// the damage once the reader reaches the end; a whole one and a plain file
// report nothing.
TEST(GZFileBuf, ReportsADamagedTrailerAtTheEnd) {
    test::TempDir dir;
    core::Log::instance().open(dir.file("gz.log"));
    const std::string content = sampleContent();
    writeGzip(dir.file("whole.tyz"), content);
    const std::string whole = test::readFile(dir.file("whole.tyz"));
    std::string crc = whole, length = whole;
    // The CRC-32 is the first four of the last eight bytes; flipping bit 0x10 of its first byte
    // spoils the check value.
    crc[crc.size() - 8] = char(crc[crc.size() - 8] ^ 0x10);
    // The data length is the last four bytes; flipping bit 0x10 of its final byte changes the
    // stored length.
    length[length.size() - 1] = char(length[length.size() - 1] ^ 0x10);
    struct Case {
        const char* what;
        std::string bytes;
        const char* error; // empty: none
    };
    const Case cases[] = {{"whole", whole, ""},
                          {"plain file", content, ""},
                          {"no trailer", whole.substr(0, whole.size() - 8), "unexpected end of file"},
                          {"cut in the trailer", whole.substr(0, whole.size() - 3), "unexpected end of file"},
                          {"wrong check value", crc, "incorrect data check"},
                          {"wrong length", length, "incorrect length check"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(dir.file("case.tyz"), c.bytes);
        GZFileBuf buffer;
        ASSERT_TRUE(buffer.open(dir.file("case.tyz"), std::ios::in));
        std::istream in(&buffer);
        const std::string read = readAll(in);
        EXPECT_NE(buffer.streamError().find(c.error), std::string::npos) << buffer.streamError();
        // The error text is empty only for the whole file and the plain file.
        EXPECT_EQ(buffer.streamError().empty(), *c.error == '\0') << buffer.streamError();
        // The data before the damage is still given.
        EXPECT_EQ(read, content.substr(0, read.size()));
    }
    core::Log::instance().close();
    // Only the common prefix is searched for, because the detail after it differs from case to
    // case.
    EXPECT_NE(test::readFile(dir.file("gz.log")).find("GZ: the compressed stream is damaged: "), std::string::npos);
}

TEST(GZFileBuf, OpenFailsWhenAlreadyOpen) {
    test::TempDir dir;
    writeGzip(dir.file("a.gz"), "abc");
    GZFileBuf buffer;
    ASSERT_NE(buffer.open(dir.file("a.gz"), std::ios::in), nullptr);
    // Opening a buffer that is already open returns null, and a second close returns null in the
    // same way.
    EXPECT_EQ(buffer.open(dir.file("a.gz"), std::ios::in), nullptr);
    EXPECT_NE(buffer.close(), nullptr);
    EXPECT_EQ(buffer.close(), nullptr);
}

TEST(GZOutputStream, WritesWhatGZInputStreamReads) {
    test::TempDir dir;
    const std::string content = sampleContent();
    {
        GZOutputStream out(dir.file("b.tyz"));
        out.write(content.data(), std::streamsize(content.size()));
        EXPECT_TRUE(out.close());
    }
    const std::string raw = test::readFile(dir.file("b.tyz"));
    ASSERT_GE(raw.size(), 2u);
    // The reader accepts plain files too, so checking the first two bytes is what proves the
    // output was compressed.
    EXPECT_EQ(uint8_t(raw[0]), 0x1f); // gzip magic
    EXPECT_EQ(uint8_t(raw[1]), 0x8b);
    GZInputStream in(dir.file("b.tyz"));
    EXPECT_EQ(readAll(in), content);
}

} // namespace
} // namespace tyx::io
