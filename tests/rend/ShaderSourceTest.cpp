// Source preprocessing of the shader loader: version-line replacement and
// include splicing. Runs without a GL context (loading never compiles).
#include <gtest/gtest.h>

#include "core/Ref.h"
#include "rend/Shader.h"
#include "support/TempDir.h"

namespace tyx::rend {
namespace {

// Runs the loader's preprocess and returns its output. A false result is recorded as a non-fatal
// failure that carries the loader's error text, and the output is still returned so that the
// mismatch shows as well.
std::string preprocess(const ShaderLoader& loader, const std::string& text, const std::string& preamble = "") {
    std::string out, error;
    EXPECT_TRUE(loader.preprocess(text, preamble, out, error)) << error;
    return out;
}

// Each case uses a fresh loader, so one case's versionIndex cannot carry over to the next. The
// expected texts show that index 7 and an out-of-range 99 both give "#version 460 core", while
// index 0 gives "#version 330 core".
TEST(ShaderSourceTest, VersionLineIsReplacedAndPreambleFollowsIt) {
    struct Case {
        const char* what;
        int versionIndex;
        std::string text;
        std::string preamble;
        std::string expected;
    };
    const Case cases[] = {
        // The whole old line goes; its newline follows the preamble.
        {"330 to 460", 7, "#version 330\nvoid main(){}\n", "#define A 1\n",
         "#version 460 core\n#define A 1\n\nvoid main(){}\n"},
        // "core" and comments on the old line go too.
        {"suffix removed", 0, "#version 450 core // x\nint a;", "", "#version 330 core\n\nint a;"},
        // Text before the directive stays.
        {"leading comment", 7, "// head\n#version 330\nint a;", "", "// head\n#version 460 core\n\nint a;"},
        // No newline after the directive: nothing is replaced.
        {"no newline", 7, "#version 330", "#define A 1\n", "#version 330"},
        // Without a version line the preamble is not inserted either.
        {"no version", 7, "void main() {}\n", "#define A 1\n", "void main() {}\n"},
        // An index out of range uses the newest version.
        {"index clamped", 99, "#version 330\nx", "", "#version 460 core\n\nx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShaderLoader loader;
        loader.versionIndex = c.versionIndex;
        EXPECT_EQ(preprocess(loader, c.text, c.preamble), c.expected);
    }
}

// Trace: the version line becomes "#version 460 core\n", then the empty preamble, then the old
// newline. outer.glsl's include line is replaced by inner.glsl's text, which has no newline of its
// own, so the newline after each directive survives and gives the blank line before main. A loader
// left at its default index yields version 460.
TEST(ShaderSourceTest, IncludesAreSplicedRecursively) {
    test::TempDir dir;
    test::writeFile(dir.file("outer.glsl"), "// outer\n#include <inner.glsl>\n");
    test::writeFile(dir.file("inner.glsl"), "float inner() { return 1.0; }");
    ShaderLoader loader;
    // The test supplies the trailing separator itself.
    loader.includeDirectory = dir.path().string() + "/";
    EXPECT_EQ(preprocess(loader, "#version 330\n#include <outer.glsl>\nvoid main() {}\n"),
              "#version 460 core\n\n// outer\nfloat inner() { return 1.0; }\n\nvoid main() {}\n");
}

// Both the directory's trailing separator and the include name use backslashes here, and the
// expected text means the loader still opens lib/a.glsl. The source has no version line, so only
// the directive's own newline follows the spliced text.
TEST(ShaderSourceTest, BackslashesInIncludeNamesOpenWithSlashes) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "lib");
    test::writeFile(dir.file("lib/a.glsl"), "int a;");
    ShaderLoader loader;
    loader.includeDirectory = dir.path().string() + "\\";
    EXPECT_EQ(preprocess(loader, "#include <lib\\a.glsl>\n"), "int a;\n");
}

// Every case must fail in three ways at once: preprocess returns false, an error message is left,
// and loadFromString gives no shader. An empty include file counts as a failure here, and
// twice.glsl puts both of its directives on one line.
TEST(ShaderSourceTest, BadIncludesFailInsteadOfLoopingOrCrashing) {
    test::TempDir dir;
    test::writeFile(dir.file("self.glsl"), "#include <self.glsl>\n");
    test::writeFile(dir.file("empty.glsl"), "");
    // Each include of this file doubles the text: a fan-out, not a cycle.
    test::writeFile(dir.file("twice.glsl"), "#include <twice.glsl>#include <twice.glsl>");
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"no closing bracket", "int a;\n#include <never closed\n"},
        {"missing file", "#include <missing.glsl>\n"},
        {"empty file", "#include <empty.glsl>\n"},
        {"includes itself", "#include <self.glsl>\n"},
        {"fans out", "#include <twice.glsl>\n"},
    };
    ShaderLoader loader;
    loader.includeDirectory = dir.path().string() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, error;
        EXPECT_FALSE(loader.preprocess(c.text, "", out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(loader.loadFromString(c.text, ShaderStage::Fragment, ""), nullptr);
    }
}

// With no include directory or dump settings, loading from a string keeps the caller's text in
// givenSource and the preprocessed text in source. glName stays 0 because loading never compiles.
TEST(ShaderSourceTest, LoadedShaderKeepsGivenAndProcessedText) {
    ShaderLoader loader;
    core::Ref<Shader> shader(
        loader.loadFromString("#version 330\nvoid main(){}", ShaderStage::Fragment, "#define X\n"));
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name(), "<buffer>");
    EXPECT_EQ(shader->stage(), ShaderStage::Fragment);
    EXPECT_EQ(shader->givenSource(), "#version 330\nvoid main(){}");
    EXPECT_EQ(shader->source(), "#version 460 core\n#define X\n\nvoid main(){}");
    EXPECT_EQ(shader->glName(), 0u);
}

TEST(ShaderSourceTest, DumpWritesTheProcessedTextNamedByStage) {
    test::TempDir dir;
    ShaderLoader loader;
    loader.dumpEnabled = true;
    loader.dumpDirectory = dir.path().string();
    core::Ref<Shader> shader(loader.loadFromString("#version 330\nint a;", ShaderStage::Geometry, ""));
    ASSERT_TRUE(shader);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".geom");
        EXPECT_EQ(test::readFile(entry.path().string()), shader->source());
    }
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace tyx::rend
