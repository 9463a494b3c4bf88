/*
 * Creates multisample 2-D textures. initiate checks the arguments and the driver's sample limit,
 * allocates storage with fixed sample locations, reads back the granted sample count and fails
 * unless it equals the request. create deletes any texture whose initiate fails.
 */
#include "rend/Texture2DMultisample.h"

#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {
constexpr const char* sourceName = "rend\\Texture2DMultisample";
}

Texture2DMultisample* Texture2DMultisample::create(int64_t samples, PixelFormat format, int64_t width,
                                                   int64_t height) {
    auto* texture = new Texture2DMultisample;
    if (!texture->initiate(samples, format, width, height)) {
        delete texture;
        return nullptr;
    }
    return texture;
}

bool Texture2DMultisample::initiate(int64_t samples, PixelFormat format, int64_t width, int64_t height) {
    if (samples < 1 || width <= 0 || height <= 0 || width > glSizeLimit || height > glSizeLimit ||
        pixelFormatInfo(format).format == 0)
        return false;
    GLint most = 0;
    // Depth formats have their own limit. For example, 8 samples against a limit of 4 returns
    // false before any GL object is touched.
    glGetIntegerv(isDepthFormat(format) ? GL_MAX_DEPTH_TEXTURE_SAMPLES : GL_MAX_COLOR_TEXTURE_SAMPLES, &most);
    if (samples > most) return false;
    format_ = format;
    width_ = width;
    height_ = height;
    // Only stored in state_; no sampling parameters are issued for this kind.
    applyFormatSwizzle(format, state_);
    if (glName_ == 0) glGenTextures(1, &glName_);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, glName_);
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(samples), pixelFormatInfo(format).internalFormat,
                            GLsizei(width), GLsizei(height), GL_TRUE);
    allocationError_ = TYX_CHECK_GL_ALLOCATION("tyx::rend::Texture2DMultisample::initiate",
                                               storageBytes(format, width, height, 1, samples));
    // If the query writes nothing, -1 remains and fails the comparison with any valid request.
    GLint granted = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &granted);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    TYX_CHECK_GL("tyx::rend::Texture2DMultisample::initiate");
    if (allocationError_ != GL_NO_ERROR) {
        // The driver kept no storage of this size.
        width_ = height_ = samples_ = 0;
        return false;
    }
    samples_ = granted;
    return glName_ != 0 && granted == samples;
}

} // namespace tyx::rend
