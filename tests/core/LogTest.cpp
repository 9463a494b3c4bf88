/*
 * Tests the process-wide Log, which writes lines to an optional file and wraps them in bracketed
 * section headers with tab indentation. It keeps the line count and the last line even when no
 * file is open. Each test reaches the one instance through Log::instance(), so TearDown closes it
 * and the next test begins with no file open.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Log.h"
#include "support/TempDir.h"

namespace tyx::core {
namespace {

class LogTest : public testing::Test {
protected:
    void TearDown() override { Log::instance().close(); }
    Log& log = Log::instance();
    test::TempDir dir;
};

TEST_F(LogTest, WritesNothingAndKeepsIndentWhileClosed) {
    log.close();
    log.write("lost");
    log.print("%d", 1);
    log.beginSection("S");
    log.writeError("a", "b", 1, "c");
    // beginSection on a closed log leaves the indent at zero, so the file opened next starts with
    // an unindented line.
    EXPECT_EQ(log.indent(), 0);
    ASSERT_TRUE(log.open(dir.file("demo.log")));
    log.write("kept");
    EXPECT_EQ(test::readFile(dir.file("demo.log")), "kept\n");
}

// A program shows a failure's reason from the last line, log file or not.
TEST_F(LogTest, CountsAndKeepsTheLastLineWhileClosed) {
    log.close();
    const uint64_t before = log.lineCount();
    log.write("first");
    log.print("second %d", 2);
    EXPECT_EQ(log.lineCount(), before + 2);
    EXPECT_EQ(log.lastLine(), "second 2");
    // writeError counts as two lines, a header and the message, and the message becomes the last
    // line.
    log.writeError("a.cpp", "f", 7, "why");
    EXPECT_EQ(log.lineCount(), before + 4);
    EXPECT_EQ(log.lastLine(), "why");
}

TEST_F(LogTest, SectionsIndentWithTabs) {
    ASSERT_TRUE(log.open(dir.file("demo.log")));
    log.beginSection("OpenGL");
    log.beginSection("driver");
    log.print("GL_VENDOR: %s", "Mesa");
    log.endSection("driver");
    log.write("check");
    log.endSection("OpenGL");
    log.write("after");
    // Each beginSection writes its bracketed name at the current depth and then goes one tab
    // deeper. endSection steps back first, so the closing name lines up with the opening one.
    EXPECT_EQ(test::readFile(dir.file("demo.log")),
              "[OpenGL]\n\t[driver]\n\t\tGL_VENDOR: Mesa\n\t[driver]\n\tcheck\n[OpenGL]\nafter\n");
}

TEST_F(LogTest, OpeningTheSameNameTwiceKeepsTheFile) {
    const std::string name = dir.file("demo.log");
    ASSERT_TRUE(log.open(name));
    log.write("first");
    // Reopening the name that is already open returns true and appends instead of truncating.
    EXPECT_TRUE(log.open(name));
    log.write("second");
    EXPECT_EQ(test::readFile(name), "first\nsecond\n");
}

TEST_F(LogTest, OpenTruncatesAndAnEmptyNameFails) {
    const std::string name = dir.file("demo.log");
    test::writeFile(name, "old content\n");
    ASSERT_TRUE(log.open(name));
    log.close();
    EXPECT_EQ(test::readFile(name), "");
    EXPECT_FALSE(log.open(""));
    // A folder that does not exist fails the same way, and after these failures isOpen reports
    // false.
    EXPECT_FALSE(log.open(dir.file("missing-folder/demo.log")));
    EXPECT_FALSE(log.isOpen());
}

TEST_F(LogTest, PrintCutsAt2047Characters) {
    ASSERT_TRUE(log.open(dir.file("demo.log")));
    const std::string longText(3000, 'x');
    log.print("%s", longText.c_str());
    EXPECT_EQ(test::readFile(dir.file("demo.log")), std::string(2047, 'x') + "\n");
}

TEST_F(LogTest, FormatEndingInNewlineGivesAnEmptyLine) {
    ASSERT_TRUE(log.open(dir.file("demo.log")));
    log.print("DEBUG-INIT: Object count %u\n", 3u);
    // print adds its own newline after the formatted text, so a format that ends in a newline also
    // produces an empty line.
    EXPECT_EQ(test::readFile(dir.file("demo.log")), "DEBUG-INIT: Object count 3\n\n");
}

TEST_F(LogTest, WriteErrorPutsTheTextOneLevelDeeper) {
    ASSERT_TRUE(log.open(dir.file("demo.log")));
    log.beginSection("S");
    log.writeError("rend\\Device", "tyx::rend::Device::setBlendState", 42, "GL_INVALID_ENUM");
    log.endSection("S");
    // The header reads "file : function +line" at the current depth.
    EXPECT_EQ(test::readFile(dir.file("demo.log")),
              "[S]\n\trend\\Device : tyx::rend::Device::setBlendState +42\n\t\tGL_INVALID_ENUM\n[S]\n");
}

TEST_F(LogTest, BackslashNamesOpenWithSlashesAndCompareAsGiven) {
    std::string name = dir.path().string() + "\\demo.log";
    ASSERT_TRUE(log.open(name));
    EXPECT_EQ(log.fileName(), name);
    log.write("line");
    EXPECT_TRUE(log.open(name)); // same stored name: no truncation
    log.close();
    EXPECT_EQ(test::readFile(dir.file("demo.log")), "line\n");
}

TEST_F(LogTest, ReopeningAnotherNameResetsIndent) {
    ASSERT_TRUE(log.open(dir.file("a.log")));
    log.beginSection("S");
    ASSERT_TRUE(log.open(dir.file("b.log")));
    log.write("x");
    // No tab before "x": the section begun in a.log does not carry over to b.log.
    EXPECT_EQ(test::readFile(dir.file("b.log")), "x\n");
}

} // namespace
} // namespace tyx::core
