// Native resolution on pixels: the frame drawn at 3840 x 2160 and reduced to
// 1280 x 720 matches the frame drawn at 1280 x 720 (scene, blur, custom
// effect), and circle edges at 3840 x 2160 have no steps wider than a pixel.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Log.h"
#include "demo/BlurEffect.h"
#include "demo/CustomShaderEffect.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoPlayer.h"
#include "demo/RenderTargets.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/RenderBuffer.h"
#include "rend/Texture2D.h"
#include "rend/Texture2DMultisample.h"
#include "support/TempDir.h"
#include "support/gl/GLTest.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/System.h"
#include "vg/ColorRamp.h"
#include "vg/Context.h"
#include "vg/Image.h"

namespace tyx::demo {
namespace {

// Moves the red channel six surface pixels, as a chromatic shift does.
const char* const shiftShader = "#version 460 core\n"
                                "uniform sampler2D tex1;\n"
                                "uniform vec2 TexelSize;\n"
                                "in vec2 uv;\n"
                                "layout (location = 0) out vec4 frag_color;\n"
                                "void main() {\n"
                                "    vec4 c = texture(tex1, uv);\n"
                                "    float r = texture(tex1, uv + vec2(TexelSize.x * 6.0, 0.0)).r;\n"
                                "    frag_color = vec4(r, c.g, c.b, 1.0);\n"
                                "}\n";

// RGBA rows bottom-up, as GL reads them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    uint8_t value(int x, int y, int c) const { return pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)]; }
};

// The mean of each factor x factor block, rounded (a box filter).
Picture reduce(const Picture& big, int factor) {
    Picture small{big.width / factor, big.height / factor, {}};
    small.pixels.resize(size_t(small.width) * size_t(small.height) * 4);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += big.value(x * factor + i, y * factor + j, c);
                small.pixels[(size_t(y) * size_t(small.width) + size_t(x)) * 4 + size_t(c)] =
                    uint8_t(std::lround(double(sum) / (factor * factor)));
            }
    return small;
}

struct Difference {
    double mean = 0;     // mean absolute difference of the colour channels, out of 255
    double farShare = 0; // share of colour channel values more than `far` apart
    int worst = 0;
};

Difference compare(const Picture& a, const Picture& b, int far) {
    Difference d;
    size_t count = 0, farCount = 0;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
            sum += diff;
            farCount += diff > far;
            d.worst = std::max(d.worst, diff);
            ++count;
        }
    d.mean = sum / double(count);
    d.farShare = double(farCount) / double(count);
    return d;
}

class NativeResolutionGL : public test::GLTest {
protected:
    void SetUp() override {
        test::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        core::Log::instance().open(dir.file("demo.log"));
        device = new rend::Device;
        ASSERT_TRUE(device->initiate());
        player.dataRoot = TYX_DATA_ROOT;
    }
    void TearDown() override {
        if (device) {
            player.terminate();
            outputFramebuffer.reset();
            output.reset();
            device->resetDevice();
            device->terminate();
            device.reset();
        }
        core::Log::instance().close();
        test::GLTest::TearDown();
    }
    std::string logText() const { return test::readFile(dir.file("demo.log")); }

    void initiate(int frameWidth, int frameHeight) {
        ASSERT_TRUE(player.setFrameSize(frameWidth, frameHeight));
        ASSERT_TRUE(player.initiate(device.get(), audio::OutputMode::Offline)) << logText();
    }
    // The composition pass draws into an output of its own size.
    void setOutput(int width, int height) {
        device->resetDevice();
        device->setBackbufferSize(width, height);
        output = rend::Texture2D::create(width, height, rend::pixel_format::RGBA8);
        outputFramebuffer = new rend::Framebuffer("test_output");
        outputFramebuffer->setAttachment(rend::AttachmentPoint::Color0, output.get());
        ASSERT_TRUE(outputFramebuffer->initiate());
        player.setOutput(outputFramebuffer.get());
    }
    // Frame and output at one size.
    void resize(int width, int height) {
        ASSERT_TRUE(player.setFrameSize(width, height)) << logText();
        setOutput(width, height);
    }
    Picture frame(double time) {
        player.music().time = time;
        device->resetDevice();
        player.render();
        player.postProcess();
        Picture p{int(output->width()), int(output->height()), {}};
        p.pixels.resize(size_t(p.width) * size_t(p.height) * 4);
        glGetTextureImage(output->glName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(p.pixels.size()), p.pixels.data());
        return p;
    }
    void reload() {
        const std::string path = dir.file("built.tyx");
        ASSERT_TRUE(player.save(path));
        player.clearEffects(); // a load adds the file's effects to the list
        ASSERT_TRUE(player.load(path)) << logText();
    }

    test::TempDir dir;
    DemoPlayer player;
    core::Ref<rend::Device> device;
    core::Ref<rend::Texture2D> output;
    core::Ref<rend::Framebuffer> outputFramebuffer;
};

TEST_F(NativeResolutionGL, TargetsTakeTheFrameSizeAndImagesKeepTheSurfaceSize) {
    initiate(1920, 1080);
    rend::TextureManager& textures = *rend::TextureManager::instance();
    auto* multi = dynamic_cast<rend::Texture2DMultisample*>(textures.find("vg_color_multi"));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->width(), 1920);
    EXPECT_EQ(multi->height(), 1080);
    EXPECT_EQ(multi->samples(), 4);
    auto* depth = dynamic_cast<rend::MultiSampleRenderBuffer*>(textures.find("vg_depth_stencil"));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->width(), 1920);
    EXPECT_EQ(depth->height(), 1080);
    EXPECT_EQ(depth->samples(), 4);
    for (const char* name : {"vg_color", "fx_dest", "fx_temp"}) {
        auto* texture = dynamic_cast<rend::Texture2D*>(textures.find(name));
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->width(), 1920) << name;
        EXPECT_EQ(texture->state().minFilter, rend::TextureFilter::Linear) << "effects step between texels";
        const vg::Image* image = player.system().findImage(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->width(), 1280) << "a scene places the image in surface units";
        EXPECT_EQ(image->height(), 720);
    }
    EXPECT_EQ(player.context()->targetWidth(), 1920);
    EXPECT_FLOAT_EQ(player.context()->targetScale(), 1.5f);
    const BlurEffect& blur = *player.blurEffect();
    EXPECT_TRUE(blur.native);
    EXPECT_FLOAT_EQ(blur.texelWidth, 1.0f / 1280) << "taps one surface pixel apart";
    EXPECT_EQ(blur.spreadX, 2);
    // The reduced glow keeps its half-surface size; each of its texels reads
    // a box of 3 x 3 scene texels as 2 x 2 linear fetches.
    for (const char* name : targets::glowTargets) {
        auto* texture = dynamic_cast<rend::Texture2D*>(textures.find(name));
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->width(), 640) << name;
        EXPECT_EQ(texture->height(), 360) << name;
    }
    EXPECT_TRUE(blur.runsReduced());
    EXPECT_EQ(blur.reduceSpreadX, 2);
    EXPECT_EQ(blur.reduceSpreadY, 2);

    // Back to the default size in place: the fixed targets as before.
    ASSERT_TRUE(player.setFrameSize(1280, 720));
    auto* color = dynamic_cast<rend::Texture2D*>(textures.find("vg_color"));
    EXPECT_EQ(color->width(), 1280);
    EXPECT_EQ(color->state().minFilter, rend::TextureFilter::Nearest);
    EXPECT_EQ(rend::FramebufferManager::instance()->find("vg_backbuffer")->width(), 1280);
    EXPECT_FALSE(player.blurEffect()->native);
    EXPECT_FLOAT_EQ(player.blurEffect()->texelWidth, 1.0f / 1280);
    EXPECT_EQ(player.blurEffect()->reduceSpreadX, 1) << "one linear fetch per 2 x 2 box";
    EXPECT_FLOAT_EQ(player.context()->targetScale(), 1.0f);
}

TEST_F(NativeResolutionGL, ASizeBeyondTheDriverFailsWithALine) {
    ASSERT_TRUE(player.setFrameSize(1 << 20, 720));
    EXPECT_FALSE(player.initiate(device.get(), audio::OutputMode::Offline));
    EXPECT_NE(targets::lastFailure().find("beyond this driver"), std::string::npos) << targets::lastFailure();
}

// The driver's own out-of-memory, for real: llvmpipe refuses any resource
// above 1 GiB before allocating it, and a 16384 x 9216 multisample colour
// target at 4 samples is 2.25 GiB. The refusal fails the size with a line
// naming the target and the driver's error, and 1280 x 720 is made again.
TEST_F(NativeResolutionGL, TheDriversOutOfMemoryFailsTheSizeWithALine) {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || !std::string(renderer).starts_with("llvmpipe"))
        GTEST_SKIP() << "only llvmpipe refuses huge storage without taking it";
    if (targets::largestSide() < 16384) GTEST_SKIP() << "the driver's largest target is smaller";
    initiate(1280, 720);
    ASSERT_EQ(player.msaaSamples, 4);
    EXPECT_FALSE(player.setFrameSize(16384, 9216));
    EXPECT_EQ(targets::lastFailure(),
              "DEMO: the driver has no memory for render target \"vg_color_multi\" at 16384x9216 (GL_OUT_OF_MEMORY)");
    EXPECT_NE(logText().find("GL_OUT_OF_MEMORY"), std::string::npos) << logText();
    ASSERT_TRUE(player.setFrameSize(1280, 720)) << logText();
    auto* multi = dynamic_cast<rend::Texture2DMultisample*>(rend::TextureManager::instance()->find("vg_color_multi"));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->width(), 1280);
    EXPECT_EQ(multi->allocationError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(rend::FramebufferManager::instance()->find("vg_backbuffer")->width(), 1280);
    setOutput(1280, 720);
    const Picture p = frame(0);
    EXPECT_EQ(p.width, 1280);
}

// The picture at 3840 x 2160, box-filtered to 1280 x 720, against the
// picture at 1280 x 720. Tolerance: the mean colour difference stays below
// 0.5 (out of 255) and at most 0.25 % of the colour values differ by more
// than 24 (a correct frame gives about 0.07 and 0.07 %). Only antialiased edges may differ (4 samples per pixel at 1280
// x 720 against 36 per reduced pixel at 3840 x 2160): a scene drawn at the wrong place or scale, a blur of the wrong
// radius or a custom effect stepping by target texels moves whole edges and fails both.
TEST_F(NativeResolutionGL, FrameAt4kReducedMatchesTheFrameAt720p) {
    initiate(1280, 720);
    setOutput(1280, 720);
    core::Ref<svg::Group> root = make::group("shapes");
    root->appendChild(
        make::model("sky", make::rectangle(0, 0, 1280, 720),
                    make::linearGradient({0, 0}, {0, 720}, {{{0.1f, 0.2f, 0.5f, 1}, 0}, {{0.9f, 0.6f, 0.3f, 1}, 1}})));
    root->appendChild(make::model(
        "sun", make::circle({420, 330}, 210),
        make::radialGradient({420, 330}, {380, 290}, 210, {{{1, 1, 0.8f, 1}, 0}, {{0.9f, 0.2f, 0.1f, 1}, 1}}),
        make::solid({0, 0, 0, 1}), 3));
    root->appendChild(make::model("star",
                                  make::polygon({{900, 120},
                                                 {960, 300},
                                                 {1150, 300},
                                                 {1000, 410},
                                                 {1060, 600},
                                                 {900, 480},
                                                 {740, 600},
                                                 {800, 410},
                                                 {650, 300},
                                                 {840, 300}}),
                                  make::solid({0.2f, 0.8f, 0.4f, 1}), make::solid({1, 1, 1, 1}), 1.5f));
    root->appendChild(make::model("dot", make::circle({160, 620}, 5), make::solid({1, 1, 1, 1})));
    DemoBuilder builder(player);
    builder.addScene("shapes", root);
    builder.addLaneEntry(0, "shapes", 0, 100);
    core::Ref<CustomShaderEffect> shift(new CustomShaderEffect);
    shift->name = "shift";
    shift->vertexSource = Effect::vertexShader;
    shift->fragmentSource = shiftShader;
    shift->targetName = "fx_dest";
    builder.addEffect(shift);
    reload();
    ASSERT_EQ(player.effects.size(), 1u);

    const struct {
        const char* what;
        double select; // effectSelect: 0 none, 1 blur, 2 the shift
        double sourceAmount;
    } cases[] = {
        {"scene alone", 0, 1},
        {"blur of two passes over the scene", 1, 0},
        {"custom effect stepping by TexelSize", 2, 0},
    };
    builder.setChannel(DemoPlayer::BlurPasses, make::constant(2));
    builder.setChannel(DemoPlayer::BlurThreshold, make::constant(0));
    builder.setChannel(DemoPlayer::BlurGain, make::constant(1));
    for (const auto& c : cases) {
        builder.setChannel(DemoPlayer::EffectSelect, make::constant(c.select));
        builder.setChannel(DemoPlayer::SourceAmount, make::constant(c.sourceAmount));
        builder.setChannel(DemoPlayer::FxAmount, make::constant(1 - c.sourceAmount));
        resize(1280, 720);
        const Picture small = frame(10);
        resize(3840, 2160);
        const Picture big = frame(10);
        ASSERT_EQ(big.width, 3840);
        const Difference d = compare(reduce(big, 3), small, 24);
        EXPECT_LT(d.mean, 0.5) << c.what;
        EXPECT_LE(d.farShare, 0.0025) << c.what;
        std::printf("%s: mean %.3f, over 24: %.4f %%, worst %d\n", c.what, d.mean, 100 * d.farShare, d.worst);
    }
}

// Where a row of the picture crosses the left edge of a black disc on
// white: the white coverage summed over the pixels around the edge (each
// pixel's share of white, from its value) gives the edge's position.
struct EdgeProfile {
    double worstError = 0; // largest distance from the true edge, pixels
    int widestRamp = 0;    // most pixels of one row between white and black
};

EdgeProfile measureLeftEdge(const Picture& p, double cx, double cy, double r) {
    EdgeProfile profile;
    // Rows where the edge is within about 27 degrees of vertical: a clean
    // edge there passes from white to black within two pixels of a row.
    for (int y = int(cy - 0.45 * r); y <= int(cy + 0.45 * r); ++y) {
        const double rowCentre = y + 0.5;
        const double edge = cx - std::sqrt(r * r - (rowCentre - cy) * (rowCentre - cy));
        const int from = int(edge) - 8, to = int(edge) + 8;
        double white = 0;
        int ramp = 0;
        for (int x = from; x <= to; ++x) {
            const double v = p.value(x, y, 1) / 255.0;
            white += v;
            ramp += v > 0.04 && v < 0.96;
        }
        profile.worstError = std::max(profile.worstError, std::fabs(from + white - edge));
        profile.widestRamp = std::max(profile.widestRamp, ramp);
    }
    return profile;
}

TEST_F(NativeResolutionGL, CircleEdgesAt4kShowNoStepsWiderThanAPixel) {
    initiate(3840, 2160);
    setOutput(3840, 2160);
    core::Ref<svg::Group> root = make::group("disc");
    root->appendChild(make::model("paper", make::rectangle(0, 0, 1280, 720), make::solid({1, 1, 1, 1})));
    root->appendChild(make::model("disc", make::circle({640, 360}, 300), make::solid({0, 0, 0, 1})));
    DemoBuilder builder(player);
    builder.addScene("disc", root);
    builder.addLaneEntry(0, "disc", 0, 100);
    reload();
    // The disc at 3840 x 2160: centre (1920, 1080), radius 900 pixels (GL rows
    // run bottom-up; the disc is symmetric).
    const EdgeProfile native = measureLeftEdge(frame(10), 1920, 1080, 900);
    EXPECT_LT(native.worstError, 0.5) << "the edge follows the circle to within half a pixel";
    EXPECT_LE(native.widestRamp, 2) << "a steep edge turns from white to black within two pixels";

    // The same frame drawn at 1280 x 720 and scaled up shows the steps this
    // measure is there to catch.
    ASSERT_TRUE(player.setFrameSize(1280, 720));
    const EdgeProfile scaled = measureLeftEdge(frame(10), 1920, 1080, 900);
    EXPECT_GE(scaled.widestRamp, 3) << "three-pixel steps of the scaled frame";
    std::printf("native: error %.3f ramp %d; scaled: error %.3f ramp %d\n", native.worstError, native.widestRamp,
                scaled.worstError, scaled.widestRamp);
}

} // namespace
} // namespace tyx::demo
