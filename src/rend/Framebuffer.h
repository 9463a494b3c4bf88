#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/NameTable.h"
#include "core/Object.h"
#include "core/Ref.h"
#include "rend/Texture.h"

namespace tyx::rend {

// Attachment slots: 0-7 colour attachments, 8 depth, 9 stencil, 10 depth-stencil.
enum class AttachmentPoint : uint8_t {
    Color0,
    Color1,
    Color2,
    Color3,
    Color4,
    Color5,
    Color6,
    Color7,
    Depth,
    Stencil,
    DepthStencil
};
constexpr int attachmentPointCount = 11;
constexpr int maxDrawBuffers = 8;
GLenum toGL(AttachmentPoint point);

// A GL framebuffer object with up to eleven attachments. Callers fill the
// slots, then initiate; all attachments must have the same size.
class Framebuffer : public core::Object {
public:
    struct Attachment {
        AttachmentPoint point = AttachmentPoint::Color0;
        core::Ref<Texture> texture;
        int32_t level = 0;
        int32_t layer = 0; // cube maps: the face, -1 for all faces
    };

    explicit Framebuffer(std::string name = {});
    ~Framebuffer() override;

    void setAttachment(AttachmentPoint point, Texture* texture, int32_t level = 0, int32_t layer = 0);
    const Attachment& attachment(AttachmentPoint point) const { return attachments_[size_t(point)]; }

    // Creates the GL framebuffer, attaches the slots and checks completeness.
    // Attachments of different sizes are refused (GL itself would accept them
    // and draw only into their common part). Incomplete, or out of memory
    // when the driver says so while checking it: reported, the GL object
    // deleted, false.
    bool initiate();
    void terminate();
    // Binds for drawing (GL_DRAW_FRAMEBUFFER only; reading stays on the window).
    void bind();
    void unbind();

    const std::string& name() const { return name_; }
    GLuint glName() const { return glName_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool multisampled() const { return multisampled_; }
    int32_t samples() const { return samples_; }
    int drawBufferCount() const { return drawBufferCount_; }
    AttachmentPoint drawBuffer(int i) const { return drawBuffers_[size_t(i)]; }
    // What the last initiate found: the completeness status
    // (GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT for attachments of different
    // sizes; 0 before any), and whether the driver ran out of memory.
    GLenum status() const { return status_; }
    bool outOfMemory() const { return outOfMemory_; }

private:
    bool attach(const Attachment& a, bool& sizeMismatch);
    void takeSize(int64_t width, int64_t height, bool& sizeMismatch);
    void setDrawBuffers();

    std::array<Attachment, attachmentPointCount> attachments_{};
    std::array<AttachmentPoint, maxDrawBuffers> drawBuffers_{};
    int drawBufferCount_ = 0;
    std::string name_;
    GLuint glName_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t samples_ = 0;
    bool multisampled_ = false;
    GLenum status_ = 0;
    bool outOfMemory_ = false;
};

// Process-wide name -> framebuffer table, made and released by the device.
class FramebufferManager : public core::Object {
public:
    explicit FramebufferManager(size_t capacity = 64) : framebuffers_(capacity) {}

    static FramebufferManager* instance();
    static void install(FramebufferManager* manager);

    // Keyed by the framebuffer's name; a name already present fails.
    bool insert(Framebuffer* framebuffer);
    Framebuffer* find(const std::string& name);

private:
    core::NameTable<core::Ref<Framebuffer>> framebuffers_;
};

} // namespace tyx::rend
