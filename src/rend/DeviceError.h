#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string_view>

#include "rend/Texture.h"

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

// CheckGLError after a call that allocates `bytes` of storage (a texture's or
// render buffer's image): the driver's own answer tells whether the storage
// is there. GL_NO_ERROR when it is; GL_OUT_OF_MEMORY (or whatever the driver
// gave) otherwise, logged as CheckGLError logs it. Only creation calls it:
// frames never poll the error state.
GLenum CheckGLAllocation(std::string_view sourceFile, std::string_view operation, int line, uint64_t bytes);

// Bytes of a `width` x `height` x `depth` image of `format` with `samples`
// samples a pixel (0 or 1: one); 0 for formats without a pixel layout.
uint64_t storageBytes(PixelFormat format, int64_t width, int64_t height, int64_t depth = 1, int64_t samples = 1);

// Makes every allocation of more than `bytes` bytes that the driver grants
// fail at its check with GL_OUT_OF_MEMORY, as a driver short of memory does
// (0, the default: the driver's answer alone). Lets what follows such a
// failure be tried on any driver.
void simulateMemoryLimit(uint64_t bytes);

} // namespace tyx::rend

// Checks for a pending GL error after a call; `sourceName` ("rend\Texture")
// must be in scope in the calling file.
#define TYX_CHECK_GL(operation) ::tyx::rend::CheckGLError(sourceName, operation, __LINE__)
// The same after a storage allocation of `bytes` bytes (see CheckGLAllocation).
#define TYX_CHECK_GL_ALLOCATION(operation, bytes) ::tyx::rend::CheckGLAllocation(sourceName, operation, __LINE__, bytes)
