#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

#include "io/Field.h"
#include "io/GZFileBuf.h"
#include "support/TempDir.h"

namespace tyx::io {
namespace {

std::string sampleContent() {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += char('a' + i % 26) + std::to_string(i);
    return content;
}

void writeGzip(const std::string& path, const std::string& content) {
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, content.data(), unsigned(content.size())), int(content.size()));
    gzclose(file);
}

std::string readAll(std::istream& in) {
    std::string content;
    char c;
    while (in.get(c)) content += c;
    return content;
}

TEST(GZInputStream, ReadsGzipAndPlainFiles) {
    test::TempDir dir;
    const std::string content = sampleContent();
    writeGzip(dir.file("demo.tyz"), content);
    test::writeFile(dir.file("demo.tyx"), content);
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
        in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
        EXPECT_EQ(readAll(in), content);
    }
}

TEST(GZFileBuf, OpenFailsWhenAlreadyOpen) {
    test::TempDir dir;
    writeGzip(dir.file("a.gz"), "abc");
    GZFileBuf buffer;
    ASSERT_NE(buffer.open(dir.file("a.gz"), std::ios::in), nullptr);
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
    EXPECT_EQ(uint8_t(raw[0]), 0x1f); // gzip magic
    EXPECT_EQ(uint8_t(raw[1]), 0x8b);
    GZInputStream in(dir.file("b.tyz"));
    EXPECT_EQ(readAll(in), content);
}

} // namespace
} // namespace tyx::io
