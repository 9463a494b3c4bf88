// Textures from decoded images, read back through shaders: swizzles, row
// order, premultiplication and upload alignment show on pixels.
#include <gtest/gtest.h>

#include <png.h>

#include "ImageWriters.h"
#include "RendGLFixture.h"
#include "rend/Sampler.h"
#include "rend/Texture1D.h"
#include "rend/Texture3D.h"
#include "rend/TextureLoader.h"

namespace tyx::rend {
namespace {

// Fixture built on DeviceTest, whose device, target, program, fullScreen and pixel helpers the
// tests use.
class TextureGLTest : public DeviceTest {
protected:
    // Draws texel (x, y) of `texture` into target pixel (x, y), through the
    // texture's swizzle.
    void copyTexels(Texture* texture) {
        // texelFetch at the fragment's integer coordinate reads exactly one texel with no
        // filtering, so target pixel (x, y) shows texel (x, y).
        core::Ref<Program> p =
            program(passThroughVertex, "#version 330\nuniform sampler2D image;\nout vec4 result;\n"
                                       "void main() { result = texelFetch(image, ivec2(gl_FragCoord.xy), 0); }\n");
        ASSERT_TRUE(p);
        core::Ref<VertexBuffer> vb = fullScreen();
        device->setFramebuffer(target.get());
        // Clearing to zero first keeps values from an earlier draw out of the read-back.
        device->clearColorBuffer(0, 0, 0, 0);
        device->setProgram(p.get());
        device->setSampler(0, texture);
        device->setVertexBuffer(vb.get());
        // Three vertices from the full-screen buffer form a single triangle.
        device->drawArrays(GL_TRIANGLES, 0, 3);
    }

    // Encodes a PNG of the given size and colour type from `rows`, the pixel bytes listed row
    // after row starting with the file's top row.
    static std::string pngFile(int w, int h, int colorType, std::vector<uint8_t> rows) {
        test::PngSpec spec;
        spec.width = w;
        spec.height = h;
        spec.colorType = colorType;
        spec.rows = std::move(rows);
        return test::encodePng(spec);
    }
};

// Two bytes per pixel: (200, 100) in the first row and (60, 255) in the second. The texture is
// RG8, and the read-back shows red spread to all three colour channels and green used as alpha.
TEST_F(TextureGLTest, GreyAlphaPngSamplesAsGreyWithAlpha) {
    std::string file = pngFile(1, 2, PNG_COLOR_TYPE_GRAY_ALPHA, {200, 100, 60, 255});
    PNGLoader loader;
    core::Ref<Texture> texture(loader.texture2DFromMemory(file.data(), file.size()));
    ASSERT_TRUE(texture);
    EXPECT_EQ(int(texture->format()), int(pixel_format::RG8));
    copyTexels(texture.get());
    // Bottom-up: the file's first row is texel row 1.
    EXPECT_EQ(pixel(0, 1), (Rgba{200, 200, 200, 100}));
    EXPECT_EQ(pixel(0, 0), (Rgba{60, 60, 60, 255}));
}

// The loader made with true premultiplies: 200, 100 and 50 times 128 / 255 round to 100, 50 and
// 25, while the opaque row is unchanged.
TEST_F(TextureGLTest, PremultipliedPngReachesTheGpuPremultiplied) {
    std::string file = pngFile(1, 2, PNG_COLOR_TYPE_RGB_ALPHA, {200, 100, 50, 128, 10, 20, 30, 255});
    PNGLoader loader(true);
    core::Ref<Texture> texture(loader.texture2DFromMemory(file.data(), file.size()));
    ASSERT_TRUE(texture);
    copyTexels(texture.get());
    EXPECT_EQ(pixel(0, 1), (Rgba{100, 50, 25, 128}));
    EXPECT_EQ(pixel(0, 0), (Rgba{10, 20, 30, 255}));
}

TEST_F(TextureGLTest, RgbJpegOfOddWidthReadsOpaqueAndUnsheared) {
    // Width 3: rows of 9 bytes. Uploaded with GL's default 4-byte row
    // alignment the second row would start 3 bytes late.
    test::TempDir dir;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 3; ++i)
        rgb.insert(rgb.end(), {250, 250, 10}); // top row: yellow
    for (int i = 0; i < 3; ++i)
        rgb.insert(rgb.end(), {10, 10, 250}); // bottom row: blue
    // JPEG is lossy, so the checks below use thresholds rather than exact colours.
    ASSERT_TRUE(test::writeJpeg(dir.file("rgb.jpg"), 3, 2, 3, rgb));
    JPEGLoader loader;
    // The path is joined with a backslash, yet the file must still open.
    core::Ref<Texture> texture(loader.texture2DFromFile(dir.path().string() + "\\rgb.jpg"));
    ASSERT_TRUE(texture);
    EXPECT_EQ(int(texture->format()), int(pixel_format::RGB8));
    copyTexels(texture.get());
    for (int x = 0; x < 3; ++x) {
        SCOPED_TRACE(x);
        Rgba bottom = pixel(x, 0), top = pixel(x, 1);
        // RGB8 carries no alpha, so every texel reads as fully opaque.
        EXPECT_EQ(bottom[3], 255);
        EXPECT_EQ(top[3], 255);
        EXPECT_GT(bottom[2], 200);
        EXPECT_LT(bottom[0], 60);
        EXPECT_GT(top[0], 200);
        EXPECT_LT(top[2], 60);
    }
}

// A 3 x 1 image loads as a Texture1D, which the dynamic_cast confirms, so it needs a sampler1D
// shader.
TEST_F(TextureGLTest, OnePixelHighImagesBecomeOneDimensional) {
    std::string file = pngFile(3, 1, PNG_COLOR_TYPE_GRAY, {0, 128, 255});
    PNGLoader loader;
    core::Ref<Texture> texture(loader.texture2DFromMemory(file.data(), file.size()));
    ASSERT_TRUE(texture);
    auto* row = dynamic_cast<Texture1D*>(texture.get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->width(), 3);
    core::Ref<Program> p =
        program(passThroughVertex, "#version 330\nuniform sampler1D image;\nout vec4 result;\n"
                                   "void main() { result = texelFetch(image, int(gl_FragCoord.x), 0); }\n");
    ASSERT_TRUE(p);
    core::Ref<VertexBuffer> vb = fullScreen();
    device->setFramebuffer(target.get());
    device->setProgram(p.get());
    device->setSampler(0, texture.get());
    device->setVertexBuffer(vb.get());
    device->drawArrays(GL_TRIANGLES, 0, 3);
    // Only x selects the texel, so any row works; x = 1 reads the middle value, 128.
    EXPECT_EQ(pixel(1, 5), (Rgba{128, 128, 128, 128})); // one channel: every component
}

// Six rows split into 3 slices give slices 2 rows high, each 2 x 2, all filled with 9.
TEST_F(TextureGLTest, ImageStripsBecomeVolumes) {
    std::string file = pngFile(2, 6, PNG_COLOR_TYPE_GRAY, std::vector<uint8_t>(12, 9));
    PNGLoader loader;
    core::Ref<Texture3D> volume(loader.texture3DFromMemory(file.data(), file.size(), 3));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->width(), 2);
    EXPECT_EQ(volume->height(), 2);
    EXPECT_EQ(volume->depth(), 3);
    // Slice counts that do not fit the image are refused.
    for (int64_t slices : {0, -1, 7})
        EXPECT_EQ(loader.texture3DFromMemory(file.data(), file.size(), slices), nullptr);
}

// The texture must be bound here because glGetTexParameter reads the texture bound to
// GL_TEXTURE_2D. A Depth32F texture comes with comparison on, a white border and GL_LESS.
TEST_F(TextureGLTest, DepthTexturesCompareWithAWhiteBorder) {
    core::Ref<Texture2D> depth(Texture2D::create(4, 4, pixel_format::Depth32F));
    ASSERT_TRUE(depth);
    EXPECT_TRUE(depth->state().depthCompare);
    depth->bind();
    GLfloat border[4] = {};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    GLint mode = 0, func = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &mode);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &func);
    depth->unbind();
    EXPECT_EQ(border[0], 1.0f);
    EXPECT_EQ(border[3], 1.0f);
    EXPECT_EQ(mode, GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(func, GL_LESS);
}

// The test binds first because the GL queries read the current GL_TEXTURE_2D binding.
// setTextureState must send the changed filter and wrap to GL while keeping RGB8's default alpha
// swizzle of One, and state() must then equal what was set.
TEST_F(TextureGLTest, TextureStateIsIssuedAndMirrored) {
    core::Ref<Texture2D> texture(Texture2D::create(2, 2, pixel_format::RGB8));
    ASSERT_TRUE(texture);
    TextureState s = texture->state();
    EXPECT_EQ(s.swizzleAlpha, Swizzle::One);
    s.magFilter = TextureFilter::Nearest;
    s.wrapS = TextureWrap::ClampToEdge;
    texture->bind();
    texture->setTextureState(s);
    GLint mag = 0, wrap = 0, alpha = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &alpha);
    texture->unbind();
    EXPECT_EQ(mag, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(alpha, GL_ONE);
    EXPECT_EQ(texture->state(), s);
}

// Sampler parameters are read through the sampler's GL name with no binding. The final drain shows
// that no call raised a GL error.
TEST_F(TextureGLTest, SamplerStateIsIssued) {
    core::Ref<Sampler> sampler(new Sampler);
    ASSERT_TRUE(sampler->initiate());
    SamplerState s;
    s.minFilter = TextureFilter::LinearMipmapLinear;
    s.compareMode = SamplerCompareMode::CompareRefToTexture;
    s.borderColor = {0.25f, 0.5f, 0.75f, 1.0f};
    s.maxLod = 4.0f;
    sampler->setSamplerState(s);
    GLint minFilter = 0, compare = 0;
    GLfloat border[4] = {}, maxLod = 0;
    glGetSamplerParameteriv(sampler->glName(), GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetSamplerParameteriv(sampler->glName(), GL_TEXTURE_COMPARE_MODE, &compare);
    glGetSamplerParameterfv(sampler->glName(), GL_TEXTURE_BORDER_COLOR, border);
    glGetSamplerParameterfv(sampler->glName(), GL_TEXTURE_MAX_LOD, &maxLod);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(compare, GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_FLOAT_EQ(border[2], 0.75f);
    EXPECT_FLOAT_EQ(maxLod, 4.0f);
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

// Inserting the same texture again fails because its name is already registered.
TEST_F(TextureGLTest, ManagerFindsTexturesByName) {
    core::Ref<Texture2D> texture(Texture2D::create(1, 1, pixel_format::RGBA8));
    texture->setName("noise");
    TextureManager* manager = TextureManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->insert(texture.get()));
    EXPECT_EQ(manager->find("noise"), texture.get());
    EXPECT_EQ(manager->find("perlin"), nullptr);
    EXPECT_FALSE(manager->insert(texture.get())); // the name is taken
}

// Missing files and bytes that are not an image both give nullptr. sizeof junk is 5, counting the
// terminating zero.
TEST_F(TextureGLTest, UnreadableFilesGiveNoTexture) {
    PNGLoader png;
    JPEGLoader jpeg;
    EXPECT_EQ(png.texture2DFromFile("data\\no_such_file.png"), nullptr);
    EXPECT_EQ(jpeg.texture2DFromFile("data\\no_such_file.jpg"), nullptr);
    const char junk[] = "junk";
    EXPECT_EQ(png.texture2DFromMemory(junk, sizeof junk), nullptr);
    EXPECT_EQ(png.reserved(), nullptr);
}

} // namespace
} // namespace tyx::rend
