/*
 * Turns GL error codes and framebuffer statuses into names and reports them through the process
 * log, returning the code so callers can branch on it. CheckGLAllocation adds an optional
 * simulated memory ceiling on top of CheckGLError. A real driver error always wins; only when the
 * driver reported none does a byte count over the ceiling become a logged GL_OUT_OF_MEMORY. The
 * ceiling lives in a function-local static set by simulateMemoryLimit and shared by every caller
 * in the process, and storageBytes computes the byte counts compared against it.
 */
#include "rend/DeviceError.h"

#include <initializer_list>
#include <limits>

#include "core/Log.h"

namespace tyx::rend {

namespace {
// Framebuffer statuses are reported as the framebuffer's own.
constexpr const char* sourceName = "rend\\Framebuffer";

// A function-local static, so the ceiling exists before its first use from any file. Zero means no
// simulated ceiling, and each simulateMemoryLimit call overwrites it for every caller.
uint64_t& memoryLimit() {
    static uint64_t bytes = 0;
    return bytes;
}
} // namespace

const char* glErrorName(GLenum error) {
    switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "UNKNOWN GL ERROR";
    }
}

const char* framebufferStatusName(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_COMPLETE: return "GL_FRAMEBUFFER_COMPLETE";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "UNKNOWN FRAMEBUFFER ERROR";
    }
}

// Only a pending error is logged. glGetError clears the flag it returns, so an immediate second
// check reads GL_NO_ERROR unless another error is still pending.
GLenum CheckGLError(std::string_view sourceFile, std::string_view operation, int line, std::string_view detail) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return error;
    core::Log& log = core::Log::instance();
    log.writeError(sourceFile, operation, line, glErrorName(error));
    if (!detail.empty()) log.write(detail);
    return error;
}

// Logs under the framebuffer's source name and initiate operation, with this file's line,
// whichever code calls it.
bool CheckFramebufferStatus(GLenum status, std::string_view detail) {
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    core::Log& log = core::Log::instance();
    log.writeError(sourceName, "tyx::rend::Framebuffer::initiate", __LINE__, framebufferStatusName(status));
    if (!detail.empty()) log.write(detail);
    return false;
}

GLenum CheckGLAllocation(std::string_view sourceFile, std::string_view operation, int line, uint64_t bytes) {
    const GLenum error = CheckGLError(sourceFile, operation, line);
    // Returns unchanged in three cases: a driver error (already logged by CheckGLError), no
    // ceiling set, or bytes within the ceiling. Example: with ceiling 1000, bytes 1024 and a
    // silent driver, it logs and returns GL_OUT_OF_MEMORY although GL holds the storage.
    if (error != GL_NO_ERROR || memoryLimit() == 0 || bytes <= memoryLimit()) return error;
    core::Log::instance().writeError(sourceFile, operation, line, glErrorName(GL_OUT_OF_MEMORY));
    return GL_OUT_OF_MEMORY;
}

// Multiplies the bits per pixel by every side and the sample count, then divides by 8. Example: a
// 32-bit format at 4x4x1 with one sample gives 512 bits, which is 64 bytes. A non-positive side
// gives 0.
uint64_t storageBytes(PixelFormat format, int64_t width, int64_t height, int64_t depth, int64_t samples) {
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    // Saturates: sizes beyond any driver's still compare as too large.
    uint64_t bits = uint64_t(pixelFormatInfo(format).bitsPerPixel);
    // Before each multiply, a product that would pass the uint64 maximum is pinned to the maximum
    // instead, and once pinned it stays there for the remaining factors.
    for (int64_t factor : {width, height, depth, samples > 1 ? samples : int64_t(1)})
        bits = bits > std::numeric_limits<uint64_t>::max() / uint64_t(factor) ? std::numeric_limits<uint64_t>::max()
                                                                              : bits * uint64_t(factor);
    // Integer division drops a part-byte remainder: a 3-bit total gives 0 bytes.
    return bits / 8;
}

void simulateMemoryLimit(uint64_t bytes) { memoryLimit() = bytes; }

} // namespace tyx::rend
