/*
 * Turns rendering requests into OpenGL calls and keeps a record of what is bound, so it can skip
 * repeat binds and undo bindings later. State objects go through `state_`, which fills the reused
 * `commands_` list; `issue` runs each `StateCommand` through `execute`, checks for a GL error and
 * counts the call. The framebuffer, program, vertex buffer, index buffer and vertex array are held
 * as `Ref`s and compared by pointer before any GL call. Texture and base-buffer bindings are kept
 * in lists that `resetDevice` walks to unbind them. `setProgram` must come before
 * `setVertexBuffer`, because attribute pointers are looked up in the current program and a program
 * switch drops the cached buffers.
 */
#include "rend/Device.h"

#include "core/Log.h"
#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {

// Source tag passed to `CheckGLError` and the log for every report made in this file.
constexpr const char* sourceName = "rend\\Device";

// Maps one command to its GL call: `e` carries enum and integer operands, `f` carries
// floating-point ones, and each case reads as many as its GL function takes. An `op` value with no
// case issues nothing.
void execute(const StateCommand& c) {
    switch (c.op) {
    case StateOp::Enable: glEnable(c.e[0]); break;
    case StateOp::Disable: glDisable(c.e[0]); break;
    case StateOp::Disablei: glDisablei(c.e[0], c.e[1]); break;
    case StateOp::BlendFunc: glBlendFunc(c.e[0], c.e[1]); break;
    case StateOp::BlendFuncSeparate: glBlendFuncSeparate(c.e[0], c.e[1], c.e[2], c.e[3]); break;
    case StateOp::BlendEquation: glBlendEquation(c.e[0]); break;
    case StateOp::ColorMask:
        glColorMask(GLboolean(c.e[0]), GLboolean(c.e[1]), GLboolean(c.e[2]), GLboolean(c.e[3]));
        break;
    case StateOp::DepthFunc: glDepthFunc(c.e[0]); break;
    case StateOp::DepthMask: glDepthMask(GLboolean(c.e[0])); break;
    case StateOp::DepthRange: glDepthRange(c.f[0], c.f[1]); break;
    case StateOp::StencilOp: glStencilOp(c.e[0], c.e[1], c.e[2]); break;
    case StateOp::StencilMask: glStencilMask(c.e[0]); break;
    // The reference value is signed in GL, so the second operand is cast to `GLint`.
    case StateOp::StencilFunc: glStencilFunc(c.e[0], GLint(c.e[1]), c.e[2]); break;
    case StateOp::FrontFace: glFrontFace(c.e[0]); break;
    case StateOp::CullFace: glCullFace(c.e[0]); break;
    case StateOp::PointSize: glPointSize(c.f[0]); break;
    case StateOp::LineWidth: glLineWidth(c.f[0]); break;
    case StateOp::ClampColor: glClampColor(c.e[0], c.e[1]); break;
    case StateOp::PolygonOffset: glPolygonOffset(c.f[0], c.f[1]); break;
    }
}

} // namespace

// Goes through `terminate`, so a device that is only destroyed still drops its bindings and
// uninstalls the managers.
Device::~Device() { terminate(); }

// Checks for a GL error after every command, not once per list, so an error is reported against
// the caller's `operation`; `stateCallCount_` grows by the size of the list.
void Device::issue(const StateCommandList& commands, const char* operation) {
    for (const StateCommand& c : commands) {
        execute(c);
        CheckGLError(sourceName, operation, __LINE__);
        ++stateCallCount_;
    }
}

// The managers are installed before anything else. The index format goes back to 16-bit and the
// state cache is reset to its defaults before `setDefaultOpenGLState` issues the default commands.
// Always returns true.
bool Device::initiate() {
    ProgramManager::install(new ProgramManager);
    FramebufferManager::install(new FramebufferManager);
    TextureManager::install(new TextureManager);
    MeshManager::install(new MeshManager);
    VAOCache::install(new VAOCache);

    indexType_ = GL_UNSIGNED_SHORT;
    indexSize_ = 2;
    state_.resetToDefaults();

    // `boundVertexArray_` tracks only a non-default vertex array, so it is cleared here even
    // though a vertex array is now bound. `restoreDefaultVertexArray` relies on this to know when
    // `glBindVertexArray(0)` is needed.
    defaultVertexArray_ = new VertexArrayObject;
    defaultVertexArray_->initiate();
    defaultVertexArray_->bind();
    boundVertexArray_.reset();
    // Makes `activeTextureUnit_` agree with GL from the start.
    activateTextureUnit(0, "tyx::rend::Device::initiate");

    setDefaultOpenGLState();
    return true;
}

void Device::setDefaultOpenGLState() {
    // `commands_` is a scratch list shared by every state change: clear it, let the cache fill it,
    // then issue it.
    commands_.clear();
    RenderStateCache::defaultCommands(commands_);
    issue(commands_, "tyx::rend::Device::setDefaultOpenGLState");
}

// Drops every cached reference before installing null managers; the GL objects held here are
// released through their references.
void Device::terminate() {
    currentFramebuffer_.reset();
    currentProgram_.reset();
    currentVertexBuffer_.reset();
    currentIndexBuffer_.reset();
    boundVertexArray_.reset();
    defaultVertexArray_.reset();
    textureBindings_.clear();
    bufferBindings_.clear();
    ProgramManager::install(nullptr);
    FramebufferManager::install(nullptr);
    TextureManager::install(nullptr);
    MeshManager::install(nullptr);
    VAOCache::install(nullptr);
}

void Device::setBlendState(const BlendState& s) {
    commands_.clear();
    // The cache decides which commands reach GL; `stateCallCount_` rises only by the commands it
    // produced.
    state_.setBlendState(s, commands_);
    issue(commands_, "tyx::rend::Device::setBlendState");
}

void Device::resetBlendMulti() {
    commands_.clear();
    state_.resetBlendMulti(commands_);
    issue(commands_, "tyx::rend::Device::resetBlendMulti");
}

void Device::setDepthStencilState(const DepthStencilState& s) {
    commands_.clear();
    state_.setDepthStencilState(s, commands_);
    issue(commands_, "tyx::rend::Device::setDepthStencilState");
}

void Device::setRasterizerState(const RasterizerState& s) {
    commands_.clear();
    state_.setRasterizerState(s, commands_);
    issue(commands_, "tyx::rend::Device::setRasterizerState");
}

void Device::setFramebuffer(Framebuffer* fb) {
    // The same pointer returns at once, and null against null also does nothing. Otherwise the old
    // target is unbound before the new one is bound. Example: a 512×256 framebuffer sets viewport
    // and scissor to 0,0,512,256, and `setScissor` then flips against a height of 256.
    if (currentFramebuffer_ == fb) return;
    if (currentFramebuffer_) {
        currentFramebuffer_->unbind();
        currentFramebuffer_.reset();
    }
    if (!fb) return;
    currentFramebuffer_ = fb;
    targetWidth_ = fb->width();
    targetHeight_ = fb->height();
    fb->bind();
    glViewport(0, 0, targetWidth_, targetHeight_);
    glScissor(0, 0, targetWidth_, targetHeight_);
    TYX_CHECK_GL("tyx::rend::Device::setFramebuffer");
}

void Device::setFramebuffer(const std::string& name) {
    FramebufferManager* manager = FramebufferManager::instance();
    setFramebuffer(manager ? manager->find(name) : nullptr);
}

void Device::setBackbuffer() {
    // Does nothing while the window is already the target, so `GL_MULTISAMPLE` is re-enabled only
    // when coming back from a framebuffer.
    if (!currentFramebuffer_) return;
    targetWidth_ = backbufferWidth_;
    targetHeight_ = backbufferHeight_;
    currentFramebuffer_->unbind();
    currentFramebuffer_.reset();
    glViewport(0, 0, targetWidth_, targetHeight_);
    glScissor(0, 0, targetWidth_, targetHeight_);
    if (multisampleBackbuffer_) glEnable(GL_MULTISAMPLE);
    TYX_CHECK_GL("tyx::rend::Device::setBackbuffer");
}

void Device::blitFramebuffer(const std::string& to, const std::string& from) {
    FramebufferManager* manager = FramebufferManager::instance();
    Framebuffer* draw = manager ? manager->find(to) : nullptr;
    Framebuffer* read = manager ? manager->find(from) : nullptr;
    // When both names are unknown, only `to` appears in the message.
    if (!draw || !read) {
        core::Log::instance().writeError(sourceName, "tyx::rend::Device::blitFramebuffer", __LINE__,
                                         "Unknown framebuffer " + (draw ? from : to));
        return;
    }
    blitFramebuffer(*draw, *read);
}

void Device::blitFramebuffer(Framebuffer& to, Framebuffer& from) {
    // `from` is read and `to` is drawn; the source's full size is used for both rectangles, with
    // linear filtering.
    glBlitNamedFramebuffer(from.glName(), to.glName(), 0, 0, from.width(), from.height(), 0, 0, from.width(),
                           from.height(), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    TYX_CHECK_GL("tyx::rend::Device::blitFramebuffer");
}

void Device::setViewport(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    TYX_CHECK_GL("tyx::rend::Device::setViewport");
}

void Device::setScissor(int x, int y, int width, int height) {
    // Converts a top-left origin to GL's bottom-left origin. Example: target height 600, y 100,
    // height 50 gives a GL y of 600 − 100 − 50 = 450.
    glScissor(x, targetHeight_ - y - height, width, height);
    TYX_CHECK_GL("tyx::rend::Device::setScissor");
}

void Device::setClearColor(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    TYX_CHECK_GL("tyx::rend::Device::setClearColor");
}

void Device::setClearDepth(double depth) {
    glClearDepth(depth);
    TYX_CHECK_GL("tyx::rend::Device::setClearDepth");
}

void Device::setClearStencil(int value) {
    glClearStencil(value);
    TYX_CHECK_GL("tyx::rend::Device::setClearStencil");
}

void Device::clear(bool color) {
    // Depth and stencil are cleared on every call; only colour depends on the flag.
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | (color ? GL_COLOR_BUFFER_BIT : 0));
    TYX_CHECK_GL("tyx::rend::Device::clear");
}

void Device::clearColorBuffer(float r, float g, float b, float a) {
    const GLfloat color[4] = {r, g, b, a};
    // Clears draw buffer 0 with the given colour; the colour set by `setClearColor` is not used
    // here.
    glClearBufferfv(GL_COLOR, 0, color);
    TYX_CHECK_GL("tyx::rend::Device::clearColorBuffer");
}

void Device::clearDepthStencilBuffer(float depth, int stencil) {
    // Depth and stencil are cleared together on the combined buffer, whose draw-buffer index must
    // be 0.
    glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    TYX_CHECK_GL("tyx::rend::Device::clearDepthStencilBuffer");
}

void Device::releaseProgram(const char* operation) {
    if (!currentProgram_) return;
    // Disables every attribute array the program reports with a location; negative locations are
    // skipped because they name no array.
    currentProgram_->forEachAttribute([operation](const std::string&, const Program::AttributeInfo& a) {
        if (a.location < 0) return;
        glDisableVertexAttribArray(GLuint(a.location));
        CheckGLError(sourceName, operation, __LINE__);
    });
    currentProgram_->unbind();
    currentProgram_.reset();
}

void Device::setProgram(Program* program) {
    // Setting the same program again keeps the cached buffers and does not re-upload the automatic
    // matrices. Matrices written after `setProgram` reach GL only when a different program is set.
    if (currentProgram_ == program) return;
    if (currentProgram_) {
        releaseProgram("tyx::rend::Device::setProgram");
        // The new program may place its attributes elsewhere: buffers must be
        // set again after it.
        currentVertexBuffer_.reset();
        currentIndexBuffer_.reset();
        // The new program starts on the default vertex array, whatever was bound before.
        restoreDefaultVertexArray();
    }
    if (!program) return;
    currentProgram_ = program;
    glUseProgram(program->glName());
    TYX_CHECK_GL("tyx::rend::Device::setProgram");
    // Each sampler object the program lists is bound to its unit every time the program becomes
    // current.
    for (auto& [sampler, unit] : program->samplerBindings())
        sampler->bind(GLuint(unit));
    uploadAutomaticMatrices(*program);
}

void Device::uploadAutomaticMatrices(Program& program) {
    // `knownUniforms` holds one bit per well-known uniform index. Only four matrix slots are
    // uploaded here: Projection (bit 0), ProjectionInverse, TextureMatrix and Shadow. Uniforms
    // without a location, or inside a block (`blockIndex` ≥ 0), are skipped.
    uint32_t known = program.knownUniforms();
    for (int slot : {Projection, ProjectionInverse, TextureMatrix, Shadow}) {
        if (!(known & (1u << slot))) continue;
        const Program::UniformInfo* u = program.findUniform(matrixName(slot));
        if (u && u->location >= 0 && u->blockIndex < 0)
            program.setUniformMatrix4fv(u->location, 1, &matrices[size_t(slot)].m[0][0]);
    }
    // Bit 14 is `matrixCount` (11) plus normal slot 3, the index of `normalMatrixName(3)`.
    constexpr int viewNormalBit = 14;
    if (known & (1u << viewNormalBit)) {
        const Program::UniformInfo* u = program.findUniform(normalMatrixName(3));
        if (u && u->location >= 0 && u->blockIndex < 0)
            program.setUniformMatrix3fv(u->location, 1, &normalMatrices[3].m[0][0]);
    }
}

void Device::setVertexBuffer(VertexBuffer* vb) {
    if (currentVertexBuffer_ == vb) return;
    // The cache is updated before the null check, so null forgets the buffer without unbinding it
    // in GL.
    currentVertexBuffer_ = vb;
    if (!vb) return;
    glBindBuffer(vb->target(), vb->name());
    TYX_CHECK_GL("tyx::rend::Device::setVertexBuffer");
    // With no program, only the buffer bind happens. Attribute pointers are then not set until the
    // buffer is set again after a program.
    if (!currentProgram_) return;
    for (int i = 0; i < vb->attributeCount(); ++i) {
        const VertexBuffer::Attribute& slot = vb->attribute(i);
        const Program::AttributeInfo* a = currentProgram_->findAttribute(slot.semantic);
        // Skips layout slots the program has no input for, or whose input has no location or fewer
        // than 1 or more than 4 components. The program's component count and type are used; the
        // layout's `components` field is not read here.
        if (!a || a->location < 0 || a->components < 1 || a->components > 4) continue;
        auto location = GLuint(a->location);
        // The byte offset is passed as a pointer value into the bound buffer, as GL expects for
        // buffer-backed attributes; offset 12 becomes address 12.
        auto offset = reinterpret_cast<const void*>(intptr_t(slot.offset));
        // Integer inputs keep their values; everything else reads as float.
        if (a->componentType == GL_INT || a->componentType == GL_UNSIGNED_INT)
            glVertexAttribIPointer(location, a->components, a->componentType, GLsizei(vb->stride()), offset);
        else
            glVertexAttribPointer(location, a->components, a->componentType, GL_FALSE, GLsizei(vb->stride()), offset);
        glEnableVertexAttribArray(location);
        TYX_CHECK_GL("tyx::rend::Device::setVertexBuffer");
    }
}

void Device::setIndexBuffer(IndexBuffer* ib) {
    if (currentIndexBuffer_ == ib) return;
    currentIndexBuffer_ = ib;
    if (!ib) return;
    // The element-array binding is vertex-array state, so it lands in whichever vertex array is
    // bound now.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->name());
    TYX_CHECK_GL("tyx::rend::Device::setIndexBuffer");
    // Any other index size keeps the previous `indexType_` and `indexSize_`.
    switch (ib->indexSize()) {
    case 1:
        indexType_ = GL_UNSIGNED_BYTE;
        indexSize_ = 1;
        break;
    case 2:
        indexType_ = GL_UNSIGNED_SHORT;
        indexSize_ = 2;
        break;
    case 4:
        indexType_ = GL_UNSIGNED_INT;
        indexSize_ = 4;
        break;
    default: break;
    }
}

void Device::uploadBuffer(BufferObject& buffer, int64_t byteSize, const void* data, BufferUsage usage) {
    buffer.store(byteSize, data, usage);
}

void Device::setVertexArray(VertexArrayObject* vao) {
    // Null and the default vertex array both take the restore path, which keeps
    // `boundVertexArray_` empty for the default.
    if (!vao || vao == defaultVertexArray_.get()) {
        restoreDefaultVertexArray();
        return;
    }
    if (boundVertexArray_ == vao) return;
    boundVertexArray_ = vao;
    vao->bind();
    // A custom vertex array carries its own attribute and element-array state, so the cached
    // buffers no longer describe GL and are forgotten.
    currentVertexBuffer_.reset();
    currentIndexBuffer_.reset();
}

void Device::restoreDefaultVertexArray() {
    // `glBindVertexArray(0)` is issued only when a custom vertex array is bound; the default is
    // rebound even when none was.
    if (boundVertexArray_) {
        glBindVertexArray(0);
        TYX_CHECK_GL("tyx::rend::Device::restoreDefaultVertexArray");
        boundVertexArray_.reset();
    }
    if (defaultVertexArray_) defaultVertexArray_->bind();
}

void Device::activateTextureUnit(int unit, const char* operation) {
    // The unit is an offset from `GL_TEXTURE0`: unit 3 selects `GL_TEXTURE0 + 3`.
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    CheckGLError(sourceName, operation, __LINE__);
    activeTextureUnit_ = unit;
}

Texture* Device::recordedTexture(int unit) const {
    // Linear search; there is at most one record per unit, because `setSampler` replaces an
    // existing record.
    for (const auto& [texture, recordedUnit] : textureBindings_)
        if (recordedUnit == unit) return texture.get();
    return nullptr;
}

void Device::setSampler(int unit, Texture* texture) {
    // A null texture is ignored completely, and the active unit is left unchanged.
    if (!texture) return;
    activateTextureUnit(unit, "tyx::rend::Device::setSampler");
    texture->bind();
    for (auto& binding : textureBindings_)
        if (binding.second == unit) {
            binding.first = texture;
            return;
        }
    // The record's `Ref` keeps the texture alive until `clearSampler` or `resetDevice` removes it.
    textureBindings_.emplace_back(core::Ref<Texture>(texture), unit);
}

void Device::clearSampler(int unit) {
    activateTextureUnit(unit, "tyx::rend::Device::clearSampler");
    for (size_t i = 0; i < textureBindings_.size(); ++i) {
        if (textureBindings_[i].second != unit) continue;
        textureBindings_[i].first->unbind();
        // Swap-and-pop removal: the order of the remaining records changes, which the per-unit
        // lookups do not depend on.
        textureBindings_[i] = std::move(textureBindings_.back());
        textureBindings_.pop_back();
        return;
    }
    // With no record for the unit, the 2-D target on that unit is unbound instead.
    glBindTexture(GL_TEXTURE_2D, 0);
    TYX_CHECK_GL("tyx::rend::Device::clearSampler");
}

void Device::setSamplerObject(int unit, Sampler* sampler) {
    if (sampler)
        sampler->bind(GLuint(unit));
    else
        glBindSampler(GLuint(unit), 0);
    TYX_CHECK_GL("tyx::rend::Device::setSamplerObject");
}

// Binds on whichever unit is active and leaves `textureBindings_` unchanged.
void Device::bindForUpload(Texture& texture) { texture.bind(); }

void Device::restoreTextureBinding() {
    Texture* recorded = recordedTexture(activeTextureUnit_);
    // Only the 2-D target is restored. When the recorded texture has another target, 2-D is
    // unbound and other targets stay as the upload left them.
    if (recorded && recorded->target() == GL_TEXTURE_2D)
        recorded->bind();
    else
        glBindTexture(GL_TEXTURE_2D, 0);
    TYX_CHECK_GL("tyx::rend::Device::restoreTextureBinding");
}

void Device::bindBufferBase(BufferObject* buffer, GLuint index) {
    if (!buffer) return;
    glBindBufferBase(buffer->target(), index, buffer->name());
    TYX_CHECK_GL("tyx::rend::Device::bindBufferBase");
    // Each call appends a record, even for the same buffer and index; `resetDevice` unbinds every
    // record.
    bufferBindings_.emplace_back(core::Ref<BufferObject>(buffer), index);
}

void Device::drawElements(GLenum primitive, GLsizei indexCount, int64_t firstIndex) {
    // The byte offset is `indexSize_` times `firstIndex`, taken from the last `setIndexBuffer`.
    // Example: 2-byte indices and `firstIndex` 30 start reading at byte 60.
    const auto offset = intptr_t(indexSize_) * intptr_t(firstIndex);
    glDrawElements(primitive, indexCount, indexType_, reinterpret_cast<const void*>(offset));
    TYX_CHECK_GL("tyx::rend::Device::drawElements");
}

void Device::drawArrays(GLenum primitive, GLint first, GLsizei count) {
    glDrawArrays(primitive, first, count);
    TYX_CHECK_GL("tyx::rend::Device::drawArrays");
}

void Device::setRasterizerDiscard(bool on) {
    if (on)
        glEnable(GL_RASTERIZER_DISCARD);
    else
        glDisable(GL_RASTERIZER_DISCARD);
    TYX_CHECK_GL("tyx::rend::Device::setRasterizerDiscard");
    // The flag lets `resetDevice` disable the state only when it is on.
    rasterizerDiscard_ = on;
}

void Device::programPointSize(bool on) {
    if (on)
        glEnable(GL_PROGRAM_POINT_SIZE);
    else
        glDisable(GL_PROGRAM_POINT_SIZE);
    TYX_CHECK_GL("tyx::rend::Device::programPointSize");
    // Recorded for the same reason, so `resetDevice` issues the disable only when needed.
    programPointSize_ = on;
}

void Device::setBackbufferSize(int width, int height) {
    backbufferWidth_ = width;
    backbufferHeight_ = height;
    // With the window as the target its size is the target size; otherwise
    // scissor rectangles would be flipped against a stale height.
    if (!currentFramebuffer_) {
        targetWidth_ = width;
        targetHeight_ = height;
    }
}

void Device::resetDevice() {
    commands_.clear();
    // The multi-target blend reset is issued only when more than one blend state is active, before
    // the single blend state is reset.
    if (state_.activeBlendStates() > 1) state_.resetBlendMulti(commands_);
    issue(commands_, "tyx::rend::Device::resetDevice");
    setBlendState(BlendState{});
    setDepthStencilState(DepthStencilState{});
    setRasterizerState(RasterizerState{});

    // Value-initialised matrices, the same values the arrays start with.
    matrices.fill(math::Mat4{});
    normalMatrices.fill(math::Mat3{});

    // Disables the current program's attribute arrays before the buffers are unbound.
    releaseProgram("tyx::rend::Device::resetDevice");
    if (currentVertexBuffer_) {
        glBindBuffer(currentVertexBuffer_->target(), 0);
        TYX_CHECK_GL("tyx::rend::Device::resetDevice");
        currentVertexBuffer_.reset();
    }
    if (currentIndexBuffer_) {
        glBindBuffer(currentIndexBuffer_->target(), 0);
        TYX_CHECK_GL("tyx::rend::Device::resetDevice");
        currentIndexBuffer_.reset();
    }
    // The current framebuffer is left bound; `resetDevice` does not touch it.
    if (boundVertexArray_) restoreDefaultVertexArray();
    // Each texture is unbound on its own unit, so the active unit ends on the last record's unit.
    for (auto& [texture, unit] : textureBindings_) {
        activateTextureUnit(unit, "tyx::rend::Device::resetDevice");
        texture->unbind();
    }
    textureBindings_.clear();
    // Undoes every `bindBufferBase` record, duplicates included.
    for (auto& [buffer, index] : bufferBindings_)
        buffer->unbindBase(index);
    bufferBindings_.clear();
    if (rasterizerDiscard_) setRasterizerDiscard(false);
    if (programPointSize_) programPointSize(false);
}

} // namespace tyx::rend
