// The offline capture tool and the generator as programs: frames against the
// committed reference images, repeatability, the video with its sound, and
// the errors a user meets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SimulationFixture.h"
#include "audio/Codec.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "rend/TextureLoader.h"
#include "support/Command.h"
#include "support/TempDir.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/ShakeStaggerController.h"
#include "vg/Paint.h"
#include "vg/Path.h"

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
    Outcome renderAt(const std::string& time, const std::string& out, const std::string& size = "320x180",
                     const std::string& options = "") {
        return run(quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --size " + size + " --at " +
                   time + " -o " + quote(out) + options);
    }

    static tyx::test::TempDir* dir_;
    static std::string demo_;
};

tyx::test::TempDir* RenderTool::dir_ = nullptr;
std::string RenderTool::demo_;

// The file's pixels as RGBA: frames are written as RGB when they are opaque,
// which reads back as alpha 255.
tyx::rend::DecodedImage decode(const std::string& path) {
    tyx::rend::DecodedImage image;
    tyx::rend::PNGLoader loader;
    EXPECT_TRUE(loader.decodeFromFile(path, image)) << path;
    if (image.format != tyx::rend::pixel_format::RGB8) return image;
    std::vector<uint8_t> rgba(image.pixels.size() / 3 * 4);
    for (size_t i = 0, j = 0; i + 2 < image.pixels.size(); i += 3, j += 4) {
        rgba[j] = image.pixels[i];
        rgba[j + 1] = image.pixels[i + 1];
        rgba[j + 2] = image.pixels[i + 2];
        rgba[j + 3] = 255;
    }
    image.pixels = std::move(rgba);
    image.format = tyx::rend::pixel_format::RGBA8;
    return image;
}

tyx::rend::PixelFormat formatOf(const std::string& path) {
    tyx::rend::DecodedImage image;
    tyx::rend::PNGLoader loader;
    EXPECT_TRUE(loader.decodeFromFile(path, image)) << path;
    return image.format;
}

// Rendering on another driver may round a few edge pixels differently: at
// most 0.5% of the channel values may differ by more than 8 levels, and the
// mean difference stays below one level. The references are the player's
// fixed 1280 x 720 frame scaled to 320 x 180 (--fixed).
TEST_F(RenderTool, FramesMatchTheReferenceImages) {
    for (const char* time : referenceTimes) {
        const std::string out = dir_->file(std::string("frame_") + time + ".png");
        const Outcome r = renderAt(time, out, "320x180", " --fixed");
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
        std::printf("reference %s s: mean %.3f, over 8: %.3f %%\n", time, total / double(got.pixels.size()),
                    100.0 * double(far) / double(got.pixels.size()));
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

// Simulations depend on the sequence of scene updates: a frame rendered
// alone is reached by simulating from the start of its lane entry, and
// equals the same frame inside a range from the start or from the middle,
// at frame rates that divide the update rate and at ones that do not.
TEST_F(RenderTool, ASimulationFrameAloneEqualsTheSameFrameInARange) {
    const std::string demo = dir_->file("simulation.tyx");
    {
        tyx::demo::DemoConfig config;
        tyx::demo::DemoPlayer player{&config};
        tyx::test::buildSimulationDemo(player);
        ASSERT_TRUE(player.save(demo));
        player.reset();
    }
    struct Case {
        const char* fps;
        const char* start;
        const char* end;
        const char* at;
        int frame;
    };
    const Case cases[] = {
        {"10", "0", "1.3", "1.2", 12},
        {"10", "0.9", "1.3", "1.2", 12},
        {"25", "0.6", "0.9", "0.8", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("fps ") + c.fps + " from " + c.start);
        const std::string pattern = dir_->file("sim_%03d.png");
        const Outcome range =
            run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) + " --size 320x180 --fps " + c.fps +
                " --start " + c.start + " --end " + c.end + " -o " + quote(pattern));
        ASSERT_EQ(range.status, 0) << range.output;
        const std::string single = dir_->file("sim_single.png");
        const Outcome alone = run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) +
                                  " --size 320x180 --fps " + c.fps + " --at " + c.at + " -o " + quote(single));
        ASSERT_EQ(alone.status, 0) << alone.output;
        char name[32];
        std::snprintf(name, sizeof name, "sim_%03d.png", c.frame);
        EXPECT_EQ(decode(dir_->file(name)).pixels, decode(single).pixels);
    }
    // The particles are on the picture: a frame differs from the first one.
    const std::string first = dir_->file("sim_first.png"), later = dir_->file("sim_later.png");
    ASSERT_EQ(run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) + " --size 320x180 --at 0 -o " +
                  quote(first))
                  .status,
              0);
    ASSERT_EQ(run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) +
                  " --size 320x180 --sim-rate 120 --at 1.2 -o " + quote(later))
                  .status,
              0);
    EXPECT_NE(decode(first).pixels, decode(later).pixels);
}

// The pipelined capture (frames read back through pixel buffers while the
// next is drawn, written by a pool of threads as RGB) gives the pixels that
// reading each frame back before drawing the next gives, written as RGBA the
// way frames were always written: over the plain scene, the glow, the ripple
// and the colour fade, at a size that is not a multiple of any row alignment.
TEST_F(RenderTool, PipelinedFramesEqualFramesReadBackInTurn) {
    auto range = [&](const std::string& pattern, const std::string& options) {
        return run(quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) +
                   " --size 162x91 --fps 5 --start 0.4 --end 4 -o " + quote(pattern) + options);
    };
    const Outcome piped = range(dir_->file("pipe_%02d.png"), "");
    ASSERT_EQ(piped.status, 0) << piped.output;
    const Outcome inTurn = range(dir_->file("turn_%02d.png"), " --sync-readback");
    ASSERT_EQ(inTurn.status, 0) << inTurn.output;
    for (int k = 2; k < 20; ++k) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "pipe_%02d.png", k);
        std::snprintf(b, sizeof b, "turn_%02d.png", k);
        SCOPED_TRACE(a);
        EXPECT_EQ(formatOf(dir_->file(a)), tyx::rend::pixel_format::RGB8) << "opaque frames are written as RGB";
        EXPECT_EQ(formatOf(dir_->file(b)), tyx::rend::pixel_format::RGBA8);
        const auto got = decode(dir_->file(a)), want = decode(dir_->file(b));
        ASSERT_EQ(got.width, 162);
        ASSERT_EQ(got.height, 91);
        EXPECT_TRUE(got.pixels == want.pixels);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_->file("pipe_20.png")));
}

// The same for a video: its pictures and its sound (song and triggered
// samples) decode to the same bytes either way.
TEST_F(RenderTool, PipelinedVideoEqualsVideoReadBackInTurn) {
    const std::string piped = dir_->file("piped.mp4"), inTurn = dir_->file("in_turn.mp4");
    for (const auto& [video, options] : {std::pair{piped, ""}, std::pair{inTurn, " --sync-readback"}}) {
        const Outcome r = run(quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) +
                              " --size 160x90 --fps 12 --start 0.5 --end 3.5 -o " + quote(video) + options);
        ASSERT_EQ(r.status, 0) << r.output;
    }
    for (const char* stream : {"0:v", "0:a"}) {
        auto digest = [&](const std::string& video) {
            const Outcome r = run("ffmpeg -v error -i " + quote(video) + " -map " + stream + " -f md5 -");
            EXPECT_EQ(r.status, 0) << r.output;
            return r.output;
        };
        const std::string a = digest(piped);
        EXPECT_NE(a.find("MD5="), std::string::npos) << a;
        EXPECT_EQ(a, digest(inTurn)) << stream;
    }
}

// A custom effect whose shader loops for ever (its bounds come from a
// parameter, so that no compiler shortens them) stops the run after the
// frame limit with a line that names the demo and the effect, alone and in a
// range, instead of hanging. Mesa's software driver ends every shader after
// 65535 loop turns in all, which at 1280 x 720 is still minutes of work per
// frame.
TEST_F(RenderTool, AFrameOverTheLimitStopsTheRunNamingItsEffect) {
    const std::string demo = dir_->file("endless.tyx");
    {
        tyx::demo::DemoConfig config;
        tyx::demo::DemoPlayer player{&config};
        tyx::test::buildSimulationDemo(player);
        tyx::demo::DemoBuilder builder(player);
        tyx::core::Ref<tyx::demo::CustomShaderEffect> endless(new tyx::demo::CustomShaderEffect);
        endless->name = "endless_loop";
        endless->vertexSource = tyx::demo::Effect::vertexShader;
        endless->fragmentSource = "#version 460 core\nuniform vec4 Param1;\nin vec2 uv;\n"
                                  "layout (location = 0) out vec4 frag_color;\n"
                                  "void main() {\n"
                                  "    vec4 c = vec4(uv, 0.0, 1.0);\n"
                                  "    for (int i = 0; i < int(Param1.x); ++i)\n"
                                  "        for (int j = 0; j < int(Param1.x); ++j) c = sin(c * 1.37 + Param1.y);\n"
                                  "    frag_color = c;\n"
                                  "}\n";
        endless->parameters = {{1.0e9f, 0.37f, 0.0f, 0.0f}};
        endless->targetName = "fx_dest";
        builder.addEffect(endless);
        builder.setChannel(tyx::demo::DemoPlayer::EffectSelect, tyx::demo::make::constant(2));
        ASSERT_TRUE(player.save(demo));
        player.reset();
    }
    const std::string common = quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) +
                               " --frame-limit 1 -o ";
    const std::string cases[] = {common + quote(dir_->file("endless.png")) + " --at 0.5",
                                 common + quote(dir_->file("endless_%02d.png")) + " --start 0 --end 0.2"};
    for (const std::string& command : cases) {
        SCOPED_TRACE(command);
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("the custom shader effect \"endless_loop\""), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(demo), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("took longer than 1 s"), std::string::npos) << r.output;
    }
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
    const std::string empty = dir_->file("empty.tyx");
    tyx::test::writeFile(empty, "");
    const struct {
        const char* what;
        std::string command;
        int status;
        std::string message;
    } cases[] = {
        {"missing file", quote(render) + " " + quote(dir_->file("missing.tyx")), 1,
         "cannot open demo file \"" + dir_->file("missing.tyx") + "\": No such file"},
        {"a folder", quote(render) + " " + quote(dir_->path().string()), 1, "\": it is a folder"},
        {"an empty file", quote(render) + " " + quote(empty), 1, "\": it is empty"},
        // The log's line on the failed load is the cause.
        {"not a demo",
         quote(render) + " " + quote(garbage) + " --data " + quote(dataRoot) + " --at 0 -o " +
             quote(dir_->file("g.png")),
         1, "is not a demo this player can read: IO: Found Header -> ZZZZ v90.90 (0) (wanted SYST v1.1)"},
        {"no ffmpeg", "PATH=/nonexistent " + quote(render) + " " + quote(demo_) + " -o " + quote(dir_->file("x.mp4")),
         1, "ffmpeg was not found"},
        {"no data textures",
         quote(render) + " " + quote(demo_) + " --data " + quote(dir_->file("nowhere")) + " --at 0 -o " +
             quote(dir_->file("n.png")),
         1, "data textures"},
        {"unwritable output",
         quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --at 0 -o " +
             quote(dir_->file("no/such/folder/f.png")),
         1, "cannot write"},
        {"time past the end",
         quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --at 4.5 -o " +
             quote(dir_->file("late.png")),
         1, "past the end of the demo"},
        {"end past the end",
         quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --end 9 -o " +
             quote(dir_->file("late_%03d.png")),
         1, "past the end of the demo"},
        {"range into one image",
         quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --start 1 --end 2 -o " +
             quote(dir_->file("one.png")),
         1, "names one image for a range of frames"},
        {"unknown image format",
         quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --at 1 -o " + quote(dir_->file("f.bmp")),
         1, "frames are written as .png, .jpg or .jpeg"},
        {"conversion other than the frame number",
         quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --at 1 -o " +
             quote(dir_->file("f_%s.png")),
         1, "the only conversion a frame name takes"},
        {"bad quality", quote(render) + " " + quote(demo_) + " --crf 60", 2, "--crf"},
        {"bad bit rate", quote(render) + " " + quote(demo_) + " --bitrate fast", 2, "--bitrate"},
        {"bad preset", quote(render) + " " + quote(demo_) + " --preset vhs", 2, "--preset"},
        {"encoder speed that is not x264's", quote(render) + " " + quote(demo_) + " --encoder-speed 'fast;ls'", 2,
         "--encoder-speed"},
        {"bad frame rate", quote(render) + " " + quote(demo_) + " --fps 0", 2, "--fps"},
        {"bad simulation rate", quote(render) + " " + quote(demo_) + " --sim-rate 5", 2, "--sim-rate"},
        {"bad size", quote(render) + " " + quote(demo_) + " --size 10", 2, "--size"},
        {"empty size", quote(render) + " " + quote(demo_) + " --size 0x720", 2, "--size takes WxH between 1x1"},
        {"size over 8K", quote(render) + " " + quote(demo_) + " --size 16384x16384", 2, "and 7680x4320"},
        {"odd video size",
         quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) + " --size 1281x721 -o " +
             quote(dir_->file("odd.mp4")),
         1, "needs an even width and height, 1281x721 is not: give --size 1280x720 or 1282x722"},
        {"bad frame limit", quote(render) + " " + quote(demo_) + " --frame-limit -1", 2, "--frame-limit"},
        {"unknown option", quote(render) + " " + quote(demo_) + " --frobnicate", 2, "unknown option"},
        {"help", quote(render) + " --help", 0, "scripts/with-display.sh"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
    }
}

// An output of another size is drawn at its own resolution: 2560 x 1440,
// box-filtered to 1280 x 720, matches the 1280 x 720 frame. Tolerance: mean
// colour difference below 1.0 (out of 255), at most 0.5 % of the values more
// than 24 apart (edges and the composition's noise, whose grains are linearly
// filtered at the larger size, differ). --fixed draws at 1280 x 720 and
// scales, so its frame is not the native one.
TEST_F(RenderTool, OtherSizesAreDrawnAtTheirOwnResolution) {
    const std::string small = dir_->file("n720.png"), big = dir_->file("n1440.png"), fixed = dir_->file("f1440.png");
    ASSERT_EQ(renderAt("1.5", small, "1280x720").status, 0);
    ASSERT_EQ(renderAt("1.5", big, "2560x1440").status, 0);
    ASSERT_EQ(renderAt("1.5", fixed, "2560x1440", " --fixed").status, 0);
    const auto a = decode(small), b = decode(big), f = decode(fixed);
    ASSERT_EQ(a.width, 1280u);
    ASSERT_EQ(b.width, 2560u);
    const size_t channels = a.pixels.size() / (size_t(a.width) * a.height);
    ASSERT_EQ(b.pixels.size(), a.pixels.size() * 4);
    double total = 0;
    size_t far = 0, values = 0;
    for (size_t y = 0; y < size_t(a.height); ++y)
        for (size_t x = 0; x < size_t(a.width); ++x)
            for (size_t c = 0; c < 3; ++c) {
                int sum = 0;
                for (size_t j = 0; j < 2; ++j)
                    for (size_t i = 0; i < 2; ++i)
                        sum += b.pixels[((2 * y + j) * size_t(b.width) + 2 * x + i) * channels + c];
                const int d = std::abs((sum + 2) / 4 - int(a.pixels[(y * size_t(a.width) + x) * channels + c]));
                total += d;
                far += d > 24;
                ++values;
            }
    EXPECT_LT(total / double(values), 1.0);
    EXPECT_LE(double(far), 0.005 * double(values));
    EXPECT_NE(f.pixels, b.pixels) << "--fixed scales the 1280 x 720 frame instead";
    std::printf("native 1440p reduced: mean %.3f, over 24: %.4f %%\n", total / double(values),
                100.0 * double(far) / double(values));
}

// Another shape than 16:9: bars by default, or the frame cropped to fill it;
// a JPEG name gives a JPEG.
TEST_F(RenderTool, OtherShapesGetBarsOrACrop) {
    const std::string bars = dir_->file("bars.png"), crop = dir_->file("crop.png");
    ASSERT_EQ(renderAt("1.5", bars, "160x120").status, 0);
    const Outcome cropped = run(quote(render) + " " + quote(demo_) + " --data " + quote(dataRoot) +
                                " --size 160x120 --crop --at 1.5 -o " + quote(crop));
    ASSERT_EQ(cropped.status, 0) << cropped.output;
    const auto b = decode(bars), c = decode(crop);
    ASSERT_EQ(b.width, 160u);
    ASSERT_EQ(b.height, 120u);
    auto pixel = [](const tyx::rend::DecodedImage& image, int x, int y) {
        const uint8_t* p = &image.pixels[(size_t(y) * image.width + size_t(x)) * 4];
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    // 160 * 9 / 16 = 90 rows of picture from row 15.
    EXPECT_EQ(pixel(b, 80, 0), 0);
    EXPECT_EQ(pixel(b, 80, 14), 0);
    EXPECT_GT(pixel(b, 80, 15), 0);
    EXPECT_GT(pixel(b, 80, 104), 0);
    EXPECT_EQ(pixel(b, 80, 105), 0);
    EXPECT_GT(pixel(c, 80, 0), 0) << "no bars when cropped";
    EXPECT_GT(pixel(c, 80, 119), 0);

    const std::string jpeg = dir_->file("frame.jpg");
    ASSERT_EQ(renderAt("1.5", jpeg, "160x90").status, 0);
    const std::string bytes = tyx::test::readFile(jpeg);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[1]), 0xD8) << "a JPEG file";
}

// PNG frames of any size from one pixel up, of any shape: the file has the
// size asked for, and the black bars (whole black rows or columns) are equal
// at both ends, or there are none when the frame fills the output or is
// cropped to it. The demo's picture has no black row or column of its own
// at 1.5 s.
TEST_F(RenderTool, FramesOfAnySizeHaveEqualBars) {
    const struct {
        const char* size;
        const char* options;
        int width, height;
        int barRows, barColumns; // at each end
    } cases[] = {
        {"1x1", "", 1, 1, 0, 0},
        {"2x3", "", 2, 3, 1, 0},
        {"16x9", "", 16, 9, 0, 0},
        {"90x160", "", 90, 160, 55, 0},    // portrait: 50.6 rows, 50 for equal bars
        {"1281x721", "", 1281, 721, 0, 0}, // within a pixel of 16:9: no seam
        {"1366x768", "", 1366, 768, 0, 0},
        {"400x100", "", 400, 100, 0, 111}, // 32:9: 177.8 columns, 178
        {"90x160", " --crop", 90, 160, 0, 0},
        {"333x333", " --crop", 333, 333, 0, 0},
        {"333x333", " --fixed", 333, 333, 73, 0}, // 187.3 rows, 187
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.size) + c.options;
        const std::string out = dir_->file(std::string("any_") + c.size + (*c.options ? "_o" : "") + ".png");
        const Outcome r = renderAt("1.5", out, c.size, c.options);
        ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
        const auto image = decode(out);
        ASSERT_EQ(image.width, unsigned(c.width)) << what;
        ASSERT_EQ(image.height, unsigned(c.height)) << what;
        auto black = [&](int x, int y) {
            const uint8_t* p = &image.pixels[(size_t(y) * image.width + size_t(x)) * 4];
            return p[0] == 0 && p[1] == 0 && p[2] == 0;
        };
        auto blackRow = [&](int y) {
            for (int x = 0; x < c.width; ++x)
                if (!black(x, y)) return false;
            return true;
        };
        auto blackColumn = [&](int x) {
            for (int y = 0; y < c.height; ++y)
                if (!black(x, y)) return false;
            return true;
        };
        int top = 0, bottom = 0, left = 0, right = 0;
        while (top < c.height && blackRow(top))
            ++top;
        while (bottom < c.height && blackRow(c.height - 1 - bottom))
            ++bottom;
        while (left < c.width && blackColumn(left))
            ++left;
        while (right < c.width && blackColumn(c.width - 1 - right))
            ++right;
        EXPECT_EQ(top, c.barRows) << what;
        EXPECT_EQ(bottom, c.barRows) << what;
        EXPECT_EQ(left, c.barColumns) << what;
        EXPECT_EQ(right, c.barColumns) << what;
    }
}

TEST_F(RenderTool, CompoPresetMeetsAPartysVideoRules) {
    const std::string demo = dir_->file("demo1.tyx");
    ASSERT_EQ(run(quote(gen) + " demo " + quote(demo) + " --seconds 1").status, 0);
    const std::string video = dir_->file("compo.mp4");
    // Not a terminal: the progress comes as whole lines.
    const Outcome r = run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) + " --preset compo -o " +
                          quote(video) + " 2>&1 | cat");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find('\r'), std::string::npos) << "no carriage returns in a log";
    EXPECT_NE(r.output.find("100% 60/60"), std::string::npos) << r.output;
    const Outcome probe = run("ffprobe -v error -show_entries "
                              "format=duration:stream=codec_type,codec_name,profile,width,height,r_frame_rate,"
                              "color_space,color_primaries,color_transfer,bit_rate -of default=noprint_wrappers=1 " +
                              quote(video));
    ASSERT_EQ(probe.status, 0) << probe.output;
    for (const char* field : {"codec_name=h264", "profile=High", "width=1920", "height=1080", "r_frame_rate=60/1",
                              "color_space=bt709", "color_primaries=bt709", "color_transfer=bt709", "codec_name=aac"})
        EXPECT_NE(probe.output.find(field), std::string::npos) << field << "\n" << probe.output;
    const size_t at = probe.output.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.output;
    EXPECT_NEAR(std::atof(probe.output.c_str() + at + 9), 1.0, 1.0 / 60 + 0.03) << probe.output;
}

// A demo of `seconds` of silent song whose scene is six squares shaken by
// their own controllers, the last three by clones of the first three, shown
// from the start and again from the middle.
void buildShakeDemo(tyx::demo::DemoPlayer& player, double seconds) {
    namespace make = tyx::demo::make;
    tyx::demo::DemoBuilder builder(player);
    auto root = make::group("root");
    std::vector<tyx::core::Ref<tyx::svg::Controller>> shakes;
    for (int i = 0; i < 6; ++i) {
        auto square = make::model("square" + std::to_string(i), make::rectangle(120.0f + 180 * i, 300, 100, 100),
                                  make::solid({0.2f * float(i % 3), 0.3f, 1.0f - 0.15f * float(i), 1}));
        square->transform().flags |=
            tyx::svg::NodeTransform::HasTranslationOffset | tyx::svg::NodeTransform::HasRotationOffset;
        tyx::core::Ref<tyx::svg::Controller> shake;
        if (i < 3) {
            tyx::core::Ref<tyx::svg::ShakeStaggerController> own(new tyx::svg::ShakeStaggerController);
            own->amplitude = {60, 60};
            own->amplitudeRotation = 0.5f;
            shake = own;
        } else {
            shake = shakes[size_t(i - 3)]->clone();
        }
        shakes.push_back(shake);
        square->addController(shake);
        root->appendChild(square);
    }
    builder.addScene("shake", root);
    // Two entries of the scene, so that a render reaches the second by
    // loading the demo again.
    const float rows = float(seconds * 16); // 120 bpm, 8 rows a beat
    builder.addLaneEntry(0, "shake", 0, rows / 2);
    builder.addLaneEntry(0, "shake", rows / 2, rows);
    std::vector<float> silence(size_t(seconds * tyx::demo::Music::outputFrequency) * 2, 0.0f);
    std::vector<uint8_t> song;
    std::string error;
    ASSERT_TRUE(tyx::audio::encodeAudio(silence, 2, tyx::demo::Music::outputFrequency, tyx::audio::FileFormat::Wav,
                                        song, error))
        << error;
    builder.setSong(std::move(song));
}

// FNV-1a over a frame's pixels.
uint64_t checksum(const std::vector<uint8_t>& pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : pixels)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Two whole renders of a shaking demo give the same frames, and the shake
// shows: the frames are not all alike. A frame of the second entry rendered
// alone equals the same frame of a whole render, which reached it by
// loading the demo again.
TEST_F(RenderTool, TwoRendersOfAShakingDemoGiveTheSameFrames) {
    const std::string demo = dir_->file("shake.tyx");
    {
        tyx::demo::DemoConfig config;
        tyx::demo::DemoPlayer player{&config};
        buildShakeDemo(player, 2.0);
        ASSERT_TRUE(player.save(demo));
        player.reset();
    }
    auto renderAll = [&](const std::string& folder) {
        std::filesystem::create_directories(dir_->file(folder));
        const Outcome r = run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) +
                              " --size 128x72 --fps 15 -o " + quote(dir_->file(folder + "/f_%03d.png")));
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<uint64_t> sums;
        for (int k = 0; k < 30; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/f_%03d.png", k);
            const std::string path = dir_->file(folder + name);
            if (!std::filesystem::exists(path)) break;
            sums.push_back(checksum(decode(path).pixels));
        }
        return sums;
    };
    const std::vector<uint64_t> first = renderAll("shake_a");
    ASSERT_EQ(first.size(), 30u); // 2 s at 15 frames a second
    EXPECT_EQ(renderAll("shake_b"), first);
    size_t changes = 0;
    for (size_t k = 1; k < first.size(); ++k)
        changes += first[k] != first[k - 1];
    EXPECT_GE(changes, 25u) << "the shake hardly shows";
    const std::string single = dir_->file("shake_single.png");
    const Outcome alone = run(quote(render) + " " + quote(demo) + " --data " + quote(dataRoot) +
                              " --size 128x72 --fps 15 --at 1.6 -o " + quote(single));
    ASSERT_EQ(alone.status, 0) << alone.output;
    EXPECT_EQ(checksum(decode(single).pixels), first[24]);
}

} // namespace
