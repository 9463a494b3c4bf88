#include "rend/DeviceError.h"

#include "core/Log.h"

namespace tyx::rend {

namespace {
// Framebuffer statuses are reported as the framebuffer's own.
constexpr const char* sourceName = "rend\\Framebuffer";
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

GLenum CheckGLError(std::string_view sourceFile, std::string_view operation, int line, std::string_view detail) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return error;
    core::Log& log = core::Log::instance();
    log.writeError(sourceFile, operation, line, glErrorName(error));
    if (!detail.empty()) log.write(detail);
    return error;
}

bool CheckFramebufferStatus(GLenum status, std::string_view detail) {
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    core::Log& log = core::Log::instance();
    log.writeError(sourceName, "tyx::rend::Framebuffer::initiate", __LINE__, framebufferStatusName(status));
    if (!detail.empty()) log.write(detail);
    return false;
}

} // namespace tyx::rend
