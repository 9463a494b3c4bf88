/*
 * Creates volume and 2-D array textures. initiate validates all three sizes and the format,
 * records them with a format-derived swizzle, and specifies storage from `pixels` through
 * uploadData, which picks the target by kind.
 */
#include "rend/Texture3D.h"

#include "rend/DeviceError.h"
#include "rend/TextureUpload.h"

namespace tyx::rend {

namespace {
constexpr const char* sourceName = "rend\\Texture3D";
}

bool Texture3D::initiate(int64_t width, int64_t height, int64_t depth, PixelFormat format, const void* pixels) {
    if (width <= 0 || height <= 0 || depth <= 0 || width > glSizeLimit || height > glSizeLimit ||
        depth > glSizeLimit || pixelFormatInfo(format).format == 0)
        return false;
    width_ = width;
    height_ = height;
    depth_ = depth;
    format_ = format;
    applyFormatSwizzle(format, state_);
    if (glName_ == 0) glGenTextures(1, &glName_);
    TYX_CHECK_GL("tyx::rend::Texture3D::initiate");
    bind();
    setTextureState(state_);
    const bool allocated = uploadData(pixels);
    unbind();
    return glName_ != 0 && allocated;
}

bool Texture3D::uploadData(const void* pixels) {
    const PixelFormatInfo& f = pixelFormatInfo(format_);
    // Any kind other than Texture3D, such as Texture2DArray, goes to GL_TEXTURE_2D_ARRAY.
    GLenum t = kind_ == TextureKind::Texture3D ? GL_TEXTURE_3D : GL_TEXTURE_2D_ARRAY;
    TightUnpack unpack;
    glTexImage3D(t, 0, GLint(f.internalFormat), GLsizei(width_), GLsizei(height_), GLsizei(depth_), 0, f.format, f.type,
                 pixels);
    // The estimate passed with the check includes the depth as well as the width and height.
    allocationError_ = TYX_CHECK_GL_ALLOCATION("tyx::rend::Texture3D::uploadData",
                                               storageBytes(format_, width_, height_, depth_));
    if (allocationError_ == GL_NO_ERROR) return true;
    // All three sizes read 0, so callers can see that the refused texture has no storage.
    width_ = height_ = depth_ = 0;
    return false;
}

} // namespace tyx::rend
