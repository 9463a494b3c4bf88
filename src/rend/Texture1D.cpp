/*
 * Creates a one-row GL texture. initiate checks the width and format, records them with a
 * format-derived swizzle, then allocates through uploadData, which later re-specifies texels while
 * the texture is bound.
 */
#include "rend/Texture1D.h"

#include "rend/DeviceError.h"
#include "rend/TextureUpload.h"

namespace tyx::rend {

namespace {
constexpr const char* sourceName = "rend\\Texture1D";
}

bool Texture1D::initiate(int64_t width, PixelFormat format) {
    if (width <= 0 || width > glSizeLimit || pixelFormatInfo(format).format == 0) return false;
    width_ = width;
    format_ = format;
    applyFormatSwizzle(format, state_);
    // A repeated initiate reuses the existing GL name instead of generating another.
    if (glName_ == 0) glGenTextures(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Texture1D::initiate");
    bind();
    setTextureState(state_);
    const bool allocated = uploadData(nullptr);
    unbind();
    return glName_ != 0 && allocated;
}

bool Texture1D::uploadData(const void* pixels) {
    const PixelFormatInfo& f = pixelFormatInfo(format_);
    TightUnpack unpack;
    glTexImage1D(GL_TEXTURE_1D, 0, GLint(f.internalFormat), GLsizei(width_), 0, f.format, f.type, pixels);
    allocationError_ = TYX_CHECK_GL_ALLOCATION("tyx::rend::Texture1D::uploadData", storageBytes(format_, width_, 1));
    if (allocationError_ == GL_NO_ERROR) return true;
    // Zeroing the width marks the texture as having no usable storage after the driver refused it.
    width_ = 0;
    return false;
}

} // namespace tyx::rend
