#pragma once

#include <GL/glew.h>

#include <string_view>

namespace tyx::rend {

// Name of a glGetError code ("GL_INVALID_ENUM", ..., "UNKNOWN GL ERROR").
const char* glErrorName(GLenum error);
// Name of an incomplete framebuffer status ("GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT",
// ..., "UNKNOWN FRAMEBUFFER ERROR"); "GL_FRAMEBUFFER_COMPLETE" when complete.
const char* framebufferStatusName(GLenum status);

// Reads glGetError once and, when an error is pending, reports it through the
// log's error report: `sourceFile` ("rend\Device"), the qualified operation
// ("tyx::rend::Device::setBlendState"), the line and the error's name, then
// `detail` on the next line when it is not empty. Never stops the caller.
// Returns the error read (GL_NO_ERROR when none).
GLenum CheckGLError(std::string_view sourceFile, std::string_view operation, int line, std::string_view detail = {});

// Reports a framebuffer status other than complete under
// "tyx::rend::Framebuffer::initiate". Returns whether it was complete.
bool CheckFramebufferStatus(GLenum status, std::string_view detail = {});

} // namespace tyx::rend

// Checks for a pending GL error after a call; `sourceName` ("rend\Texture")
// must be in scope in the calling file.
#define TYX_CHECK_GL(operation) ::tyx::rend::CheckGLError(sourceName, operation, __LINE__)
