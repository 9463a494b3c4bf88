#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Object.h"
#include "core/Ref.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "rend/BufferObject.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/RenderState.h"
#include "rend/Sampler.h"
#include "rend/Texture.h"
#include "rend/VertexArrayObject.h"

namespace tyx::rend {

// The one object through which the system talks to OpenGL. It caches the
// fixed-function state (blend, depth-stencil, rasterizer), the render target,
// program, buffers and vertex array, and issues a GL call only for what
// differs from the cache. The caches hold only while every change of that
// state goes through the device.
//
// Lifecycle: construct once the context is current, initiate, resetDevice
// before each frame and at shutdown, release last.
class Device : public core::Object {
public:
    static constexpr int matrixCount = 11;
    static constexpr int normalMatrixCount = 4;
    // Uniform names of `matrices` and `normalMatrices`, in slot order: the
    // first entries of the program's well-known uniform names.
    static const char* matrixName(int slot) { return wellKnownUniformNames[slot]; }
    static const char* normalMatrixName(int slot) { return wellKnownUniformNames[matrixCount + slot]; }
    static_assert(matrixCount + normalMatrixCount == wellKnownUniformCount);
    enum MatrixSlot {
        Projection,
        ProjectionInverse,
        ModelView,
        ModelViewInverse,
        ModelViewProjection,
        ModelViewProjectionInverse,
        View,
        ViewInverse,
        TextureMatrix,
        World,
        Shadow
    };

    Device() = default;
    ~Device() override;

    // Installs the process-wide managers, caches the default state, creates
    // and binds the default vertex array and puts GL into the default state.
    bool initiate();
    // Releases everything held, managers included; issues no GL call itself.
    void terminate();
    // Back to the default state (only differing state is issued), identity
    // matrices, nothing bound but the current framebuffer.
    void resetDevice();

    void setBlendState(const BlendState& state);
    void resetBlendMulti();
    void setDepthStencilState(const DepthStencilState& state);
    void setRasterizerState(const RasterizerState& state);

    // Null unbinds the current framebuffer and leaves target size and
    // viewport alone; setBackbuffer is the way back to the window.
    void setFramebuffer(Framebuffer* framebuffer);
    void setFramebuffer(const std::string& name);
    void setBackbuffer();
    // Copies the colour of framebuffer `from` into `to` (both by name, same
    // rectangle; resolves multisampling). Unknown names are logged and skipped.
    void blitFramebuffer(const std::string& to, const std::string& from);
    void blitFramebuffer(Framebuffer& to, Framebuffer& from);

    void setViewport(int x, int y, int width, int height);
    // Top-left origin: y counts down from the top of the current target.
    void setScissor(int x, int y, int width, int height);

    void setClearColor(float r, float g, float b, float a);
    void setClearDepth(double depth);
    void setClearStencil(int value);
    // Clears depth and stencil, and colour when asked.
    void clear(bool color);
    void clearColorBuffer(float r, float g, float b, float a);
    void clearDepthStencilBuffer(float depth, int stencil);

    // Switching programs disables the old program's attribute arrays and
    // forgets the bound buffers, so bind the program before its buffers.
    void setProgram(Program* program);
    void setVertexBuffer(VertexBuffer* buffer);
    void setIndexBuffer(IndexBuffer* buffer);
    // Re-specifies the buffer's store from `data` by its name: no binding
    // changes, so the cached vertex and index buffers stay bound.
    void uploadBuffer(BufferObject& buffer, int64_t byteSize, const void* data, BufferUsage usage);
    // Binds `vao` in place of the default vertex array (null: the default).
    void setVertexArray(VertexArrayObject* vao);
    void restoreDefaultVertexArray();
    // Binds `texture` to `unit` and records the binding for resetDevice.
    void setSampler(int unit, Texture* texture);
    // Unbinds the texture recorded on `unit` (the 2-D target when none is)
    // and forgets the record.
    void clearSampler(int unit);
    // Binds a sampler object to `unit`; null unbinds. Nothing is recorded:
    // programs unbind their own sampler objects when released.
    void setSamplerObject(int unit, Sampler* sampler);
    // Texture creation and uploads bind on the active unit. bindForUpload
    // binds `texture` there without recording it; restoreTextureBinding then
    // puts back the 2-D texture recorded on the active unit (none when none
    // is), so a draw being set up keeps its textures without asking GL.
    void bindForUpload(Texture& texture);
    void restoreTextureBinding();
    // glBindBufferBase on the buffer's target, recorded for resetDevice.
    void bindBufferBase(BufferObject* buffer, GLuint index);

    // `firstIndex` counts indices of the bound index buffer's size.
    void drawElements(GLenum primitive, GLsizei indexCount, int64_t firstIndex = 0);
    void drawArrays(GLenum primitive, GLint first, GLsizei count);

    void setRasterizerDiscard(bool on);
    void programPointSize(bool on);

    // Window framebuffer size (set by the application on every resize).
    void setBackbufferSize(int width, int height);
    void setMultisampleBackbuffer(bool on) { multisampleBackbuffer_ = on; }

    const RenderStateCache& stateCache() const { return state_; }
    // Fixed-function state calls issued so far (blend, depth-stencil,
    // rasterizer and the default set); lets callers see what a change cost.
    uint64_t stateCallCount() const { return stateCallCount_; }
    GLenum indexType() const { return indexType_; }
    int indexSize() const { return indexSize_; }
    // The texture unit of the last glActiveTexture, which only the device issues.
    int activeTextureUnit() const { return activeTextureUnit_; }
    int backbufferWidth() const { return backbufferWidth_; }
    int backbufferHeight() const { return backbufferHeight_; }
    int targetWidth() const { return targetWidth_; }
    int targetHeight() const { return targetHeight_; }
    Framebuffer* currentFramebuffer() const { return currentFramebuffer_.get(); }
    Program* currentProgram() const { return currentProgram_.get(); }
    VertexBuffer* currentVertexBuffer() const { return currentVertexBuffer_.get(); }
    IndexBuffer* currentIndexBuffer() const { return currentIndexBuffer_.get(); }
    VertexArrayObject* defaultVertexArray() const { return defaultVertexArray_.get(); }
    bool rasterizerDiscard() const { return rasterizerDiscard_; }
    bool programPointSizeEnabled() const { return programPointSize_; }

    // Row by row (uploaded with transpose); callers write them directly.
    std::array<math::Mat4, matrixCount> matrices{};
    std::array<math::Mat3, normalMatrixCount> normalMatrices{};

private:
    void issue(const StateCommandList& commands, const char* operation);
    void setDefaultOpenGLState();
    // `operation` labels the error checks: the public call releasing it.
    void releaseProgram(const char* operation);
    void uploadAutomaticMatrices(Program& program);
    void activateTextureUnit(int unit, const char* operation);
    Texture* recordedTexture(int unit) const;

    RenderStateCache state_;
    StateCommandList commands_;
    uint64_t stateCallCount_ = 0;

    core::Ref<Framebuffer> currentFramebuffer_;
    core::Ref<Program> currentProgram_;
    core::Ref<VertexBuffer> currentVertexBuffer_;
    core::Ref<IndexBuffer> currentIndexBuffer_;
    core::Ref<VertexArrayObject> boundVertexArray_;
    core::Ref<VertexArrayObject> defaultVertexArray_;
    std::vector<std::pair<core::Ref<Texture>, int>> textureBindings_;
    std::vector<std::pair<core::Ref<BufferObject>, GLuint>> bufferBindings_;

    GLenum indexType_ = GL_UNSIGNED_SHORT;
    int indexSize_ = 2;
    int activeTextureUnit_ = 0;
    int backbufferWidth_ = 1;
    int backbufferHeight_ = 1;
    int targetWidth_ = 1;
    int targetHeight_ = 1;
    bool multisampleBackbuffer_ = false;
    bool rasterizerDiscard_ = false;
    bool programPointSize_ = false;
};

} // namespace tyx::rend
