#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/Log.h"
#include "core/Ref.h"
#include "rend/Device.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/Texture2D.h"
#include "support/TempDir.h"
#include "support/gl/GLTest.h"

namespace tyx::rend {

// Captures the process-wide log into a temporary file for one test.
class LogCapture {
public:
    LogCapture() { core::Log::instance().open(dir_.file("demo.log")); }
    ~LogCapture() { core::Log::instance().close(); }
    std::string text() const { return test::readFile(dir_.file("demo.log")); }

private:
    test::TempDir dir_;
};

// An initiated device drawing into a 16 x 16 RGBA8 framebuffer "target".
class DeviceTest : public test::GLTest {
protected:
    static constexpr int size = 16;

    void SetUp() override {
        test::GLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        device = new Device;
        ASSERT_TRUE(device->initiate());
        device->setBackbufferSize(64, 64);
        color = Texture2D::create(size, size, pixel_format::RGBA8);
        ASSERT_TRUE(color);
        target = new Framebuffer("target");
        target->setAttachment(AttachmentPoint::Color0, color.get());
        ASSERT_TRUE(target->initiate());
    }

    void TearDown() override {
        if (device) device->resetDevice();
        target.reset();
        color.reset();
        device.reset();
        test::GLTest::TearDown();
    }

    // A program of the loader's sources (any "#version" line becomes 460 core);
    // null with a test failure when it does not build.
    core::Ref<Program> program(const std::string& vertex, const std::string& fragment,
                               const std::string& preamble = "") {
        ShaderLoader loader;
        core::Ref<Program> p(new Program("test"));
        p->setShader(loader.loadFromString(vertex, ShaderStage::Vertex, preamble));
        p->setShader(loader.loadFromString(fragment, ShaderStage::Fragment, preamble));
        if (!p->compile()) {
            ADD_FAILURE() << "program did not build";
            return nullptr;
        }
        return p;
    }

    // Three POSITION vertices (x, y pairs in clip space), counter-clockwise.
    core::Ref<VertexBuffer> triangle(std::array<float, 6> xy) {
        core::Ref<VertexBuffer> vb(VertexBuffer::create());
        vb->addAttribute(VertexSemantic::Position, 0, 2, 8);
        vb->setStride(8);
        vb->refill(int64_t(sizeof xy), xy.data(), BufferUsage::StaticDraw);
        return vb;
    }
    core::Ref<VertexBuffer> fullScreen() { return triangle({-1, -1, 3, -1, -1, 3}); }

    std::array<uint8_t, 4> pixel(int x, int y) const { return test::readPixel(target->glName(), x, y); }

    core::Ref<Device> device;
    core::Ref<Texture2D> color;
    core::Ref<Framebuffer> target;
};

// Vertex stage shared by the tests: positions through unchanged.
inline const char* passThroughVertex =
    "#version 330\nlayout (location = 0) in vec2 POSITION;\nvoid main() { gl_Position = vec4(POSITION, 0.0, 1.0); }\n";

using Rgba = std::array<uint8_t, 4>;

} // namespace tyx::rend
