#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Ref.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/RenderBuffer.h"
#include "rend/Texture2D.h"
#include "support/TempDir.h"
#include "support/gl/GLTest.h"
#include "vg/Context.h"

namespace tyx::vg::test {

using Rgba = std::array<uint8_t, 4>;

// Pixels read back from the 1280 x 720 target, rows top-down as on the
// surface (row 0 is the top of the surface).
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Rgba at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// Captures the process-wide log into a temporary file while it lives.
class LogCapture {
public:
    LogCapture() { core::Log::instance().open(dir_.file("demo.log")); }
    ~LogCapture() { core::Log::instance().close(); }
    std::string text() const { return tyx::test::readFile(dir_.file("demo.log")); }

private:
    tyx::test::TempDir dir_;
};

// A device and an initiated drawing context rendering into a 4-sample
// 1280 x 720 RGBA8 target with a depth-stencil buffer, resolved into a
// single-sample texture for reading back. Made once per test suite (the
// context compiles 58 programs) and released after it.
class ContextGLTest : public tyx::test::GLTest {
protected:
    static constexpr int width = Context::surfaceWidth;
    static constexpr int height = Context::surfaceHeight;

    static void TearDownTestSuite() {
        if (context_) context_->terminate();
        context_.reset();
        resolve_.reset();
        resolveColor_.reset();
        target_.reset();
        if (device_) device_->resetDevice();
        device_.reset();
    }

    void SetUp() override {
        tyx::test::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!context_) makeShared();
        ASSERT_TRUE(context_) << "the drawing context did not initiate";
        Context& c = *context_;
        c.pathUserToSurface = c.imageUserToSurface = c.fillPaintMatrix = c.strokePaintMatrix = c.glyphUserToSurface =
            math::Mat3::identity();
        c.colorXformEnabled = false;
        c.clearColor = {0, 0, 0, 0};
        c.clearColorEnabled = true;
        c.setPaint(Context::FillMode | Context::StrokeMode, nullptr);
        c.setBlendMode(1);
        c.resetCaches();
        // The harness unbinds program and framebuffer behind the device's
        // back between tests: start from the device's defaults.
        device_->resetDevice();
        device_->setFramebuffer(nullptr);
        device_->setFramebuffer(target_.get());
    }

    Context& context() { return *context_; }
    rend::Device& device() { return *device_; }

    // One frame: clear, `draw`, end, resolve and read back.
    Frame render(const std::function<void(Context&)>& draw) {
        context_->beginFrame();
        draw(*context_);
        context_->endFrame();
        return readBack();
    }

    Frame readBack() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->glName());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_->glName());
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_->glName());
        Frame f{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
        std::vector<uint8_t> rows(f.rgba.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        for (int y = 0; y < height; ++y)
            std::copy_n(rows.data() + size_t(height - 1 - y) * width * 4, size_t(width) * 4,
                        f.rgba.data() + size_t(y) * width * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The device believes the target is still bound for drawing.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_->glName());
        return f;
    }

private:
    static void makeShared() {
        device_ = new rend::Device;
        if (!device_->initiate()) return;
        device_->setBackbufferSize(width, height);
        core::Ref<rend::Texture> color(rend::MultiSampleRenderBuffer::create(4, rend::pixel_format::RGBA8));
        core::Ref<rend::Texture> depth(rend::MultiSampleRenderBuffer::create(4, rend::pixel_format::Depth24Stencil8));
        if (!color || !depth) return;
        target_ = new rend::Framebuffer("vg_test_target");
        target_->setAttachment(rend::AttachmentPoint::Color0, color.get());
        target_->setAttachment(rend::AttachmentPoint::DepthStencil, depth.get());
        if (!target_->initiate()) return;
        resolveColor_ = rend::Texture2D::create(width, height, rend::pixel_format::RGBA8);
        resolve_ = new rend::Framebuffer("vg_test_resolve");
        resolve_->setAttachment(rend::AttachmentPoint::Color0, resolveColor_.get());
        if (!resolve_->initiate()) return;
        core::Ref<Context> context(new Context);
        if (context->initiate(device_.get())) context_ = context;
    }

    static inline core::Ref<rend::Device> device_;
    static inline core::Ref<rend::Framebuffer> target_;
    static inline core::Ref<rend::Texture2D> resolveColor_;
    static inline core::Ref<rend::Framebuffer> resolve_;
    static inline core::Ref<Context> context_;
};

inline bool near(Rgba a, Rgba b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[size_t(i)]) - int(b[size_t(i)])) > tolerance) return false;
    return true;
}

inline std::string show(Rgba c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}

inline uint8_t toByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
inline Rgba toRgba(const math::Vec4& c) { return {toByte(c.x), toByte(c.y), toByte(c.z), toByte(c.w)}; }

} // namespace tyx::vg::test
