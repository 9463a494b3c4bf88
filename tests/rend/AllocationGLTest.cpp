// Storage the driver refuses: textures, multisample textures and render
// buffers report the driver's own error (out of memory above all) instead of
// passing for made, and can be made again at a size that fits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "RendGLFixture.h"
#include "rend/DeviceError.h"
#include "rend/RenderBuffer.h"
#include "rend/Texture1D.h"
#include "rend/Texture2DMultisample.h"
#include "rend/Texture3D.h"

namespace tyx::rend {
namespace {

// Whether the driver is Mesa's llvmpipe, which refuses any one resource above
// 1 GiB with GL_OUT_OF_MEMORY before allocating anything: a real refusal that
// costs no memory. Other drivers might grant (and take) the memory, so the
// cases that need it are skipped there.
bool refusesLargeResourcesForFree() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && std::strstr(renderer, "llvmpipe");
}

// Lifts the simulated memory limit at the end of a test, whatever happens.
struct MemoryLimit {
    explicit MemoryLimit(uint64_t bytes) { simulateMemoryLimit(bytes); }
    ~MemoryLimit() { simulateMemoryLimit(0); }
};

class AllocationGLTest : public DeviceTest {
protected:
    // One kind of storage: made at w x h through initiate (the object kept
    // whatever the outcome), with its size and allocation error read back.
    struct Kind {
        const char* what;
        std::function<bool(Texture& t, int64_t w, int64_t h)> initiate;
        std::function<core::Ref<Texture>()> make;
        std::function<int64_t(const Texture& t)> width;
    };
    static std::vector<Kind> kinds() {
        return {
            {"2D texture", [](Texture& t, int64_t w, int64_t h) {
                 return static_cast<Texture2D&>(t).initiate(w, h, pixel_format::RGBA8);
             },
             [] { return core::Ref<Texture>(new Texture2D); },
             [](const Texture& t) { return static_cast<const Texture2D&>(t).width(); }},
            {"multisample texture", [](Texture& t, int64_t w, int64_t h) {
                 return static_cast<Texture2DMultisample&>(t).initiate(4, pixel_format::RGBA8, w, h);
             },
             [] { return core::Ref<Texture>(new Texture2DMultisample); },
             [](const Texture& t) { return static_cast<const Texture2DMultisample&>(t).width(); }},
            {"render buffer", [](Texture& t, int64_t w, int64_t h) {
                 return static_cast<MultiSampleRenderBuffer&>(t).initiate(4, pixel_format::Depth24Stencil8, w, h);
             },
             [] { return core::Ref<Texture>(new MultiSampleRenderBuffer); },
             [](const Texture& t) { return static_cast<const MultiSampleRenderBuffer&>(t).width(); }},
            // A row of w * h texels: the same storage as w x h, so the limits
            // by size below hold for it too; its width reads back divided.
            {"1D texture", [](Texture& t, int64_t w, int64_t h) {
                 return static_cast<Texture1D&>(t).initiate(w * h, pixel_format::RGBA8);
             },
             [] { return core::Ref<Texture>(new Texture1D); },
             [](const Texture& t) { return static_cast<const Texture1D&>(t).width() / size; }},
            {"3D texture", [](Texture& t, int64_t w, int64_t h) {
                 return static_cast<Texture3D&>(t).initiate(w, h, 1, pixel_format::RGBA8, nullptr);
             },
             [] { return core::Ref<Texture>(new Texture3D); },
             [](const Texture& t) { return static_cast<const Texture3D&>(t).width(); }},
        };
    }
    // A refused texture is made again at a size that fits, keeping its GL
    // name, and draws as a framebuffer's attachment.
    static void expectMadeAgain(const Kind& kind, Texture& texture) {
        const GLuint name = texture.glName();
        ASSERT_TRUE(kind.initiate(texture, size, size)) << kind.what;
        EXPECT_EQ(texture.allocationError(), GLenum(GL_NO_ERROR)) << kind.what;
        EXPECT_EQ(texture.glName(), name) << kind.what;
        EXPECT_EQ(kind.width(texture), size) << kind.what;
        core::Ref<Framebuffer> fb(new Framebuffer("again"));
        const bool depth = isDepthFormat(texture.format());
        fb->setAttachment(depth ? AttachmentPoint::DepthStencil : AttachmentPoint::Color0, &texture);
        EXPECT_TRUE(fb->initiate()) << kind.what;
        EXPECT_EQ(fb->status(), GLenum(GL_FRAMEBUFFER_COMPLETE)) << kind.what;
    }
};

// Beyond the driver's largest side every driver refuses the storage itself
// (GL_INVALID_VALUE): initiate says so, nothing passes for made.
TEST_F(AllocationGLTest, StorageBeyondTheLargestSideIsRefused) {
    GLint textureMax = 0, bufferMax = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureMax);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &bufferMax);
    for (const Kind& kind : kinds()) {
        LogCapture log;
        core::Ref<Texture> texture = kind.make();
        const int64_t beyond = (std::string(kind.what) == "render buffer" ? bufferMax : textureMax) + int64_t(1);
        EXPECT_FALSE(kind.initiate(*texture, beyond, 1)) << kind.what;
        EXPECT_EQ(texture->allocationError(), GLenum(GL_INVALID_VALUE)) << kind.what;
        EXPECT_EQ(kind.width(*texture), 0) << kind.what << ": no storage, no size";
        EXPECT_NE(log.text().find("GL_INVALID_VALUE"), std::string::npos) << log.text();
        expectMadeAgain(kind, *texture);
        // Sizes GL's parameters cannot carry are refused before the driver.
        EXPECT_FALSE(kind.initiate(*texture, int64_t(1) << 32 | 1, 1)) << kind.what;
    }
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

// A real out-of-memory from the driver: llvmpipe refuses one resource above
// 1 GiB without allocating it.
TEST_F(AllocationGLTest, TheDriversOutOfMemoryFailsTheTexture) {
    if (!refusesLargeResourcesForFree()) GTEST_SKIP() << "only llvmpipe refuses huge storage without taking it";
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    ASSERT_GE(most, 16384);
    LogCapture log;
    // 16384 x 16384 of RGBA16F: 2 GiB.
    core::Ref<Texture2D> plane(new Texture2D);
    EXPECT_FALSE(plane->initiate(16384, 16384, pixel_format::RGBA16F));
    EXPECT_EQ(plane->allocationError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(Texture2D::create(16384, 16384, pixel_format::RGBA16F), nullptr);
    // 16384 x 16384 of RGBA8 at 4 samples: 4 GiB.
    core::Ref<Texture2DMultisample> multi(new Texture2DMultisample);
    EXPECT_FALSE(multi->initiate(4, pixel_format::RGBA8, 16384, 16384));
    EXPECT_EQ(multi->allocationError(), GLenum(GL_OUT_OF_MEMORY));
    // 1024 x 1024 x 512 of RGBA8: 2 GiB.
    core::Ref<Texture3D> volume(new Texture3D);
    EXPECT_FALSE(volume->initiate(1024, 1024, 512, pixel_format::RGBA8, nullptr));
    EXPECT_EQ(volume->allocationError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(volume->depth(), 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("tyx::rend::Texture2D::uploadData"), std::string::npos) << text;
    EXPECT_NE(text.find("tyx::rend::Texture2DMultisample::initiate"), std::string::npos) << text;
    EXPECT_NE(text.find("tyx::rend::Texture3D::uploadData"), std::string::npos) << text;
    EXPECT_NE(text.find("GL_OUT_OF_MEMORY"), std::string::npos) << text;
    EXPECT_TRUE(plane->initiate(size, size, pixel_format::RGBA8)) << "made again at a size that fits";
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

// With a simulated memory limit, storage above it fails as the driver's out
// of memory does (logged, kept, no size), at it and below it is made.
TEST_F(AllocationGLTest, ASimulatedLimitFailsWhatIsAboveIt) {
    // 64 x 64 RGBA8 at one sample is 16 KiB; at 4 samples 64 KiB, as is the
    // 4-sample depth-stencil buffer.
    const struct {
        const char* what;
        int64_t bytesAt64; // storage of 64 x 64
    } sizes[] = {{"2D texture", 64 * 64 * 4},
                 {"multisample texture", 64 * 64 * 4 * 4},
                 {"render buffer", 64 * 64 * 4 * 4},
                 {"1D texture", 64 * 64 * 4},
                 {"3D texture", 64 * 64 * 4}};
    for (const Kind& kind : kinds()) {
        int64_t bytes = 0;
        for (const auto& s : sizes)
            if (std::string(s.what) == kind.what) bytes = s.bytesAt64;
        const MemoryLimit limit{uint64_t(bytes)};
        LogCapture log;
        core::Ref<Texture> texture = kind.make();
        EXPECT_TRUE(kind.initiate(*texture, 64, 64)) << kind.what << ": exactly at the limit";
        EXPECT_FALSE(kind.initiate(*texture, 64, 65)) << kind.what << ": one row above it";
        EXPECT_EQ(texture->allocationError(), GLenum(GL_OUT_OF_MEMORY)) << kind.what;
        EXPECT_EQ(kind.width(*texture), 0) << kind.what;
        const std::string text = log.text();
        EXPECT_NE(text.find("GL_OUT_OF_MEMORY"), std::string::npos) << kind.what << "\n" << text;
        expectMadeAgain(kind, *texture);
    }
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace tyx::rend
