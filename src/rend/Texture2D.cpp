/*
 * Creates and fills 2-D or rectangle GL textures. create and initiate validate the size and
 * format, record them with a format-derived swizzle and allocate through uploadData. uploadData
 * re-specifies level 0 and updateData overwrites it in place, both on the bound texture at
 * imageTarget.
 */
#include "rend/Texture2D.h"

#include "rend/DeviceError.h"
#include "rend/TextureUpload.h"

namespace tyx::rend {

namespace {
constexpr const char* sourceName = "rend\\Texture2D";
}

Texture2D* Texture2D::create(int64_t width, int64_t height, PixelFormat format) {
    auto* texture = new Texture2D(TextureKind::Texture2D);
    if (!texture->initiate(width, height, format)) {
        delete texture;
        return nullptr;
    }
    return texture;
}

// Every kind other than Texture2D, such as Rectangle, is specified on GL_TEXTURE_RECTANGLE.
GLenum Texture2D::imageTarget() const { return kind_ == TextureKind::Texture2D ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE; }

bool Texture2D::initiate(int64_t width, int64_t height, PixelFormat format) {
    if (width <= 0 || height <= 0 || width > glSizeLimit || height > glSizeLimit || pixelFormatInfo(format).format == 0)
        return false;
    width_ = width;
    height_ = height;
    format_ = format;
    // Done before setTextureState, so the bound texture receives the format's swizzle together
    // with any rectangle wrap override below.
    applyFormatSwizzle(format, state_);
    if (kind_ == TextureKind::Rectangle) {
        // Rectangle textures accept no repeating wrap modes.
        state_.wrapS = state_.wrapT = state_.wrapR = TextureWrap::ClampToEdge;
    }
    if (glName_ == 0) glGenTextures(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Texture2D::initiate");
    bind();
    setTextureState(state_);
    const bool allocated = uploadData(nullptr);
    unbind();
    return glName_ != 0 && allocated;
}

bool Texture2D::uploadData(const void* pixels) {
    const PixelFormatInfo& f = pixelFormatInfo(format_);
    // Scoped to the call, so alignment 1 holds only while glTexImage2D reads the tightly packed
    // rows.
    TightUnpack unpack;
    glTexImage2D(imageTarget(), 0, GLint(f.internalFormat), GLsizei(width_), GLsizei(height_), 0, f.format, f.type,
                 pixels);
    allocationError_ =
        TYX_CHECK_GL_ALLOCATION("tyx::rend::Texture2D::uploadData", storageBytes(format_, width_, height_));
    if (allocationError_ == GL_NO_ERROR) return true;
    width_ = height_ = 0;
    return false;
}

// Keeps the existing storage, so the pixels must match the stored size and format; no allocation
// error is recorded here.
void Texture2D::updateData(const void* pixels) {
    const PixelFormatInfo& f = pixelFormatInfo(format_);
    TightUnpack unpack;
    glTexSubImage2D(imageTarget(), 0, 0, 0, GLsizei(width_), GLsizei(height_), f.format, f.type, pixels);
    TYX_CHECK_GL("tyx::rend::Texture2D::updateData");
}

} // namespace tyx::rend
