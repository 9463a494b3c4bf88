/*
 * Allocates multisample render buffer storage. create builds and initiates a buffer and deletes it
 * on failure, so callers get either a ready buffer or null. initiate checks the arguments, records
 * the format and size, and generates a GL name only on first use. It then allocates storage and
 * reads back the sample count the driver granted. An allocation error is kept in allocationError_
 * and resets the size and sample count to zero.
 */
#include "rend/RenderBuffer.h"

#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {
constexpr const char* sourceName = "rend\\RenderBuffer";
}

MultiSampleRenderBuffer* MultiSampleRenderBuffer::create(int64_t samples, PixelFormat format, int64_t width,
                                                         int64_t height) {
    auto* buffer = new MultiSampleRenderBuffer;
    if (!buffer->initiate(samples, format, width, height)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

bool MultiSampleRenderBuffer::initiate(int64_t samples, PixelFormat format, int64_t width, int64_t height) {
    // These checks return before any GL call. A sample count of 0 passes them.
    if (samples < 0 || width <= 0 || height <= 0 || width > glSizeLimit || height > glSizeLimit ||
        samples > glSizeLimit || pixelFormatInfo(format).format == 0)
        return false;
    format_ = format;
    width_ = width;
    height_ = height;
    applyFormatSwizzle(format, state_);
    // Reallocation reuses the existing name.
    if (glName_ == 0) glGenRenderbuffers(1, &glName_);
    glBindRenderbuffer(GL_RENDERBUFFER, glName_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), pixelFormatInfo(format).internalFormat,
                                     GLsizei(width), GLsizei(height));
    allocationError_ = TYX_CHECK_GL_ALLOCATION("tyx::rend::MultiSampleRenderBuffer::initiate",
                                               storageBytes(format, width, height, 1, samples));
    GLint granted = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &granted);
    // The query must happen while the buffer is still bound. Unbinding afterwards keeps later
    // render buffer calls from changing this one.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    TYX_CHECK_GL("tyx::rend::MultiSampleRenderBuffer::initiate");
    if (allocationError_ != GL_NO_ERROR) {
        // The driver kept no storage of this size.
        width_ = height_ = samples_ = 0;
        return false;
    }
    samples_ = granted;
    // The driver may grant a different count than asked: a request for 3 that is granted 4 returns
    // false, yet the storage stays allocated and samples() reads 4.
    return glName_ != 0 && granted == samples;
}

} // namespace tyx::rend
