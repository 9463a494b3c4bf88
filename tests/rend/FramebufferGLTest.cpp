// Framebuffers, render buffers, blits and GPU timing.
#include <gtest/gtest.h>

#include "RendGLFixture.h"
#include "core/ProfilerWithStatistics.h"
#include "rend/GPUProfiler.h"
#include "rend/RenderBuffer.h"

namespace tyx::rend {
namespace {

using FramebufferGLTest = DeviceTest;

// Fragment shader that writes opaque white regardless of input, so coverage alone decides the
// result.
const char* whiteFragment = "#version 330\nout vec4 r;\nvoid main() { r = vec4(1.0); }\n";

TEST_F(FramebufferGLTest, MultisampledTargetResolvesIntoATextureByBlit) {
    core::Ref<MultiSampleRenderBuffer> samples(MultiSampleRenderBuffer::create(4, pixel_format::RGBA8, size, size));
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->samples(), 4);
    // The manager and blitFramebuffer refer to this framebuffer by this name.
    core::Ref<Framebuffer> ms(new Framebuffer("vg_backbuffer"));
    ms->setAttachment(AttachmentPoint::Color0, samples.get());
    ASSERT_TRUE(ms->initiate());
    // multisampled and width are taken from the attachment: four samples, and the fixture's size.
    EXPECT_TRUE(ms->multisampled());
    EXPECT_EQ(ms->width(), size);
    FramebufferManager* manager = FramebufferManager::instance();
    ASSERT_TRUE(manager->insert(ms.get()));
    target->setAttachment(AttachmentPoint::Color0, color.get());
    core::Ref<Framebuffer> resolve(new Framebuffer("vg_resolvebuffer"));
    resolve->setAttachment(AttachmentPoint::Color0, color.get());
    ASSERT_TRUE(resolve->initiate());
    ASSERT_TRUE(manager->insert(resolve.get()));

    // A triangle whose hypotenuse is the diagonal: pixels on it are partly covered.
    core::Ref<Program> p = program(passThroughVertex, whiteFragment);
    ASSERT_TRUE(p);
    // Covers the lower-left half of the target. Its hypotenuse runs from (1,−1) to (−1,1),
    // diagonally across the pixel grid.
    core::Ref<VertexBuffer> vb = triangle({-1, -1, 1, -1, -1, 1});
    device->setFramebuffer("vg_backbuffer");
    device->clearColorBuffer(0, 0, 0, 1);
    device->setProgram(p.get());
    device->setVertexBuffer(vb.get());
    device->drawArrays(GL_TRIANGLES, 0, 3);
    device->setBackbuffer();
    // Destination comes first and source second: the samples are resolved into `color` through
    // `resolve`.
    device->blitFramebuffer("vg_resolvebuffer", "vg_backbuffer");

    Rgba inside = test::readPixel(resolve->glName(), 2, 2);
    // Rows count from the bottom, so (2, 2) lies inside the lower-left half and (13, 13) lies
    // beyond the diagonal.
    Rgba outside = test::readPixel(resolve->glName(), 13, 13);
    EXPECT_EQ(inside, (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(outside, (Rgba{0, 0, 0, 255}));
    int partial = 0;
    for (int x = 0; x < size; ++x) {
        // (x, size − 1 − x) walks along the diagonal. With four samples, pixels cut by the edge
        // resolve to values strictly between 0 and 255.
        uint8_t r = test::readPixel(resolve->glName(), x, size - 1 - x)[0];
        if (r > 0 && r < 255) ++partial;
    }
    EXPECT_GT(partial, 0) << "no edge pixel was resolved from partial coverage";
}

TEST_F(FramebufferGLTest, RenderBuffersInsistOnTheirSampleCount) {
    LogCapture log; // the driver's refusal is reported there
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // One sample more than GL_MAX_SAMPLES, and a format of None, must each give null rather than a
    // render buffer.
    EXPECT_EQ(MultiSampleRenderBuffer::create(most + 1, pixel_format::RGBA8, size, size), nullptr);
    EXPECT_EQ(MultiSampleRenderBuffer::create(4, pixel_format::None, size, size), nullptr);
}

TEST_F(FramebufferGLTest, BlitsBetweenUnknownNamesAreReportedAndSkipped) {
    LogCapture log;
    ASSERT_TRUE(FramebufferManager::instance()->insert(target.get()));
    device->blitFramebuffer("vg_resolvebuffer", "target");
    // Each blit names one framebuffer the manager does not hold. Both must be logged and skipped
    // without raising a GL error.
    device->blitFramebuffer("target", "vg_backbuffer");
    std::string text = log.text();
    EXPECT_NE(text.find("Unknown framebuffer vg_resolvebuffer"), std::string::npos) << text;
    EXPECT_NE(text.find("Unknown framebuffer vg_backbuffer"), std::string::npos) << text;
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(FramebufferGLTest, AttachmentsOfDifferentSizesAreRefused) {
    LogCapture log;
    core::Ref<Texture2D> small(Texture2D::create(size / 2, size / 2, pixel_format::RGBA8));
    core::Ref<Framebuffer> fb(new Framebuffer("mixed"));
    fb->setAttachment(AttachmentPoint::Color0, color.get());
    fb->setAttachment(AttachmentPoint::Color1, small.get());
    EXPECT_FALSE(fb->initiate());
    // A refused framebuffer keeps no GL name and no draw buffers. Its status records why, and that
    // was not a memory failure.
    EXPECT_EQ(fb->glName(), 0u);
    EXPECT_EQ(fb->drawBufferCount(), 0);
    EXPECT_EQ(fb->status(), GLenum(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT));
    EXPECT_FALSE(fb->outOfMemory());
    std::string text = log.text();
    EXPECT_NE(text.find("tyx::rend::Framebuffer::initiate"), std::string::npos) << text;
    EXPECT_NE(text.find("GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"), std::string::npos) << text;
}

TEST_F(FramebufferGLTest, DrawBuffersFollowTheColourSlots) {
    core::Ref<Framebuffer> slot3(new Framebuffer("slot3"));
    slot3->setAttachment(AttachmentPoint::Color3, color.get());
    ASSERT_TRUE(slot3->initiate());
    ASSERT_EQ(slot3->drawBufferCount(), 1);
    // The draw-buffer list records the colour slots that are in use: one entry, at slot 3, not at
    // slot 0.
    EXPECT_EQ(slot3->drawBuffer(0), AttachmentPoint::Color3);
    device->setFramebuffer(slot3.get());
    GLint buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER0, &buffer);
    EXPECT_EQ(buffer, GL_COLOR_ATTACHMENT3);
    // Drawing lands in the texture of slot 3.
    device->clearColorBuffer(0, 1, 0, 1);
    device->setBackbuffer();
    EXPECT_EQ(pixel(1, 1), (Rgba{0, 255, 0, 255}));

    core::Ref<Texture2D> depth(Texture2D::create(size, size, pixel_format::Depth24Stencil8));
    ASSERT_TRUE(depth);
    core::Ref<Framebuffer> depthOnly(new Framebuffer("depth"));
    depthOnly->setAttachment(AttachmentPoint::DepthStencil, depth.get());
    ASSERT_TRUE(depthOnly->initiate());
    EXPECT_EQ(depthOnly->drawBufferCount(), 0);
    // Bound directly through GL, bypassing the device's cache. Unbinding right after returns GL to
    // the default framebuffer the device believes is bound.
    glBindFramebuffer(GL_FRAMEBUFFER, depthOnly->glName());
    GLint draw = -1, read = -1;
    glGetIntegerv(GL_DRAW_BUFFER0, &draw);
    glGetIntegerv(GL_READ_BUFFER, &read);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(draw, GL_NONE);
    // With no colour attachment, both drawing and reading are switched off.
    EXPECT_EQ(read, GL_NONE);
}

TEST_F(FramebufferGLTest, ClearsReachTheBoundTarget) {
    device->setFramebuffer(target.get());
    device->setClearColor(1, 0, 1, 1);
    device->clear(true);
    EXPECT_EQ(pixel(0, 0), (Rgba{255, 0, 255, 255}));
    device->setClearColor(0, 0, 0, 0);
    device->clear(false); // depth and stencil only
    // clear(false) leaves colour alone, so the magenta survives even though the clear colour is
    // now transparent black.
    EXPECT_EQ(pixel(0, 0), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(FramebufferGLTest, GpuProfilerReadsThePreviousFrame) {
    core::ProfilerWithStatistics<GPUProfiler> gpu("VG");
    GPUProfiler& profiler = gpu.profiler();
    core::Ref<Program> p = program(passThroughVertex, whiteFragment);
    ASSERT_TRUE(p);
    core::Ref<VertexBuffer> vb = fullScreen();
    device->setFramebuffer(target.get());
    device->setProgram(p.get());
    device->setVertexBuffer(vb.get());

    // Each frame is finished on the GPU before the next begins, so the end
    // of every frame after the first finds its predecessor's result ready
    // (end itself never waits for one).
    bool read[4] = {};
    for (int frame = 0; frame < 4; ++frame) {
        profiler.begin();
        device->drawArrays(GL_TRIANGLES, 0, 3);
        read[frame] = profiler.end();
        if (read[frame]) gpu.statistics().addSample(double(profiler.result()));
        // The query slot in use cycles 0, 1, 2, 0 over the four frames.
        EXPECT_EQ(profiler.current(), frame % 3);
        glFinish();
    }
    EXPECT_FALSE(read[0]); // nothing to read after the first frame
    // After the fourth frame, slot 0 is current and slot 2, from the third frame, is the previous
    // one.
    EXPECT_EQ(profiler.previous(), 2);
    EXPECT_TRUE(read[1] && read[2] && read[3]);
    // A software rasterizer may time a tiny frame as 0 ns: the value itself is not checked.
    EXPECT_EQ(gpu.statistics().last(), double(profiler.result()));
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace tyx::rend
