/*
 * Builds a GL framebuffer object from eleven attachment slots, binds it for drawing, and keeps a
 * process-wide table of named framebuffers. Callers fill slots with setAttachment, then call
 * initiate. initiate creates the GL object, attaches each filled slot, records the size and sample
 * count, collects colour slots as draw buffers and checks completeness. On failure it deletes the
 * GL object and leaves glName at 0. bind and unbind switch draw state using what initiate
 * recorded, and the manager table sits in a static Ref slot that install replaces.
 */
#include "rend/Framebuffer.h"

#include <algorithm>
#include <utility>

#include "rend/DeviceError.h"
#include "rend/RenderBuffer.h"
#include "rend/Texture1D.h"
#include "rend/Texture2D.h"
#include "rend/Texture2DMultisample.h"
#include "rend/Texture3D.h"

namespace tyx::rend {

namespace {

// TYX_CHECK_GL expects a sourceName in scope, and this one provides it.
constexpr const char* sourceName = "rend\\Framebuffer";

core::Ref<FramebufferManager>& framebufferManager() {
    static core::Ref<FramebufferManager> manager;
    return manager;
}

// Relies on the colour slots being the enum's first eight values, 0 to 7.
bool isColor(AttachmentPoint p) { return uint8_t(p) <= uint8_t(AttachmentPoint::Color7); }

} // namespace

GLenum toGL(AttachmentPoint point) {
    // Colour slots map by offset: Color3 gives GL_COLOR_ATTACHMENT0 + 3. Every value past Stencil,
    // including out-of-range ones, becomes the depth-stencil attachment.
    if (isColor(point)) return GL_COLOR_ATTACHMENT0 + GLenum(point);
    switch (point) {
    case AttachmentPoint::Depth: return GL_DEPTH_ATTACHMENT;
    case AttachmentPoint::Stencil: return GL_STENCIL_ATTACHMENT;
    default: return GL_DEPTH_STENCIL_ATTACHMENT;
    }
}

Framebuffer::Framebuffer(std::string name) : name_(std::move(name)) {
    // Each slot's point is its own index, and setAttachment writes the same value back, so
    // attachments_[i].point always equals AttachmentPoint(i).
    for (int i = 0; i < attachmentPointCount; ++i)
        attachments_[size_t(i)].point = AttachmentPoint(i);
}

Framebuffer::~Framebuffer() { terminate(); }

void Framebuffer::setAttachment(AttachmentPoint point, Texture* texture, int32_t level, int32_t layer) {
    size_t i = size_t(point);
    // Points past the last slot are ignored. A replaced slot takes effect only at the next
    // initiate.
    if (i >= attachments_.size()) return;
    attachments_[i] = Attachment{point, core::Ref<Texture>(texture), level, layer};
}

void Framebuffer::takeSize(int64_t width, int64_t height, bool& sizeMismatch) {
    // The first attachment to report a size sets it (initiate resets both to 0 beforehand), and
    // each later one must match exactly. Example: 512x512 then 256x256 raises the flag and keeps
    // 512x512.
    if (width_ == 0 && height_ == 0) {
        width_ = int32_t(width);
        height_ = int32_t(height);
    } else if (width_ != width || height_ != height) {
        sizeMismatch = true;
    }
}

bool Framebuffer::attach(const Attachment& a, bool& sizeMismatch) {
    Texture* t = a.texture.get();
    GLenum point = toGL(a.point);
    GLuint name = t->glName();
    // Picks the GL attach call by texture kind. An unlisted kind returns false, so initiate
    // neither reads its size nor counts it as a draw buffer.
    switch (t->kind()) {
    case TextureKind::Texture1D:
        glFramebufferTexture1D(GL_FRAMEBUFFER, point, GL_TEXTURE_1D, name, a.level);
        // 1D attachments return here, skip the error check below, and count as height 1.
        if (auto* t1 = dynamic_cast<Texture1D*>(t)) takeSize(t1->width(), 1, sizeMismatch);
        return true;
    case TextureKind::Texture2D: glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, name, a.level); break;
    case TextureKind::Texture2DArray: glFramebufferTextureLayer(GL_FRAMEBUFFER, point, name, a.level, a.layer); break;
    case TextureKind::Texture2DMultisample:
        // Multisample textures have no mip levels, so level 0 is passed whatever the slot's level
        // is.
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D_MULTISAMPLE, name, 0);
        break;
    case TextureKind::Texture3D:
        glFramebufferTexture3D(GL_FRAMEBUFFER, point, GL_TEXTURE_3D, name, a.level, a.layer);
        break;
    case TextureKind::CubeMap:
        // A negative layer attaches all faces as a layered attachment, while 0 to 5 picks one face
        // by its offset from POSITIVE_X.
        if (a.layer < 0)
            glFramebufferTexture(GL_FRAMEBUFFER, point, name, a.level);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, point, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + a.layer), name,
                                   a.level);
        break;
    case TextureKind::RenderBuffer:
    case TextureKind::MultiSampleRenderBuffer:
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, name);
        break;
    default: return false;
    }
    TYX_CHECK_GL("tyx::rend::Framebuffer::initiate");
    // The size comes from whichever concrete class matches, and a texture no cast matches adds no
    // size. The first multisampled attachment sets samples_, which initiate later uses to decide
    // whether to ask GL for the real count.
    if (auto* t2 = dynamic_cast<Texture2D*>(t)) takeSize(t2->width(), t2->height(), sizeMismatch);
    if (auto* t3 = dynamic_cast<Texture3D*>(t)) takeSize(t3->width(), t3->height(), sizeMismatch);
    if (auto* rb = dynamic_cast<MultiSampleRenderBuffer*>(t)) {
        takeSize(rb->width(), rb->height(), sizeMismatch);
        if (samples_ == 0) samples_ = int32_t(rb->samples());
    }
    if (auto* ms = dynamic_cast<Texture2DMultisample*>(t)) {
        takeSize(ms->width(), ms->height(), sizeMismatch);
        if (samples_ == 0) samples_ = int32_t(ms->samples());
    }
    return true;
}

bool Framebuffer::initiate() {
    // Deletes any earlier GL object and resets the recorded state below, so initiate can run again
    // after slots change.
    terminate();
    glGenFramebuffers(1, &glName_);
    glBindFramebuffer(GL_FRAMEBUFFER, glName_);
    TYX_CHECK_GL("tyx::rend::Framebuffer::initiate");
    width_ = height_ = samples_ = 0;
    multisampled_ = false;
    drawBufferCount_ = 0;
    bool sizeMismatch = false;
    for (const Attachment& a : attachments_) {
        if (!a.texture || !attach(a, sizeMismatch)) continue;
        // Colour slots are taken in slot order, and at most eight can qualify because Color0 to
        // Color7 are the only colour points.
        if (isColor(a.point) && drawBufferCount_ < maxDrawBuffers) drawBuffers_[size_t(drawBufferCount_++)] = a.point;
    }
    // Keeps the list in ascending attachment-point order before setDrawBuffers hands it to
    // glDrawBuffers.
    std::sort(drawBuffers_.begin(), drawBuffers_.begin() + drawBufferCount_);
    if (drawBufferCount_ == 0) {
        // With no colour attachment, draw and read buffers are set to none so a depth-only
        // framebuffer can still be complete.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        setDrawBuffers();
    }
    TYX_CHECK_GL("tyx::rend::Framebuffer::initiate");
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Samples are queried only for a complete framebuffer, and GL's answer replaces the count
    // taken from the attachment.
    if (status == GL_FRAMEBUFFER_COMPLETE && samples_ > 0) {
        multisampled_ = true;
        glGetFramebufferParameteriv(GL_FRAMEBUFFER, GL_SAMPLES, &samples_);
    }
    // Unbinding comes before the final check, so GL_FRAMEBUFFER is back on the default framebuffer
    // on both the success and failure paths.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Drivers that give attachments their memory late run out of it here.
    outOfMemory_ = TYX_CHECK_GL("tyx::rend::Framebuffer::initiate") == GL_OUT_OF_MEMORY;
    // A size mismatch overrides GL's answer, so status() reports incomplete even when GL called
    // the framebuffer complete.
    status_ = sizeMismatch ? GLenum(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT) : status;
    if (status_ == GL_FRAMEBUFFER_COMPLETE && !outOfMemory_) return true;

    glDeleteFramebuffers(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Framebuffer::initiate");
    glName_ = 0;
    drawBufferCount_ = 0;
    // An out-of-memory failure is not logged again here, because the check above already logged
    // it.
    if (sizeMismatch)
        CheckFramebufferStatus(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, name_ + ": attachments differ in size");
    else if (!outOfMemory_)
        CheckFramebufferStatus(status, name_);
    multisampled_ = false;
    return false;
}

void Framebuffer::terminate() {
    if (glName_ == 0) return;
    glDeleteFramebuffers(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Framebuffer::terminate");
    glName_ = 0;
}

void Framebuffer::setDrawBuffers() {
    GLenum buffers[maxDrawBuffers];
    for (int i = 0; i < drawBufferCount_; ++i)
        buffers[i] = toGL(drawBuffers_[size_t(i)]);
    glDrawBuffers(drawBufferCount_, buffers);
    CheckGLError(sourceName, "tyx::rend::Framebuffer::setDrawBuffers", __LINE__);
}

void Framebuffer::bind() {
    // Only the draw target changes, so reads keep coming from whatever is bound to
    // GL_READ_FRAMEBUFFER.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, glName_);
    TYX_CHECK_GL("tyx::rend::Framebuffer::bind");
    // glReadBuffer(GL_BACK) acts on the read framebuffer, which bind leaves on the default one.
    if (drawBufferCount_ > 0) {
        setDrawBuffers();
        glReadBuffer(GL_BACK);
    } else {
        glDrawBuffer(GL_NONE);
    }
    // Multisampling is enabled only when initiate found the framebuffer multisampled, and unbind
    // disables it on the same test, so bind and unbind must pair on one framebuffer.
    if (multisampled_) glEnable(GL_MULTISAMPLE);
    TYX_CHECK_GL("tyx::rend::Framebuffer::bind");
}

void Framebuffer::unbind() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    if (multisampled_) glDisable(GL_MULTISAMPLE);
    TYX_CHECK_GL("tyx::rend::Framebuffer::unbind");
}

FramebufferManager* FramebufferManager::instance() { return framebufferManager().get(); }
void FramebufferManager::install(FramebufferManager* manager) { framebufferManager() = manager; }

bool FramebufferManager::insert(Framebuffer* framebuffer) {
    // A null pointer, or a name already in the table, fails before anything is stored. A
    // successful insert holds the framebuffer through a Ref.
    if (!framebuffer || find(framebuffer->name())) return false;
    return framebuffers_.insert(core::hashName(framebuffer->name()), framebuffer->name(),
                                core::Ref<Framebuffer>(framebuffer)) != nullptr;
}

Framebuffer* FramebufferManager::find(const std::string& name) {
    auto* ref = framebuffers_.find(core::hashName(name));
    return ref ? ref->get() : nullptr;
}

} // namespace tyx::rend
