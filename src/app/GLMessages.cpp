/*
 * Turns GLEW error codes and OpenGL debug-message enums into text, picks a context version from a
 * required 4.x level, and spots Mesa's software renderers by their GL_RENDERER string.
 */
#include "app/GLMessages.h"

namespace tyx::app {

namespace {

// Fallback name for an enum outside a switch, such as "<unknown> 5".
std::string unknown(GLenum value) { return "<unknown> " + std::to_string(value); }

} // namespace

const char* glewErrorText(GLenum code) {
    switch (code) {
    case 0: return "No error";
    case 1: return "Missing GL version";
    case 2: return "GL 1.1 and up are not supported";
    case 3: return "GLX 1.2 and up are not supported";
    default: return "Unknown error";
    }
}

std::string debugSourceName(GLenum source) {
    switch (source) {
    case GL_DEBUG_SOURCE_API: return "OpenGL";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "window system";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "shader compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "third party";
    case GL_DEBUG_SOURCE_APPLICATION: return "application";
    case GL_DEBUG_SOURCE_OTHER: return "other";
    default: return unknown(source);
    }
}

std::string debugTypeName(GLenum type) {
    switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behavior";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    case GL_DEBUG_TYPE_OTHER: return "other";
    case GL_DEBUG_TYPE_MARKER: return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP: return "push-group";
    case GL_DEBUG_TYPE_POP_GROUP: return "pop-group";
    default: return unknown(type);
    }
}

std::string debugSeverityName(GLenum severity) {
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: return "high";
    case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
    case GL_DEBUG_SEVERITY_LOW: return "low";
    default: return unknown(severity);
    }
}

std::string formatDebugMessage(GLenum source, GLenum type, GLenum severity, const std::string& message) {
    // Only notification severity is dropped; an unknown severity still gets a message, with an
    // "<unknown>" severity line.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return {};
    // Each part starts on its own line and the message ends with a blank line, so consecutive
    // messages stay apart in the log.
    return "\nOpenGL Message\nSource: " + debugSourceName(source) + "\nType: " + debugTypeName(type) +
           "\nSeverity: " + debugSeverityName(severity) + "\n" + message + "\n\n";
}

GLVersion contextVersionForLevel(int glMinorVersion) {
    // Level 7 asks for 4.6 and level 1 for 4.0; level 0, level 8 or a negative level falls back to
    // 3.3.
    if (glMinorVersion >= 1 && glMinorVersion <= 7) return {4, glMinorVersion - 1};
    return {3, 3};
}

bool isMesaSoftwareRenderer(const std::string& renderer) {
    // A plain case-sensitive substring test on each name, so any renderer text containing
    // "llvmpipe" matches; the list also holds "Software Rasterizer".
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

const char* const mesaOverrideHint =
    "Mesa's software renderer gives OpenGL 4.6 when told to: set MESA_GL_VERSION_OVERRIDE=4.6 "
    "MESA_GLSL_VERSION_OVERRIDE=460 (scripts/play.sh does)";

} // namespace tyx::app
