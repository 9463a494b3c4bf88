// The device against a real GL context: cached state reaches GL, transitions
// cost only the differing calls, targets, scissor and automatic matrices
// behave, and GL errors reach the log.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "RendGLFixture.h"
#include "rend/DeviceError.h"

namespace tyx::rend {
namespace {

// Fragment shader that paints every fragment with the `color` uniform; the tests set it after
// binding the program and read the result back from the target.
const char* solidFragment = "#version 330\nuniform vec4 color;\nout vec4 result;\nvoid main() { result = color; }\n";

class DeviceGLTest : public DeviceTest {
protected:
    // Builds a fresh program and vertex buffer on every call and draws three vertices with them.
    // The framebuffer and blend state the caller set beforehand stay in effect, so callers bind
    // the target and set blending first. ASSERT_TRUE here returns only from this helper, not from
    // the calling test.
    void drawSolid(const float rgba[4]) {
        core::Ref<Program> p = program(passThroughVertex, solidFragment);
        ASSERT_TRUE(p);
        core::Ref<VertexBuffer> vb = fullScreen();
        device->setProgram(p.get());
        device->setVertexBuffer(vb.get());
        p->setUniform4fv(p->findUniform("color")->location, 1, rgba);
        device->drawArrays(GL_TRIANGLES, 0, 3);
    }
};

TEST_F(DeviceGLTest, BlendingWithTheDefaultFactorsReplacesTheTarget) {
    // Enabling blending issues only glEnable: GL's factors must already be
    // the cached One/Zero, or the draw would come out black.
    device->setFramebuffer(target.get());
    // Opaque blue underneath keeps a draw that replaced the target in red apart from one that left
    // it alone or came out black.
    device->clearColorBuffer(0, 0, 1, 1);
    BlendState on;
    on.enabled = true;
    device->setBlendState(on);
    const float red[4] = {1, 0, 0, 0.5f};
    drawSolid(red);
    // With One/Zero factors the source replaces the target outright, alpha included: 0.5 × 255 is
    // stored as 128, and no blue survives.
    EXPECT_EQ(pixel(8, 8), (Rgba{255, 0, 0, 128}));
}

TEST_F(DeviceGLTest, BlendTransitionsIssueOnlyTheDifferingCalls) {
    BlendState alpha;
    alpha.enabled = true;
    alpha.srcColor = BlendFactor::SrcAlpha;
    alpha.dstColor = BlendFactor::OneMinusSrcAlpha;
    BlendState separate = alpha;
    separate.srcAlpha = BlendFactor::One;
    separate.dstAlpha = BlendFactor::OneMinusSrcAlpha;

    struct Step {
        const char* what;
        BlendState state;
        uint64_t calls;
        GLint srcAlpha; // GL's alpha source factor afterwards
    };
    // Steps run in order, each against the state the previous one left. Enabling with new colour
    // factors costs two calls and repeating it costs none. Changing only the alpha factors costs
    // one, and so does changing them back. The srcAlpha column expects GL_SRC_ALPHA under `alpha`,
    // whose own alpha factors are left as constructed.
    const Step steps[] = {
        {"enable and factors", alpha, 2, GL_SRC_ALPHA},
        {"same again", alpha, 0, GL_SRC_ALPHA},
        {"alpha factors", separate, 1, GL_ONE},
        {"back to colour factors", alpha, 1, GL_SRC_ALPHA},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The difference of the device's counter is taken, so calls made by fixture setup and
        // earlier steps are not counted.
        uint64_t before = device->stateCallCount();
        device->setBlendState(s.state);
        EXPECT_EQ(device->stateCallCount() - before, s.calls);
        GLint value = 0;
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
        EXPECT_EQ(value, s.srcAlpha);
        // Every step's state has blending enabled, so a step that issued nothing must not have
        // switched it off either.
        EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    }

    // And the result on pixels: half red over blue.
    device->setFramebuffer(target.get());
    // The device still holds `alpha` from the last step (SrcAlpha, OneMinusSrcAlpha), so the draw
    // blends over the blue clear.
    device->clearColorBuffer(0, 0, 1, 1);
    const float red[4] = {1, 0, 0, 0.5f};
    drawSolid(red);
    Rgba p = pixel(3, 3);
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_EQ(p[1], 0);
    // Worked numbers: red 255 × 0.5 + 0 × 0.5 = 127.5 and blue 0 × 0.5 + 255 × 0.5 = 127.5, so
    // both channels land on 127 or 128 depending on rounding. The ±1 tolerance covers either.
    EXPECT_NEAR(p[2], 127, 1);
}

TEST_F(DeviceGLTest, DepthStencilAndRasterizerStatesReachGL) {
    DepthStencilState ds;
    ds.depthTest = true;
    ds.depthFunc = CompareFunc::GreaterEqual;
    ds.stencilTest = true;
    ds.stencilMask = 0x0F;
    ds.stencilRef = 5;
    ds.stencilFunc = CompareFunc::Equal;
    // Both state blocks are set before any query, so each glGet reads what the device issued, not
    // a value read back from its cache.
    device->setDepthStencilState(ds);
    RasterizerState rs;
    rs.cullMode = CullMode::Front;
    rs.lineWidth = 1.05f; // within tolerance: not issued
    device->setRasterizerState(rs);

    GLint v = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &v);
    EXPECT_EQ(v, GL_GEQUAL);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &v);
    // The one stencilMask value is expected both as the write mask and as the comparison mask.
    EXPECT_EQ(v, 0x0F);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &v);
    EXPECT_EQ(v, 0x0F);
    glGetIntegerv(GL_STENCIL_REF, &v);
    EXPECT_EQ(v, 5);
    glGetIntegerv(GL_STENCIL_FUNC, &v);
    EXPECT_EQ(v, GL_EQUAL);
    glGetIntegerv(GL_CULL_FACE_MODE, &v);
    EXPECT_EQ(v, GL_FRONT);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 1.0f);
    // Any GL error raised while issuing the states above fails here, even if every value read
    // correctly.
    EXPECT_EQ(test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(DeviceGLTest, ScissorRectanglesCountFromTheTop) {
    device->setFramebuffer(target.get());
    device->clearColorBuffer(0, 0, 0, 1);
    RasterizerState rs;
    rs.scissorTest = true;
    device->setRasterizerState(rs);
    device->setScissor(0, 0, size, 4); // the top four rows
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // GL counts scissor y from the bottom. For a band of 4 rows at the top of a target `size` rows
    // high, y must be size − 4; with size 16 that is 12.
    EXPECT_EQ(box[1], size - 4);
    device->clearColorBuffer(1, 0, 0, 1);
    EXPECT_EQ(pixel(5, size - 1), (Rgba{255, 0, 0, 255})); // top row (GL counts from the bottom)
    EXPECT_EQ(pixel(5, size - 4), (Rgba{255, 0, 0, 255}));
    // The row just below the band keeps the earlier black clear, so the second clear honoured the
    // scissor.
    EXPECT_EQ(pixel(5, size - 5), (Rgba{0, 0, 0, 255}));
}

TEST_F(DeviceGLTest, FramebufferSwitchesSetTargetAndViewport) {
    device->setFramebuffer(target.get());
    // targetHeight follows the size of the framebuffer just bound.
    EXPECT_EQ(device->targetHeight(), size);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], size);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), target->glName());

    // Null unbinds but leaves viewport and target size alone.
    device->setFramebuffer(nullptr);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], size);
    EXPECT_EQ(device->targetHeight(), size);

    // By name through the manager; back to the window with setBackbuffer.
    ASSERT_TRUE(FramebufferManager::instance()->insert(target.get()));
    device->setFramebuffer("target");
    EXPECT_EQ(device->currentFramebuffer(), target.get());
    // Unlike setFramebuffer(nullptr) above, setBackbuffer also restores the window's size, which
    // is 64 here, for both targetHeight and the viewport.
    device->setBackbuffer();
    EXPECT_EQ(device->currentFramebuffer(), nullptr);
    EXPECT_EQ(device->targetHeight(), 64);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 64);
    // An unknown name binds nothing.
    device->setFramebuffer("no such target");
    // The backbuffer was already current, so the failed lookup left the device where it was.
    EXPECT_EQ(device->currentFramebuffer(), nullptr);
}

TEST_F(DeviceGLTest, ResetOfACleanDeviceIssuesNothing) {
    uint64_t before = device->stateCallCount();
    // Reset compares against the cache. When nothing differs from the defaults it issues no state
    // calls at all.
    device->resetDevice();
    EXPECT_EQ(device->stateCallCount(), before);
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    // The default vertex array is still bound after a reset.
    EXPECT_EQ(GLuint(vao), device->defaultVertexArray()->name());
}

TEST_F(DeviceGLTest, ResetReturnsBoundStateToDefaults) {
    core::Ref<Program> p = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(p);
    device->setProgram(p.get());
    device->setSampler(3, color.get());
    device->setRasterizerDiscard(true);
    BlendState on;
    on.enabled = true;
    device->setBlendState(on);
    // The matrix is changed in place, with no device call. Reset must still put back the
    // default-constructed value checked below.
    device->matrices[0].m[0][0] = 7;

    device->resetDevice();
    EXPECT_EQ(device->currentProgram(), nullptr);
    GLint v = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &v);
    EXPECT_EQ(v, 0);
    // The binding query needs unit 3 to be active. This glActiveTexture goes straight to GL, so
    // the device does not see it.
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(glIsEnabled(GL_RASTERIZER_DISCARD), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(device->matrices[0], math::Mat4{});
}

TEST_F(DeviceGLTest, FourByteIndicesDrawAsUnsignedInt) {
    core::Ref<Program> p = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(p);
    core::Ref<VertexBuffer> vb = fullScreen();
    // The argument 4 asks for four-byte indices, which the device must turn into GL_UNSIGNED_INT
    // when the buffer is bound.
    core::Ref<IndexBuffer> ib(IndexBuffer::create(4));
    const uint32_t indices[3] = {0, 1, 2};
    ib->refill(sizeof indices, indices, BufferUsage::StaticDraw);
    device->setFramebuffer(target.get());
    device->clearColorBuffer(0, 0, 0, 1);
    device->setProgram(p.get());
    device->setVertexBuffer(vb.get());
    device->setIndexBuffer(ib.get());
    EXPECT_EQ(device->indexType(), GLenum(GL_UNSIGNED_INT));
    const float green[4] = {0, 1, 0, 1};
    p->setUniform4fv(p->findUniform("color")->location, 1, green);
    // Read as 16-bit, these indices would make the degenerate triangle 0, 0, 1.
    device->drawElements(GL_TRIANGLES, 3);
    EXPECT_EQ(pixel(8, 8), (Rgba{0, 255, 0, 255}));
}

TEST_F(DeviceGLTest, ProjectionMatrixIsUploadedRowByRow) {
    core::Ref<Program> p =
        program("#version 330\nlayout (location = 0) in vec2 POSITION;\nuniform mat4 ProjectionMatrix;\n"
                "void main() { gl_Position = ProjectionMatrix * vec4(POSITION, 0.0, 1.0); }\n",
                solidFragment);
    ASSERT_TRUE(p);
    // The test expects bit 0 of knownUniforms to mark ProjectionMatrix as a uniform the program
    // recognised.
    EXPECT_TRUE(p->knownUniforms() & 1u);
    // Shift right by one clip unit: the translation sits at the end of row 0.
    device->matrices[Device::Projection].m[0][3] = 1.0f;
    core::Ref<VertexBuffer> vb = triangle({-1, -1, 0, -1, -1, 1}); // lower-left quarter
    device->setFramebuffer(target.get());
    device->clearColorBuffer(0, 0, 0, 1);
    device->setProgram(p.get());
    // Nothing hands the matrix over explicitly, so the draw itself must upload it.
    device->setVertexBuffer(vb.get());
    const float white[4] = {1, 1, 1, 1};
    p->setUniform4fv(p->findUniform("color")->location, 1, white);
    device->drawArrays(GL_TRIANGLES, 0, 3);
    // Worked numbers: x = −1 and 0 become 0 and 1, moving the triangle from the lower-left quarter
    // to the lower-right one. Pixel (9, 1) is now covered and (1, 1) is empty again.
    EXPECT_EQ(pixel(9, 1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixel(1, 1), (Rgba{0, 0, 0, 255}));
}

TEST_F(DeviceGLTest, GLErrorsAreLoggedWithSourceOperationAndName) {
    LogCapture log;
    // GL must refuse this capability value with GL_INVALID_ENUM, which the next check picks up.
    glEnable(0x7FFF);
    EXPECT_EQ(CheckGLError("rend\\Device", "tyx::rend::Device::setBlendState", 42, "detail text"),
              GLenum(GL_INVALID_ENUM));
    // The first check took the pending error from GL, so this one finds none and writes nothing to
    // the log, as the search for "+43" confirms.
    EXPECT_EQ(CheckGLError("rend\\Device", "tyx::rend::Device::setBlendState", 43), GLenum(GL_NO_ERROR));

    // A uniform setter names the program on the next line.
    core::Ref<Program> p = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(p);
    device->setProgram(p.get());
    p->setUniform1f(p->findUniform("color")->location, 1.0f); // wrong type: vec4
    std::string text = log.text();
    // Expected log layout: source, " : ", operation, " +" and line on one line; a tab and the
    // error name on the next; then the detail text.
    EXPECT_NE(text.find("rend\\Device : tyx::rend::Device::setBlendState +42\n\tGL_INVALID_ENUM\ndetail text\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("+43"), std::string::npos);
    EXPECT_NE(text.find("tyx::rend::Program::setUniform1f"), std::string::npos);
    EXPECT_NE(text.find("GL_INVALID_OPERATION\ntest\n"), std::string::npos) << text;
}

TEST_F(DeviceGLTest, ProgramSwitchesReturnToTheDefaultVertexArray) {
    core::Ref<Program> a = program(passThroughVertex, solidFragment);
    core::Ref<Program> b = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(a && b);
    core::Ref<VertexArrayObject> own(new VertexArrayObject);
    // initiate must succeed before the array has a GL name the device can bind.
    ASSERT_TRUE(own->initiate());
    auto bound = [] {
        GLint vao = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        return GLuint(vao);
    };
    device->setProgram(a.get());
    device->setVertexArray(own.get());
    EXPECT_EQ(bound(), own->name());
    // Switching programs rebinds the default vertex array, so an array chosen while `a` was
    // current does not carry over to `b`.
    device->setProgram(b.get());
    EXPECT_EQ(bound(), device->defaultVertexArray()->name());
}

TEST_F(DeviceGLTest, BuildingAProgramMidFrameKeepsTheBoundOne) {
    // The device skips setProgram for the program it believes is bound, so
    // building another one must not leave GL without it.
    core::Ref<Program> bound = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(bound);
    core::Ref<VertexBuffer> vb = fullScreen();
    device->setFramebuffer(target.get());
    device->clearColorBuffer(0, 0, 0, 1);
    device->setProgram(bound.get());
    device->setVertexBuffer(vb.get());
    core::Ref<Program> built = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(built);
    device->setProgram(bound.get()); // skipped: already current
    const float blue[4] = {0, 0, 1, 1};
    bound->setUniform4fv(bound->findUniform("color")->location, 1, blue);
    device->drawArrays(GL_TRIANGLES, 0, 3);
    // Blue proves GL still had `bound` current at draw time, even though the device skipped the
    // second setProgram.
    EXPECT_EQ(pixel(8, 8), (Rgba{0, 0, 255, 255}));
}

TEST_F(DeviceGLTest, RefillingTheBoundIndexBufferKeepsItBound) {
    // The element-array binding lives in the vertex array: clearing it after
    // an upload would leave the device's cached index buffer unbound.
    core::Ref<Program> p = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(p);
    core::Ref<VertexBuffer> vb = fullScreen();
    core::Ref<IndexBuffer> ib(IndexBuffer::create(2));
    const uint16_t indices[3] = {0, 1, 2};
    ib->refill(sizeof indices, indices, BufferUsage::DynamicDraw);
    device->setFramebuffer(target.get());
    device->clearColorBuffer(0, 0, 0, 1);
    device->setProgram(p.get());
    device->setVertexBuffer(vb.get());
    device->setIndexBuffer(ib.get());
    ib->refill(sizeof indices, indices, BufferUsage::DynamicDraw); // same size: replaced in place
    EXPECT_EQ(ib->usage(), BufferUsage::DynamicDraw);
    // A different size and no data, so the buffer's storage is reallocated and left unfilled.
    vb->refill(48, nullptr, BufferUsage::StreamDraw); // another buffer's upload in between
    // 24 bytes are six floats, or three xy vertices. The triangle (−1,−1), (3,−1), (−1,3) covers
    // the whole viewport.
    vb->refill(24, std::array<float, 6>{-1, -1, 3, -1, -1, 3}.data(), BufferUsage::StaticDraw);
    EXPECT_EQ(vb->size(), 24);
    EXPECT_EQ(vb->usage(), BufferUsage::StaticDraw);
    device->setIndexBuffer(ib.get()); // skipped: already current
    const float red[4] = {1, 0, 0, 1};
    p->setUniform4fv(p->findUniform("color")->location, 1, red);
    device->drawElements(GL_TRIANGLES, 3);
    // A red pixel proves the index buffer was still attached when drawElements ran.
    EXPECT_EQ(pixel(8, 8), (Rgba{255, 0, 0, 255}));
}

// Textures are made and filled while a draw is being set up: the device puts
// back what it bound on the active unit, and forgets a unit it cleared.
TEST_F(DeviceGLTest, UploadsKeepTheTexturesBoundForTheDraw) {
    // Side effect: the lambda leaves `unit` as GL's active texture unit.
    auto boundOn = [](int unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLint name = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return GLuint(name);
    };
    device->setSampler(1, color.get());
    device->setSampler(2, color.get());
    // The active unit is the one used by the last setSampler call.
    EXPECT_EQ(device->activeTextureUnit(), 2);
    core::Ref<Texture2D> made(Texture2D::create(4, 4, pixel_format::RGBA8)); // binds and unbinds on unit 2
    device->bindForUpload(*made);
    // The upload bound `made` on unit 2, and the restore must put `color` back there.
    device->restoreTextureBinding();
    EXPECT_EQ(boundOn(2), color->glName());

    // Clearing unbinds unit 2 and also drops what the device recorded for it.
    device->clearSampler(2);
    EXPECT_EQ(boundOn(2), 0u);
    device->bindForUpload(*made);
    device->restoreTextureBinding(); // nothing recorded on unit 2 any more
    EXPECT_EQ(boundOn(2), 0u);
    // Unit 1 was never touched by the uploads or the clear.
    EXPECT_EQ(boundOn(1), color->glName());
}

// Buffers filled by name leave every binding alone, before their first bind too.
TEST_F(DeviceGLTest, BufferUploadsChangeNoBinding) {
    core::Ref<VertexBuffer> bound = fullScreen();
    core::Ref<Program> p = program(passThroughVertex, solidFragment);
    ASSERT_TRUE(p);
    device->setProgram(p.get());
    device->setVertexBuffer(bound.get());
    // Created but never bound, so the upload must work on a buffer that has never had a binding.
    core::Ref<VertexBuffer> fresh(VertexBuffer::create());
    const std::array<float, 6> xy{-1, -1, 3, -1, -1, 3};
    device->uploadBuffer(*fresh, sizeof xy, xy.data(), BufferUsage::DynamicDraw);
    EXPECT_EQ(fresh->size(), int64_t(sizeof xy));
    std::array<float, 6> back{};
    // The buffer is read back by name, so no binding is needed to check its contents.
    glGetNamedBufferSubData(fresh->name(), 0, sizeof back, back.data());
    EXPECT_EQ(back, xy);
    GLint name = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &name);
    // The vertex buffer bound before the upload is still the array buffer.
    EXPECT_EQ(GLuint(name), bound->name());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(DeviceErrorNamesTest, CodesHaveTheirNames) {
    EXPECT_STREQ(glErrorName(GL_INVALID_FRAMEBUFFER_OPERATION), "GL_INVALID_FRAMEBUFFER_OPERATION");
    // Codes with no entry fall back to a fixed string instead of returning null.
    EXPECT_STREQ(glErrorName(0x1234), "UNKNOWN GL ERROR");
    EXPECT_STREQ(framebufferStatusName(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE), "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE");
    EXPECT_STREQ(framebufferStatusName(0x1234), "UNKNOWN FRAMEBUFFER ERROR");
}

} // namespace
} // namespace tyx::rend
