// The offline capture tool and the generator as programs: frames against the
// committed reference images, repeatability, the video with its sound, and
// the errors a user meets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rend/TextureLoader.h"
#include "support/Command.h"
#include "support/TempDir.h"

namespace {

using tyx::test::CommandRun;
using Outcome = CommandRun;
CommandRun run(const std::string& command) { return tyx::test::runCommand(command); }
std::string quote(const std::string& s) { return tyx::test::shellQuote(s); }

const std::string gen = TYX_GEN_EXE;
const std::string render = TYX_RENDER_EXE;
const std::string dataRoot = TYX_DATA_ROOT;
const std::string references = TYX_REFERENCE_DIR;

// Times (seconds) of the reference frames of the four-second demo: the
// plain scene, the glow, the ripple effect and the colour fade.
const char* const referenceTimes[] = {"0.5", "1.5", "2.8", "3.6"};

class RenderTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tyx::test::TempDir;
        demo_ = dir_->file("demo4.tyx");
        const Outcome made = run(quote(gen) + " demo " + quote(demo_) + " --seconds 4");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
    }
    Outcome renderAt(const std::string& time, const std::string& out, const std::string& size = "320x180") {
        return run(quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --size " + size + " --at " +
                   time + " -o " + quote(out));
    }

    static tyx::test::TempDir* dir_;
    static std::string demo_;
};

tyx::test::TempDir* RenderTool::dir_ = nullptr;
std::string RenderTool::demo_;

tyx::rend::DecodedImage decode(const std::string& path) {
    tyx::rend::DecodedImage image;
    tyx::rend::PNGLoader loader;
    EXPECT_TRUE(loader.decodeFromFile(path, image)) << path;
    return image;
}

// Rendering on another driver may round a few edge pixels differently: at
// most 0.5% of the channel values may differ by more than 8 levels, and the
// mean difference stays below one level.
TEST_F(RenderTool, FramesMatchTheReferenceImages) {
    for (const char* time : referenceTimes) {
        const std::string out = dir_->file(std::string("frame_") + time + ".png");
        const Outcome r = renderAt(time, out);
        ASSERT_EQ(r.status, 0) << r.output;
        const auto got = decode(out);
        const auto want = decode(references + "/demo4_" + time + "s.png");
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        ASSERT_EQ(got.pixels.size(), want.pixels.size());
        size_t far = 0;
        double total = 0;
        for (size_t i = 0; i < got.pixels.size(); ++i) {
            const int d = std::abs(int(got.pixels[i]) - int(want.pixels[i]));
            total += d;
            far += d > 8;
        }
        EXPECT_LE(double(far), 0.005 * double(got.pixels.size())) << "time " << time;
        EXPECT_LT(total / double(got.pixels.size()), 1.0) << "time " << time;
    }
}

TEST_F(RenderTool, TheSameTimeGivesTheSameFrame) {
    const std::string a = dir_->file("a.png"), b = dir_->file("b.png");
    ASSERT_EQ(renderAt("2.8", a).status, 0);
    ASSERT_EQ(renderAt("2.8", b).status, 0);
    EXPECT_EQ(decode(a).pixels, decode(b).pixels);
}

TEST_F(RenderTool, NumberedFramesCoverTheRangeAtTheFrameRate) {
    const std::string pattern = dir_->file("seq_%03d.png");
    const Outcome r = run(quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) +
                          " --size 64x36 --fps 10 --start 1 --end 1.5 -o " + quote(pattern));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 10; k < 15; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "seq_%03d.png", k);
        EXPECT_TRUE(std::filesystem::exists(dir_->file(name))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_->file("seq_009.png")));
    EXPECT_FALSE(std::filesystem::exists(dir_->file("seq_015.png"))) << "the end is exclusive";
    // Frame 12 at 10 fps is the picture of 1.2 s.
    const std::string single = dir_->file("single.png");
    ASSERT_EQ(renderAt("1.2", single, "64x36").status, 0);
    EXPECT_EQ(decode(dir_->file("seq_012.png")).pixels, decode(single).pixels);
}

TEST_F(RenderTool, VideoLastsAsLongAsTheSongAndCarriesItsSound) {
    const std::string demo = dir_->file("demo2.tyx");
    ASSERT_EQ(run(quote(gen) + " demo " + quote(demo) + " --seconds 2").status, 0);
    const std::string video = dir_->file("demo2.mp4");
    const Outcome r = run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) +
                          " --size 320x180 --fps 24 -o " + quote(video));
    ASSERT_EQ(r.status, 0) << r.output;
    const Outcome probe = run("ffprobe -v error -show_entries format=duration:stream=codec_type,codec_name -of "
                              "default=noprint_wrappers=1 " +
                              quote(video));
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=h264"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("codec_type=audio"), std::string::npos) << probe.output;
    const size_t at = probe.output.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.output;
    const double duration = std::atof(probe.output.c_str() + at + 9);
    EXPECT_NEAR(duration, 2.0, 1.0 / 24 + 0.03) << probe.output; // a frame, and the audio codec's padding
    EXPECT_FALSE(std::filesystem::exists(dir_->file("demo2.video.tmp.mp4"))) << "temporary files are removed";
}

TEST_F(RenderTool, ClearErrors) {
    const std::string garbage = dir_->file("garbage.tyx");
    tyx::test::writeFile(garbage, std::string(300, '\x5a'));
    const struct {
        const char* what;
        std::string command;
        int status;
        const char* message;
    } cases[] = {
        {"missing file", quote(render) + " " + quote(dir_->file("missing.tyx")), 1, "cannot open demo file"},
        {"not a demo",
         quote(render) + " " + quote(garbage) + " --data " + quote(dataRoot) + " --at 0 -o " +
             quote(dir_->file("g.png")),
         1, "is not a demo"},
        {"no ffmpeg", "PATH=/nonexistent " + quote(render) + " " + quote(demo_) + " -o " + quote(dir_->file("x.mp4")),
         1, "ffmpeg was not found"},
        {"no data textures",
         quote(render) + " " + quote(demo_) + " --data " + quote(dir_->file("nowhere")) + " --at 0 -o " +
             quote(dir_->file("n.png")),
         1, "data textures"},
        {"bad frame rate", quote(render) + " " + quote(demo_) + " --fps 0", 2, "--fps"},
        {"bad size", quote(render) + " " + quote(demo_) + " --size 10", 2, "--size"},
        {"unknown option", quote(render) + " " + quote(demo_) + " --frobnicate", 2, "unknown option"},
        {"help", quote(render) + " --help", 0, "scripts/with-display.sh"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
    }
}

} // namespace
