// The player's GPU side on pixels: render targets, the frame (lanes,
// background), the composition pass, the blur and the effect choice.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Log.h"
#include "demo/BlitEffect.h"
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
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::demo {
namespace {

using Pixel = std::array<uint8_t, 4>;
using make::key;

// A custom effect that writes its Param1 everywhere.
const char* const solidShader = "#version 460 core\n"
                                "uniform vec4 Param1;\n"
                                "in vec2 uv;\n"
                                "layout (location = 0) out vec4 frag_color;\n"
                                "void main() { frag_color = Param1; }\n";

class PlayerGL : public test::GLTest {
protected:
    void SetUp() override {
        test::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        core::Log::instance().open(dir.file("demo.log"));
        device = new rend::Device;
        ASSERT_TRUE(device->initiate());
        device->setBackbufferSize(targets::width, targets::height);
        player.dataRoot = TYX_DATA_ROOT;
        ASSERT_TRUE(player.initiate(device.get(), audio::OutputMode::Offline)) << logText();
        output = rend::Texture2D::create(targets::width, targets::height, rend::pixel_format::RGBA8);
        outputFramebuffer = new rend::Framebuffer("test_output");
        outputFramebuffer->setAttachment(rend::AttachmentPoint::Color0, output.get());
        ASSERT_TRUE(outputFramebuffer->initiate());
        player.setOutput(outputFramebuffer.get());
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

    // A scene of one rectangle of a solid colour.
    void addRectangleScene(const std::string& name, math::Vec4 color, float x, float y, float w, float h) {
        core::Ref<svg::Group> root = make::group(name);
        root->appendChild(make::model(name + "_shape", make::rectangle(x, y, w, h), make::solid(color)));
        DemoBuilder(player).addScene(name, root);
    }
    // Writes the demo built so far and loads it back, as a player meets it.
    void reload() {
        const std::string path = dir.file("built.tyx");
        ASSERT_TRUE(player.save(path));
        ASSERT_TRUE(player.load(path)) << logText();
    }
    void frame(double time) {
        player.music().time = time;
        device->resetDevice();
        player.render();
        player.postProcess();
    }
    static std::vector<uint8_t> texturePixels(const rend::Texture2D& texture) {
        std::vector<uint8_t> pixels(size_t(texture.width() * texture.height() * 4));
        glGetTextureImage(texture.glName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()), pixels.data());
        return pixels;
    }
    static Pixel at(const std::vector<uint8_t>& pixels, int x, int y) {
        // Rows bottom-up; (x, y) in surface units, y down.
        const size_t i = (size_t(targets::height - 1 - y) * targets::width + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
    Pixel outputAt(int x, int y) { return at(texturePixels(*output), x, y); }
    rend::Texture2D& texture(const char* name) {
        return *dynamic_cast<rend::Texture2D*>(rend::TextureManager::instance()->find(name));
    }
    // Fills a framebuffer of the player with one colour.
    static void fill(const char* framebuffer, std::array<float, 4> color) {
        rend::Framebuffer* f = rend::FramebufferManager::instance()->find(framebuffer);
        ASSERT_NE(f, nullptr);
        glClearNamedFramebufferfv(f->glName(), GL_COLOR, 0, color.data());
    }
    core::Ref<CustomShaderEffect> solidEffect(math::Vec4 color) {
        core::Ref<CustomShaderEffect> effect(new CustomShaderEffect);
        effect->name = "solid";
        effect->vertexSource = Effect::vertexShader;
        effect->fragmentSource = solidShader;
        effect->parameters = {color};
        effect->targetName = "fx_dest";
        EXPECT_TRUE(effect->setUp(*device, &player.system()));
        return effect;
    }

    test::TempDir dir;
    DemoPlayer player;
    core::Ref<rend::Device> device;
    core::Ref<rend::Texture2D> output;
    core::Ref<rend::Framebuffer> outputFramebuffer;
};

testing::AssertionResult near(Pixel got, Pixel want, int tolerance) {
    for (size_t c = 0; c < 4; ++c)
        if (std::abs(int(got[c]) - int(want[c])) > tolerance)
            return testing::AssertionFailure() << "got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2])
                                               << ", " << int(got[3]) << ") want (" << int(want[0]) << ", "
                                               << int(want[1]) << ", " << int(want[2]) << ", " << int(want[3]) << ")";
    return testing::AssertionSuccess();
}

TEST_F(PlayerGL, InitiateMakesTheTargetsImagesAndEffects) {
    EXPECT_NE(logText().find("DEMO: initiate\nFramebuffer with 4x MSAA\n"), std::string::npos) << logText();
    rend::TextureManager& textures = *rend::TextureManager::instance();
    // The colour target is a texture whose samples the composition can read.
    auto* color = dynamic_cast<rend::Texture2DMultisample*>(textures.find("vg_color_multi"));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->samples(), 4);
    EXPECT_EQ(color->width(), 1280);
    EXPECT_EQ(color->height(), 720);
    auto* depth = dynamic_cast<rend::MultiSampleRenderBuffer*>(textures.find("vg_depth_stencil"));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->samples(), 4);
    EXPECT_EQ(depth->width(), 1280);
    EXPECT_EQ(depth->height(), 720);
    for (const char* name : {"vg_color", "fx_dest", "fx_temp"}) {
        rend::Texture2D& t = texture(name);
        EXPECT_EQ(t.width(), 1280);
        EXPECT_EQ(t.height(), 720);
        EXPECT_EQ(t.state().minFilter, rend::TextureFilter::Nearest);
        EXPECT_EQ(t.state().wrapS, rend::TextureWrap::ClampToEdge);
        // Registered as drawable images over the texture.
        const vg::Image* image = player.system().findImage(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->texture(), &t);
        EXPECT_EQ(image->width(), 1280);
        EXPECT_EQ(image->height(), 720);
    }
    for (const char* name : {"color_grad", "color_lut", "noise", "perlin", "bluenoise"})
        EXPECT_NE(textures.find(name), nullptr) << name;
    rend::FramebufferManager& framebuffers = *rend::FramebufferManager::instance();
    for (const char* name : {"vg_backbuffer", "vg_resolvebuffer", "fx_temp", "fx_dest"})
        EXPECT_NE(framebuffers.find(name), nullptr) << name;
    EXPECT_TRUE(framebuffers.find("vg_backbuffer")->multisampled());
    EXPECT_EQ(framebuffers.find("fx_blitbuffer"), nullptr);
    ASSERT_NE(player.blurEffect(), nullptr);
    EXPECT_EQ(player.blurEffect()->maxPasses, 16);
    EXPECT_FLOAT_EQ(player.blurEffect()->threshold, 0.5f);
    EXPECT_FLOAT_EQ(player.blurEffect()->gain, 2.0f);
    ASSERT_NE(player.blitEffect(), nullptr);
    EXPECT_NE(Effect::sharedQuad(), nullptr);
}

TEST_F(PlayerGL, ImagesAreRegisteredAgainAfterALoad) {
    addRectangleScene("plain", {1, 0, 0, 1}, 0, 0, 10, 10);
    const std::string path = dir.file("plain.tyx");
    ASSERT_TRUE(player.save(path));
    ASSERT_TRUE(player.load(path)) << logText();
    for (const char* name : {"vg_color", "fx_dest", "fx_temp"})
        EXPECT_NE(player.system().findImage(name), nullptr) << name;
}

TEST_F(PlayerGL, TerminateReleasesTheGpuSideAndLogs) {
    player.terminate();
    EXPECT_NE(logText().find("DEMO: terminate\n"), std::string::npos);
    EXPECT_EQ(player.blurEffect(), nullptr);
    EXPECT_EQ(player.blitEffect(), nullptr);
    EXPECT_EQ(player.context(), nullptr);
    EXPECT_EQ(Effect::sharedQuad(), nullptr) << "the last effect releases the shared quad";
    // A second initiate on the same device finds its targets again.
    EXPECT_TRUE(player.initiate(device.get(), audio::OutputMode::Offline)) << logText();
}

TEST_F(PlayerGL, MissingDataTexturesFailInitiate) {
    player.terminate();
    core::Ref<rend::Device> fresh(new rend::Device);
    ASSERT_TRUE(fresh->initiate());
    test::TempDir empty;
    player.dataRoot = empty.path().string();
    EXPECT_FALSE(player.initiate(fresh.get(), audio::OutputMode::Offline));
    const std::string log = logText();
    const size_t first = log.rfind("DEMO: initiate\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.rfind("DEMO: initiate\n", first - 1), std::string::npos) << "written twice on failure:\n" << log;
    EXPECT_NE(log.find("bluenoise256.png") == std::string::npos && log.find("color_grad.png") == std::string::npos,
              true)
        << log;
    player.terminate();
    fresh->resetDevice();
    fresh->terminate();
}

// Data textures read again (the development mode's reload): the same
// texture objects take the new pixels and size, the composition sees
// whether the gradient is still the plain ramp, and a file that no longer
// decodes keeps its old texture and names itself.
TEST_F(PlayerGL, DataTexturesReadAgainInPlace) {
    test::TempDir data;
    std::filesystem::copy(std::string(TYX_DATA_ROOT) + "/data", data.path() / "data");
    player.dataRoot = data.path().string();
    rend::Texture2D& gradient = texture("color_grad");
    rend::Texture2D& lut = texture("color_lut");
    const int64_t lutWidth = lut.width(), lutHeight = lut.height();
    ASSERT_EQ(player.blitEffect()->features() & BlitEffect::Gradient, 0u) << "the data gradient is the plain ramp";

    // A gradient that is no ramp, and of another size.
    std::filesystem::copy_file(data.path() / "data/perlin.png", data.path() / "data/color_grad.png",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(player.reloadDataTextures()) << logText();
    EXPECT_EQ(&texture("color_grad"), &gradient);
    EXPECT_EQ(texture("perlin").width(), gradient.width());
    EXPECT_EQ(texture("perlin").height(), gradient.height());
    EXPECT_EQ(texturePixels(texture("perlin")), texturePixels(gradient));
    EXPECT_NE(player.blitEffect()->features() & BlitEffect::Gradient, 0u) << "the gradient is read again";

    test::writeFile((data.path() / "data/color_lut.png").string(), "not a picture");
    EXPECT_FALSE(player.reloadDataTextures());
    EXPECT_NE(targets::lastFailure().find("color_lut.png"), std::string::npos) << targets::lastFailure();
    EXPECT_EQ(lut.width(), lutWidth);
    EXPECT_EQ(lut.height(), lutHeight);
}

// With every channel at its default no effect runs and the composition
// hands the resolved scene to the output unchanged.
TEST_F(PlayerGL, DefaultChannelsLeaveTheResolvedSceneUnchanged) {
    core::Ref<svg::Group> root = make::group("ramps");
    // Every level of every channel appears somewhere in the two ramps.
    root->appendChild(make::model("grey", make::rectangle(0, 0, 1280, 200),
                                  make::linearGradient({0, 0}, {1280, 0}, {{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 1}})));
    root->appendChild(
        make::model("colour", make::rectangle(0, 200, 1280, 200),
                    make::linearGradient({0, 0}, {1280, 0},
                                         {{{1, 0, 0.5f, 1}, 0}, {{0, 1, 0.2f, 1}, 0.5f}, {{0.3f, 0.1f, 1, 1}, 1}})));
    DemoBuilder builder(player);
    builder.addScene("ramps", root);
    builder.addLaneEntry(0, "ramps", 0, 100);
    reload();
    frame(10);
    EXPECT_EQ(player.selectedEffect(), DemoPlayer::EffectSelection::None);
    const std::vector<uint8_t> scene = texturePixels(texture("vg_color"));
    const std::vector<uint8_t> shown = texturePixels(*output);
    int worst = 0;
    for (size_t i = 0; i < scene.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(scene[i + c]) - int(shown[i + c])));
    EXPECT_LE(worst, 1) << "largest channel difference out of 255";
    EXPECT_TRUE(near(at(shown, 640, 600), {127, 127, 127, 255}, 1)) << "mid-grey background";
    EXPECT_TRUE(near(at(shown, 0, 100), {0, 0, 0, 255}, 2)) << "the ramps are drawn";
    EXPECT_TRUE(near(at(shown, 1279, 100), {255, 255, 255, 255}, 2)) << "the ramps are drawn";
}

TEST_F(PlayerGL, BackgroundFollowsItsChannelsPremultiplied) {
    DemoBuilder builder(player);
    builder.setChannel(DemoPlayer::BackgroundRed, make::constant(255));
    builder.setChannel(DemoPlayer::BackgroundGreen, make::constant(51));
    builder.setChannel(DemoPlayer::BackgroundBlue, make::constant(0));
    builder.setChannel(DemoPlayer::BackgroundAlpha, make::constant(127.5));
    frame(0);
    EXPECT_TRUE(near(at(texturePixels(texture("vg_color")), 100, 100), {128, 26, 0, 128}, 1));
}

TEST_F(PlayerGL, EachLaneDrawsItsFirstActiveEntryAndEndIsExclusive) {
    addRectangleScene("red", {1, 0, 0, 1}, 0, 0, 640, 720);
    addRectangleScene("green", {0, 1, 0, 1}, 0, 0, 640, 720);
    addRectangleScene("blue", {0, 0, 1, 1}, 320, 0, 640, 720);
    DemoBuilder builder(player);
    builder.addLaneEntry(0, "red", 0, 10);
    builder.addLaneEntry(0, "green", 5, 20); // overlaps red: loses while red is active
    builder.addLaneEntry(1, "blue", 15, 30); // a later lane draws over lane 0
    reload();
    const struct {
        double time;
        Pixel left, middle;
    } cases[] = {
        {7, {255, 0, 0, 255}, {255, 0, 0, 255}},      // red and green active: red is first
        {10, {0, 255, 0, 255}, {0, 255, 0, 255}},     // red ends at 10
        {15, {0, 255, 0, 255}, {0, 0, 255, 255}},     // blue starts, over green
        {20, {127, 127, 127, 255}, {0, 0, 255, 255}}, // green ends at 20
        {30, {127, 127, 127, 255}, {127, 127, 127, 255}},
    };
    for (const auto& c : cases) {
        frame(c.time);
        EXPECT_TRUE(near(outputAt(100, 360), c.left, 1)) << "time " << c.time;
        EXPECT_TRUE(near(outputAt(500, 360), c.middle, 1)) << "time " << c.time;
    }
}

TEST_F(PlayerGL, EffectSelectionFollowsTheFloorOfItsChannel) {
    player.effects.push_back(solidEffect({1, 0, 0, 1}));
    DemoBuilder builder(player);
    builder.setChannel(DemoPlayer::FxAmount, make::constant(1));
    builder.setChannel(DemoPlayer::SourceAmount, make::constant(0));
    builder.setChannel(DemoPlayer::BlurThreshold, make::constant(0));
    const struct {
        double select;
        int selected;
        Pixel shown;
    } cases[] = {
        {0.9, 0, {0, 0, 255, 255}},     // none: fx_dest keeps what it had
        {1.9, 1, {127, 127, 127, 255}}, // blur of the grey background
        {2.0, 2, {255, 0, 0, 255}},     // custom effect 0
        {3.0, 0, {0, 0, 255, 255}},     // no custom effect 1: nothing runs
        {-1.0, 0, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        builder.setChannel(DemoPlayer::EffectSelect, make::constant(c.select));
        fill("fx_dest", {0, 0, 1, 1});
        frame(0);
        EXPECT_EQ(int(player.selectedEffect()), c.selected) << "select " << c.select;
        EXPECT_TRUE(near(outputAt(640, 360), c.shown, 2)) << "select " << c.select;
    }
}

// Resolving on demand: where only the composition reads the scene it takes
// the samples itself and "vg_color" is left as it was; the picture is the
// one the resolved scene gives, to the byte, with and without distortion,
// gamma and noise. An effect still gets the resolved scene, and so does
// whoever calls resolveScene().
TEST_F(PlayerGL, ResolveOnDemandKeepsThePictureWithoutTheResolvePass) {
    // Edges between pixels, so that samples of a pixel differ.
    addRectangleScene("edges", {1, 0.6f, 0.2f, 1}, 100.3f, 50.7f, 700.45f, 400.2f);
    DemoBuilder builder(player);
    builder.addLaneEntry(0, "edges", 0, 100);
    reload();
    const struct {
        double select, distort, gamma, noise;
        bool resolved; // "vg_color" holds the scene after the frame
    } cases[] = {
        {0, 0, 1, 0, false},
        {0, 0.5, 0.7, 0.1, false},
        {1, 0, 1, 0, true}, // the blur reads "vg_color"
    };
    const Pixel marker = {255, 0, 255, 255};
    for (const auto& c : cases) {
        builder.setChannel(DemoPlayer::EffectSelect, make::constant(c.select));
        builder.setChannel(DemoPlayer::DistortAmount, make::constant(c.distort));
        builder.setChannel(DemoPlayer::Gamma, make::constant(c.gamma));
        builder.setChannel(DemoPlayer::NoiseAmount, make::constant(c.noise));
        player.resolveOnDemand = false;
        player.blitEffect()->randomCounter = 99;
        frame(1);
        const std::vector<uint8_t> eager = texturePixels(*output);
        const std::vector<uint8_t> scene = texturePixels(texture("vg_color"));
        player.resolveOnDemand = true;
        player.blitEffect()->randomCounter = 99;
        fill("vg_resolvebuffer", {1, 0, 1, 1});
        frame(1);
        EXPECT_TRUE(texturePixels(*output) == eager) << "select " << c.select << " distort " << c.distort;
        EXPECT_EQ(at(texturePixels(texture("vg_color")), 10, 10) != marker, c.resolved) << "select " << c.select;
        player.resolveScene();
        EXPECT_TRUE(texturePixels(texture("vg_color")) == scene) << "select " << c.select;
    }
    // Held beside the system's table, as a scene drawing the image holds it,
    // "vg_color" is resolved in every frame.
    core::Ref<vg::Image> held(player.system().findImage("vg_color"));
    ASSERT_TRUE(held);
    builder.setChannel(DemoPlayer::EffectSelect, make::constant(0));
    fill("vg_resolvebuffer", {1, 0, 1, 1});
    frame(1);
    EXPECT_NE(at(texturePixels(texture("vg_color")), 10, 10), marker);
}

TEST_F(PlayerGL, BlurPassesAreClampedToOneToSixteen) {
    DemoBuilder builder(player);
    builder.setChannel(DemoPlayer::EffectSelect, make::constant(1));
    const struct {
        double value;
        int passes;
    } cases[] = {{40, 16}, {16.5, 16}, {3.7, 3}, {1, 1}, {0, 1}, {-5, 1}};
    for (const auto& c : cases) {
        builder.setChannel(DemoPlayer::BlurPasses, make::constant(c.value));
        frame(0);
        EXPECT_EQ(player.blurEffect()->passes, c.passes) << "channel value " << c.value;
    }
}

// The same at full and at reduced resolution (whose result is enlarged into
// "fx_dest" as well).
TEST_F(PlayerGL, BlurThresholdAndGainActOnTheFirstPassOnly) {
    BlurEffect& blur = *player.blurEffect();
    const struct {
        float threshold, gain;
        int passes;
        uint8_t expected;
    } cases[] = {
        {1.0f, 1.0f, 1, 0},   // nothing of 0.8 is above 1
        {0.5f, 2.0f, 1, 153}, // (0.8 - 0.5) * 2
        {0.5f, 2.0f, 4, 153}, // later passes only blur a flat image again
        {0.0f, 1.0f, 2, 204},
    };
    for (bool reduced : {false, true})
        for (const auto& c : cases) {
            fill("vg_resolvebuffer", {0.8f, 0.8f, 0.8f, 1});
            blur.reduced = reduced;
            blur.threshold = c.threshold;
            blur.gain = c.gain;
            blur.passes = c.passes;
            device->resetDevice();
            blur.apply(*device);
            auto& result = *dynamic_cast<rend::Texture2D*>(blur.output());
            EXPECT_EQ(result.name(), "fx_dest");
            const std::vector<uint8_t> pixels = texturePixels(result);
            const Pixel want = {c.expected, c.expected, c.expected, 255};
            const size_t middle =
                (size_t(result.height() / 2) * size_t(result.width()) + size_t(result.width() / 2)) * 4;
            EXPECT_TRUE(near({pixels[middle], pixels[middle + 1], pixels[middle + 2], pixels[middle + 3]}, want, 1))
                << c.threshold << " reduced " << reduced;
            EXPECT_TRUE(near({pixels[0], pixels[1], pixels[2], pixels[3]}, want, 1))
                << "edges clamp, reduced " << reduced;
        }
}

TEST_F(PlayerGL, BlurWithoutPassesKeepsTheTarget) {
    for (bool reduced : {false, true}) {
        const char* name = "fx_dest";
        fill(name, {0.2f, 0.4f, 0.6f, 1});
        fill("vg_resolvebuffer", {1, 1, 1, 1});
        player.blurEffect()->reduced = reduced;
        player.blurEffect()->passes = 0;
        device->resetDevice();
        player.blurEffect()->apply(*device);
        const std::vector<uint8_t> pixels = texturePixels(texture(name));
        EXPECT_TRUE(near({pixels[0], pixels[1], pixels[2], pixels[3]}, {51, 102, 153, 255}, 1)) << name;
    }
}

TEST_F(PlayerGL, BlurSpreadsAPointOverFifteenTaps) {
    // A one-pixel line: the horizontal pass spreads it seven pixels each way.
    fill("vg_resolvebuffer", {0, 0, 0, 1});
    rend::Framebuffer* resolve = rend::FramebufferManager::instance()->find("vg_resolvebuffer");
    glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, resolve->glName());
    glScissor(640, 0, 1, 720);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    BlurEffect& blur = *player.blurEffect();
    blur.reduced = false;
    blur.threshold = 0;
    blur.gain = 1;
    blur.passes = 1;
    device->resetDevice();
    blur.apply(*device);
    const std::vector<uint8_t> dest = texturePixels(texture("fx_dest"));
    const int y = 360; // surface row; the column is the same in every row
    EXPECT_TRUE(near(at(dest, 640, y), {30, 30, 30, 255}, 1)) << "centre weight 0.117696";
    EXPECT_TRUE(near(at(dest, 647, y), {4, 4, 4, 255}, 1)) << "outer weight 0.0159284";
    EXPECT_TRUE(near(at(dest, 633, y), {4, 4, 4, 255}, 1));
    EXPECT_TRUE(near(at(dest, 648, y), {0, 0, 0, 255}, 0)) << "nothing beyond seven pixels";
}

// At full resolution the blur reads its fifteen taps as eight linearly
// filtered pairs. Its
// result is compared with the fifteen-tap blur computed in doubles (each
// pass rounded to 8 bits, as its targets store it) on an image of noise,
// hard edges and one-pixel lines, over two passes with threshold and gain.
// Tolerance: no channel more than 2 levels off, mean difference below 0.25
// of a level (the filter's weight and position precision; llvmpipe gives 1
// and 0.07).
TEST_F(PlayerGL, PairedBlurMatchesTheFifteenTapBlurInDoubles) {
    constexpr int w = targets::width, h = targets::height;
    std::vector<uint8_t> image(size_t(w) * h * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const bool block = (x / 97 + y / 61 + c) % 3 == 0;
                const bool line = x % 211 == 5 || y % 157 == 9;
                const int noise = int(seed >> 26); // 0 .. 63
                const int v = line ? 255 : block ? 190 + noise : noise;
                image[(size_t(y) * w + size_t(x)) * 4 + size_t(c)] = uint8_t(c == 3 ? 255 : v);
            }
    glTextureSubImage2D(texture("vg_color").glName(), 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    BlurEffect& blur = *player.blurEffect();
    blur.reduced = false;
    blur.threshold = 0.2f;
    blur.gain = 1.5f;
    blur.passes = 2;
    device->resetDevice();
    blur.apply(*device);
    const std::vector<uint8_t> got = texturePixels(texture("fx_dest"));

    // The reference: rgb planes in doubles, clamped at the edges.
    std::vector<double> plane(size_t(w) * h * 3), temp(plane.size());
    for (size_t i = 0; i < size_t(w) * h; ++i)
        for (size_t c = 0; c < 3; ++c) plane[i * 3 + c] = image[i * 4 + c] / 255.0;
    auto stored = [](double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0) / 255.0; };
    auto convolve = [&](const std::vector<double>& from, std::vector<double>& to, bool horizontal, double threshold,
                        double gain) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int t = -7; t <= 7; ++t) {
                        const int sx = horizontal ? std::clamp(x + t, 0, w - 1) : x;
                        const int sy = horizontal ? y : std::clamp(y + t, 0, h - 1);
                        sum += from[(size_t(sy) * w + size_t(sx)) * 3 + size_t(c)] * BlurEffect::tapWeights[size_t(t + 7)];
                    }
                    to[(size_t(y) * w + size_t(x)) * 3 + size_t(c)] = stored(std::max(sum - threshold, 0.0) * gain);
                }
    };
    for (int pass = 0; pass < 2; ++pass) {
        convolve(plane, temp, true, pass == 0 ? 0.2 : 0.0, pass == 0 ? 1.5 : 1.0);
        convolve(temp, plane, false, 0.0, 1.0);
    }
    int worst = 0;
    double total = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i)
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(got[i * 4 + c]) - int(std::lround(plane[i * 3 + c] * 255.0)));
            worst = std::max(worst, d);
            total += d;
        }
    EXPECT_LE(worst, 2) << "largest channel difference out of 255";
    EXPECT_LT(total / double(size_t(w) * h * 3), 0.25) << "mean channel difference";
    // The pairs' sampler is unbound again: the composition reads nearest.
    GLint bound = -1;
    glGetIntegeri_v(GL_SAMPLER_BINDING, GLuint(0), &bound);
    EXPECT_EQ(bound, 0);
}

// A scene of blocks, bright lines and noise, some of it above any threshold.
std::vector<uint8_t> glowTestImage() {
    constexpr int w = targets::width, h = targets::height;
    std::vector<uint8_t> image(size_t(w) * h * 4);
    uint32_t seed = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const bool block = (x / 83 + y / 59 + c) % 3 == 0;
                const bool line = x % 199 == 7 || y % 143 == 11;
                const int noise = int(seed >> 26); // 0 .. 63
                const int v = line ? 255 : block ? 190 + noise : noise;
                image[(size_t(y) * w + size_t(x)) * 4 + size_t(c)] = uint8_t(c == 3 ? 255 : v);
            }
    return image;
}

// The reduced glow (half resolution, enlarged by the composition's linear
// reads) against the full-resolution blur, both as the composition shows
// them (effect image only, no noise), on hard content: noise, blocks with
// hard edges and one-pixel lines, with threshold and gain, at one, three and
// sixteen passes. Tolerance, that of the reference frames: mean difference
// below 1 level and at most 0.5 % of the values more than 8 levels off; and
// no value more than 16 off (the hard edges and lines, whose gain-scaled
// first pass carries the fit's error of about 1 % of a step per axis).
// llvmpipe measures at one pass a largest difference of 12, mean 0.82 and
// 0.08 % over 8; at three passes 6, 0.68 and none.
TEST_F(PlayerGL, ReducedGlowMatchesTheFullResolutionBlur) {
    constexpr int w = targets::width, h = targets::height;
    const std::vector<uint8_t> image = glowTestImage();
    glTextureSubImage2D(texture("vg_color").glName(), 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    BlurEffect& blur = *player.blurEffect();
    BlitEffect& blit = *player.blitEffect();
    blit.exposure = 1;
    blit.gamma = 1;
    blit.sourceAmount = 0;
    blit.fxAmount = 1;
    blit.noiseAmount = 0;
    blit.colorFade = 0;
    blit.distortAmount = 0;
    auto shown = [&](bool reduced) {
        blur.reduced = reduced;
        device->resetDevice();
        blur.apply(*device);
        blit.apply(*device);
        return texturePixels(*output);
    };
    for (int passes : {1, 3, 16}) {
        blur.threshold = 0.2f;
        blur.gain = 1.5f;
        blur.passes = passes;
        const std::vector<uint8_t> full = shown(false), reduced = shown(true);
        int worst = 0;
        double total = 0;
        size_t far = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i)
            for (size_t c = 0; c < 3; ++c) {
                const int d = std::abs(int(full[i * 4 + c]) - int(reduced[i * 4 + c]));
                worst = std::max(worst, d);
                total += d;
                far += d > 8;
            }
        const double values = double(size_t(w) * h * 3);
        EXPECT_LE(worst, 16) << passes << " passes";
        EXPECT_LT(total / values, 1.0) << passes << " passes";
        EXPECT_LE(double(far), 0.005 * values) << passes << " passes";
        std::printf("reduced glow, %d passes: largest %d, mean %.3f, over 8: %.3f %%\n", passes, worst,
                    total / values, 100.0 * double(far) / values);
    }
}

// Largest and mean difference of the colour channels of two RGBA images.
struct Difference {
    int worst = 0;
    double mean = 0;
};
Difference difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    double total = 0;
    size_t values = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t c = 0; c < 3; ++c, ++values) {
            const int v = std::abs(int(a[i + c]) - int(b[i + c]));
            d.worst = std::max(d.worst, v);
            total += v;
        }
    d.mean = values ? total / double(values) : 0;
    return d;
}

// The reduced glow's later passes joined (up to joinedPasses at a time into
// one horizontal and one vertical pass), against the same passes run one by
// one, on the hard content above with threshold and gain, in "fx_dest". The
// joined kernels are the passes' kernels in doubles (GlowKernelTest), so
// what differs is the 8-bit rounding of the intermediate results (at every
// pass, pass by pass), the edges (clamped once per join instead of at every
// pass) and the outer taps left out. Tolerance: up to joinedPasses passes
// (one join) 2 levels and mean below 0.25; beyond, where the edges' bright
// lines meet the clamping of several joins, 12 levels and mean below 0.6.
// llvmpipe: 3 passes largest 2, mean 0.19; 16 passes 10 (most of the
// larger differences in the outer 16 pixels), mean 0.53. Against the full-resolution blur the joined
// glow is as close as pass by pass (ReducedGlowMatchesTheFullResolutionBlur).
TEST_F(PlayerGL, JoinedGlowPassesMatchThePassByPassChain) {
    const std::vector<uint8_t> image = glowTestImage();
    glTextureSubImage2D(texture("vg_color").glName(), 0, 0, 0, targets::width, targets::height, GL_RGBA,
                        GL_UNSIGNED_BYTE, image.data());
    BlurEffect& blur = *player.blurEffect();
    ASSERT_TRUE(blur.runsReduced());
    blur.threshold = 0.2f;
    blur.gain = 1.5f;
    auto glow = [&](bool joined) {
        blur.joinPasses = joined;
        device->resetDevice();
        blur.apply(*device);
        return texturePixels(texture("fx_dest"));
    };
    for (int passes : {1, 2, 3, 5, 16}) {
        blur.passes = passes;
        const std::vector<uint8_t> byPass = glow(false), joined = glow(true);
        const Difference d = difference(joined, byPass);
        const bool oneJoin = passes <= BlurEffect::joinedPasses;
        EXPECT_LE(d.worst, oneJoin ? 2 : 12) << passes << " passes";
        EXPECT_LT(d.mean, oneJoin ? 0.25 : 0.6) << passes << " passes";
        std::printf("joined glow, %d passes: largest %d, mean %.4f\n", passes, d.worst, d.mean);
    }
    blur.joinPasses = true;
}

// The glow's two shortcuts, each against the path it replaces, on a
// multisampled scene with edges between pixels (whose samples differ) and
// bright parts above the threshold, at one and three passes, and at
// 1920 x 1080 (scaled into the 1280 x 720 output):
// - the composition reading the glow at half size ("fx_glow", linear) instead
//   of its enlargement into "fx_dest": the same reads of the same texels,
//   but for the enlargement's rounding to 8 bits (at FxAmount 0.8 at most one
//   level; two where the frame is scaled into the output, which filters the
//   enlargement a second time); enlarging afterwards gives "fx_dest" to the
//   byte;
// - the first pass reading the box of the scene's samples instead of the
//   resolved scene: the box is rounded to 8 bits where the resolved scene's
//   linear read is not, half a level before the gain of 2 (llvmpipe: at most
//   one level in "fx_dest"); tolerance 2.
// Then both through the player as offline capture runs it: no resolve, no
// enlargement ("vg_color" and "fx_dest" keep a marker), the picture within
// 2 levels of the eager one (mean below 0.05), and the glow enlarged into
// "fx_dest" on demand.
TEST_F(PlayerGL, GlowShortcutsKeepThePicture) {
    addRectangleScene("edges", {1, 0.6f, 0.2f, 1}, 100.3f, 50.7f, 700.45f, 400.2f);
    addRectangleScene("line", {0.9f, 1, 1, 1}, 300.25f, 500.5f, 600.6f, 1.4f);
    DemoBuilder builder(player);
    builder.addLaneEntry(0, "edges", 0, 100);
    builder.addLaneEntry(1, "line", 0, 100);
    builder.setChannel(DemoPlayer::EffectSelect, make::constant(1));
    builder.setChannel(DemoPlayer::BlurThreshold, make::constant(0.3));
    builder.setChannel(DemoPlayer::BlurGain, make::constant(2));
    builder.setChannel(DemoPlayer::FxAmount, make::constant(0.8));
    builder.setChannel(DemoPlayer::NoiseAmount, make::constant(0));
    reload();
    BlurEffect& blur = *player.blurEffect();
    BlitEffect& blit = *player.blitEffect();
    auto* samples = dynamic_cast<rend::Texture2DMultisample*>(rend::TextureManager::instance()->find("vg_color_multi"));
    ASSERT_NE(samples, nullptr);
    ASSERT_GE(samples->samples(), 2);
    const Pixel marker = {255, 0, 255, 255};
    // At 1920 x 1080 the box spans 3 x 3 texels, read as 2 x 2 linear reads;
    // the composition then scales the frame into the output and reads the
    // resolved scene.
    for (const auto& [width, height, passes] : {std::array{1280, 720, 1}, {1280, 720, 3}, {1920, 1080, 3}}) {
        ASSERT_TRUE(player.setFrameSize(width, height));
        builder.setChannel(DemoPlayer::BlurPasses, make::constant(passes));
        // The eager frame: resolve, blur, enlargement, composition.
        player.resolveOnDemand = player.glowOnDemand = false;
        frame(1);
        const std::vector<uint8_t> eager = texturePixels(*output);
        const std::vector<uint8_t> eagerGlow = texturePixels(texture("fx_dest"));

        // The composition reading "fx_glow".
        device->resetDevice();
        blur.enlargeOnDemand = true;
        blur.apply(*device);
        ASSERT_TRUE(blur.enlargePending());
        blit.takeEffectImage(blur.effectImage());
        blit.apply(*device);
        blit.takeEffectImage(nullptr);
        Difference d = difference(texturePixels(*output), eager);
        // Scaled into the output, the composition's linear read of the
        // enlargement filters twice: one level more.
        EXPECT_LE(d.worst, width == targets::width ? 1 : 2) << passes << " passes, half-size glow read";
        std::printf("half-size glow read, %d x %d, %d passes: largest %d, mean %.4f\n", width, height, passes, d.worst,
                    d.mean);
        fill("fx_dest", {1, 0, 1, 1});
        blur.enlarge(*device);
        EXPECT_FALSE(blur.enlargePending());
        EXPECT_TRUE(texturePixels(texture("fx_dest")) == eagerGlow) << passes << " passes";
        blur.enlargeOnDemand = false;

        // The first pass reading the samples.
        ASSERT_TRUE(blur.takeSceneSamples(samples));
        blur.apply(*device);
        blur.takeSceneSamples(nullptr);
        d = difference(texturePixels(texture("fx_dest")), eagerGlow);
        EXPECT_LE(d.worst, 2) << passes << " passes, samples' box";
        std::printf("samples' box, %d x %d, %d passes: largest %d, mean %.4f\n", width, height, passes, d.worst,
                    d.mean);

        // Both, through the player.
        player.resolveOnDemand = player.glowOnDemand = true;
        fill("vg_resolvebuffer", {1, 0, 1, 1});
        fill("fx_dest", {1, 0, 1, 1});
        frame(1);
        d = difference(texturePixels(*output), eager);
        EXPECT_LE(d.worst, 2) << passes << " passes, offline frame";
        EXPECT_LT(d.mean, 0.05) << passes << " passes, offline frame";
        std::printf("offline frame, %d x %d, %d passes: largest %d, mean %.4f\n", width, height, passes, d.worst,
                    d.mean);
        if (width == targets::width) {
            EXPECT_EQ(at(texturePixels(texture("vg_color")), 10, 10), marker) << "no resolve";
        }
        EXPECT_EQ(at(texturePixels(texture("fx_dest")), 10, 10), marker) << "no enlargement";
        player.enlargeGlow();
        EXPECT_LE(difference(texturePixels(texture("fx_dest")), eagerGlow).worst, 2) << passes << " passes";
    }
}

// The glow waits at half size only while nothing but the composition reads
// "fx_dest": a frame without an effect still shows it, a custom effect that
// runs gets it enlarged first, and one that holds "fx_dest" among its
// textures, or a scene that draws the image, keeps the enlargement in every
// blur frame.
TEST_F(PlayerGL, GlowWaitsOnlyWhileNothingElseReadsIt) {
    addRectangleScene("bright", {1, 1, 1, 1}, 200, 200, 400, 200);
    DemoBuilder builder(player);
    builder.addLaneEntry(0, "bright", 0, 100);
    builder.setChannel(DemoPlayer::FxAmount, make::constant(1));
    builder.setChannel(DemoPlayer::SourceAmount, make::constant(0));
    builder.setChannel(DemoPlayer::NoiseAmount, make::constant(0));
    reload();
    core::Ref<CustomShaderEffect> solid = solidEffect({0, 1, 0, 1});
    solid->targetName = "fx_temp";
    ASSERT_TRUE(solid->setUp(*device, &player.system()));
    player.effects.push_back(solid);
    player.resolveOnDemand = player.glowOnDemand = true;
    BlurEffect& blur = *player.blurEffect();
    const Pixel marker = {255, 0, 255, 255};
    auto blurFrame = [&] {
        builder.setChannel(DemoPlayer::EffectSelect, make::constant(1));
        fill("fx_dest", {1, 0, 1, 1});
        frame(1);
    };
    blurFrame();
    EXPECT_TRUE(blur.enlargePending());
    const std::vector<uint8_t> glowShown = texturePixels(*output);
    EXPECT_TRUE(near(outputAt(400, 300), {255, 255, 255, 255}, 2));
    // No effect: the composition still shows the waiting glow.
    builder.setChannel(DemoPlayer::EffectSelect, make::constant(0));
    frame(1);
    EXPECT_LE(difference(texturePixels(*output), glowShown).worst, 0);
    // A custom effect runs (into "fx_temp"): "fx_dest" gets the glow first.
    builder.setChannel(DemoPlayer::EffectSelect, make::constant(2));
    frame(1);
    EXPECT_FALSE(blur.enlargePending());
    EXPECT_TRUE(near(at(texturePixels(texture("fx_dest")), 400, 300), {255, 255, 255, 255}, 2));
    // A custom effect holding "fx_dest": enlarged in the blur frame itself.
    solid->textures[1] = rend::TextureManager::instance()->find("fx_dest");
    blurFrame();
    EXPECT_FALSE(blur.enlargePending());
    EXPECT_NE(at(texturePixels(texture("fx_dest")), 400, 300), marker);
    solid->textures[1] = nullptr;
    blurFrame();
    EXPECT_TRUE(blur.enlargePending());
    // A scene holding the image "fx_dest" (held beside the system's table).
    core::Ref<vg::Image> held(player.system().findImage("fx_dest"));
    ASSERT_TRUE(held);
    blurFrame();
    EXPECT_FALSE(blur.enlargePending());
    EXPECT_NE(at(texturePixels(texture("fx_dest")), 400, 300), marker);
}

// At one sample the scene draws straight into "vg_color": no multisample
// colour target and no resolve. Switching levels on the same device attaches
// the colour target each needs.
TEST_F(PlayerGL, OneSampleDrawsStraightIntoTheSceneTexture) {
    rend::FramebufferManager& framebuffers = *rend::FramebufferManager::instance();
    for (int samples : {1, 4, 1}) {
        player.terminate();
        player.msaaSamples = samples;
        ASSERT_TRUE(player.initiate(device.get(), audio::OutputMode::Offline)) << logText();
        player.setOutput(outputFramebuffer.get());
        addRectangleScene("red", {1, 0, 0, 1}, 100, 100, 200, 200);
        DemoBuilder(player).addLaneEntry(0, "red", 0, 100);
        reload();
        const rend::Framebuffer& back = *framebuffers.find("vg_backbuffer");
        EXPECT_EQ(back.multisampled(), samples > 1) << samples;
        const char* color = samples > 1 ? "vg_color_multi" : "vg_color";
        EXPECT_EQ(back.attachment(rend::AttachmentPoint::Color0).texture.get(),
                  rend::TextureManager::instance()->find(color))
            << samples;
        auto* depth = dynamic_cast<rend::MultiSampleRenderBuffer*>(rend::TextureManager::instance()->find("vg_depth_stencil"));
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(depth->samples(), samples > 1 ? samples : 0);
        frame(10);
        EXPECT_TRUE(near(outputAt(150, 150), {255, 0, 0, 255}, 1)) << samples;
        EXPECT_TRUE(near(outputAt(50, 50), {127, 127, 127, 255}, 1)) << samples;
        EXPECT_TRUE(near(at(texturePixels(texture("vg_color")), 150, 150), {255, 0, 0, 255}, 1)) << samples;
    }
    EXPECT_NE(logText().find("Framebuffer with 1x MSAA"), std::string::npos);
}

TEST_F(PlayerGL, CompositionParametersOnPixels) {
    fill("vg_resolvebuffer", {0.25f, 0.5f, 1.0f, 1});
    fill("fx_dest", {0.5f, 0.25f, 0, 1});
    BlitEffect& blit = *player.blitEffect();
    const struct {
        const char* what;
        float exposure, gamma, fxAmount, sourceAmount;
        Pixel expected;
    } cases[] = {
        {"identity", 1, 1, 0, 1, {64, 128, 255, 255}}, {"exposure", 2, 1, 0, 1, {128, 255, 255, 255}},
        {"gamma", 1, 2, 0, 1, {16, 64, 255, 255}},     {"effect mix", 1, 1, 1, 0.5f, {159, 128, 128, 255}},
        {"nothing", 1, 1, 0, 0, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        blit.exposure = c.exposure;
        blit.gamma = c.gamma;
        blit.fxAmount = c.fxAmount;
        blit.sourceAmount = c.sourceAmount;
        blit.noiseAmount = 0;
        blit.distortAmount = 0;
        blit.colorFade = 0;
        device->resetDevice();
        blit.apply(*device);
        EXPECT_TRUE(near(outputAt(640, 360), c.expected, 2)) << c.what;
    }
}

// Each frame's composition runs the variant without the parts its
// parameters make no-ops (and with the gradient computed when it is the
// plain ramp, as the data gradient is); it shows what the full program
// shows, to one level (pow(x, 1) and the filtered ramp's rounding).
TEST_F(PlayerGL, CompositionVariantsShowWhatTheFullProgramShows) {
    constexpr int w = targets::width, h = targets::height;
    std::vector<uint8_t> image(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image[(size_t(y) * w + size_t(x)) * 4 + size_t(c)] =
                    uint8_t(c == 3 ? 255 : (x * (c + 1) + y * 3) % 256);
    glTextureSubImage2D(texture("vg_color").glName(), 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    fill("fx_dest", {0.5f, 0.25f, 0.125f, 1});
    BlitEffect& blit = *player.blitEffect();
    EXPECT_EQ(blit.features() & BlitEffect::Gradient, 0u) << "the data gradient is the plain ramp";
    const struct {
        const char* what;
        float exposure, gamma, fxAmount, noiseAmount, colorFade, distortAmount;
        float sourceAmount = 0.9f;
    } cases[] = {
        {"scene only", 1, 1, 0, 0, 0, 0},      {"exposure", 1.7f, 1, 0, 0, 0, 0}, {"gamma", 1, 2.2f, 0, 0, 0, 0},
        {"effect image", 1, 1, 0.6f, 0, 0, 0}, {"noise", 1, 1, 0, 0.1f, 0, 0},   {"colour fade", 1, 1, 0, 0, 0.5f, 0},
        {"distortion", 1, 1, 0, 0, 0, 0.8f},   {"all", 1.2f, 0.8f, 0.3f, 0.05f, 0.4f, 0.5f},
        {"effect image alone", 1, 1, 1, 0.03f, 0, 0, 0}, {"neither image", 1.3f, 1, 0, 0.1f, 0, 0.4f, 0},
    };
    for (const auto& c : cases) {
        blit.exposure = c.exposure;
        blit.gamma = c.gamma;
        blit.fxAmount = c.fxAmount;
        blit.sourceAmount = c.sourceAmount;
        blit.noiseAmount = c.noiseAmount;
        blit.colorFade = c.colorFade;
        blit.distortAmount = c.distortAmount;
        blit.distortFreq = 4;
        blit.distortTime = 0.3f;
        std::vector<uint8_t> shown[2];
        for (bool variants : {true, false}) {
            blit.variants = variants;
            blit.randomCounter = 4242;
            device->resetDevice();
            blit.apply(*device);
            shown[variants] = texturePixels(*output);
        }
        int worst = 0;
        for (size_t i = 0; i < shown[0].size(); ++i)
            worst = std::max(worst, std::abs(int(shown[0][i]) - int(shown[1][i])));
        EXPECT_LE(worst, 1) << c.what;
    }
    blit.variants = true;
}

TEST_F(PlayerGL, NoiseIsAnimatedAndNegativeLevelsDoNotTurnIntoGarbage) {
    fill("vg_resolvebuffer", {0, 0, 0, 1});
    BlitEffect& blit = *player.blitEffect();
    blit.exposure = 1;
    blit.noiseAmount = 0.5f;
    device->resetDevice();
    blit.apply(*device);
    const std::vector<uint8_t> first = texturePixels(*output);
    device->resetDevice();
    blit.apply(*device);
    const std::vector<uint8_t> second = texturePixels(*output);
    EXPECT_NE(first, second) << "the noise offset moves every frame";
    // Noise below zero on black is clamped to black, never NaN or wrapped.
    int brightest = 0, darkest = 255;
    for (size_t i = 0; i < first.size(); i += 4) {
        brightest = std::max(brightest, int(first[i]));
        darkest = std::min(darkest, int(first[i]));
    }
    EXPECT_EQ(darkest, 0);
    EXPECT_LE(brightest, 129);
    EXPECT_GE(brightest, 100);
}

TEST_F(PlayerGL, CustomEffectsFindTexturesByTextureOrImageName) {
    // A texture known only to the image table, under a name of its own.
    core::Ref<vg::Image> alias = vg::Image::createTarget(core::Ref<core::Object>(&texture("fx_temp")), 1280, 720);
    ASSERT_TRUE(player.system().registerImage("scratch", alias));
    core::Ref<CustomShaderEffect> effect(new CustomShaderEffect);
    effect->name = "copy";
    effect->vertexSource = Effect::vertexShader;
    effect->fragmentSource =
        "#version 460 core\nuniform sampler2D tex2;\nuniform vec2 TextureSize;\nin vec2 uv;\n"
        "layout (location = 0) out vec4 frag_color;\n"
        "void main() { frag_color = texture(tex2, uv) * (TextureSize.x == 1280.0 ? 1.0 : 0.0); }\n";
    effect->targetName = "fx_dest";
    effect->textureNames[1] = "scratch";
    ASSERT_TRUE(effect->setUp(*device, &player.system()));
    EXPECT_EQ(effect->textures[0].get(), &texture("vg_color")) << "slot 0 defaults to the scene";
    EXPECT_EQ(effect->textures[1].get(), &texture("fx_temp"));
    fill("fx_temp", {0, 1, 0, 1});
    device->resetDevice();
    effect->apply(*device);
    EXPECT_TRUE(near(at(texturePixels(texture("fx_dest")), 10, 10), {0, 255, 0, 255}, 1));

    core::Ref<CustomShaderEffect> broken(new CustomShaderEffect);
    broken->vertexSource = Effect::vertexShader;
    broken->fragmentSource = "#version 460 core\nvoid main() { undefined(); }\n";
    EXPECT_FALSE(broken->setUp(*device, &player.system()));
    device->resetDevice();
    broken->apply(*device); // draws nothing, harmlessly
}

TEST_F(PlayerGL, ADemoWithABrokenCustomEffectFailsToLoad) {
    addRectangleScene("plain", {1, 0, 0, 1}, 0, 0, 10, 10);
    core::Ref<CustomShaderEffect> broken(new CustomShaderEffect);
    broken->name = "broken";
    broken->vertexSource = Effect::vertexShader;
    broken->fragmentSource = "not glsl";
    player.effects.push_back(broken);
    const std::string path = dir.file("broken.tyx");
    ASSERT_TRUE(player.save(path));
    player.clearEffects();
    EXPECT_FALSE(player.load(path));
}

// A few hundred images of a demo leave the player's own target images no
// room once the file is read back: the load then fails with the name it
// could not place in the log, rather than without a word.
TEST_F(PlayerGL, ADemoOfManyImagesLoadsOrFailsWithItsReason) {
    addRectangleScene("plain", {1, 0, 0, 1}, 0, 0, 10, 10);
    core::Ref<vg::Image> image(new vg::Image);
    image->setPixels(vg::Image::Rgba, 1, 1, {0, 255, 0, 255});
    size_t stored = 0;
    while (stored < 2 * svg::System::imageCapacity &&
           player.system().registerImage("image" + std::to_string(stored), image))
        ++stored;
    ASSERT_GT(stored, 100u);
    const std::string path = dir.file("images.tyx");
    ASSERT_TRUE(player.save(path));
    if (player.load(path)) {
        for (const char* name : {"vg_color", "fx_dest", "fx_temp"})
            EXPECT_NE(player.system().findImage(name), nullptr) << name;
    } else {
        EXPECT_NE(logText().find("SVG: the image table is full; image \""), std::string::npos) << logText();
    }
}

} // namespace
} // namespace tyx::demo
