#pragma once

#include <GL/glew.h>

#include <string>

namespace tyx::app {

// Texts of the OpenGL start-up and debug output, kept apart from the window
// code so that they can be checked without a context.

// GLEW's initialisation error for `code`: "No error", "Missing GL version",
// "GL 1.1 and up are not supported", "GLX 1.2 and up are not supported", and
// "Unknown error" for 4 and above.
const char* glewErrorText(GLenum code);

// Name of a debug-message source, type or severity; values outside the known
// set read "<unknown> " and the decimal value.
std::string debugSourceName(GLenum source);
std::string debugTypeName(GLenum type);
std::string debugSeverityName(GLenum severity);

// The log text of one debug message ("\nOpenGL Message\nSource: ...\n\n"),
// or an empty string for notifications, which are not logged.
std::string formatDebugMessage(GLenum source, GLenum type, GLenum severity, const std::string& message);

// The context version that a required 4.x level asks for: 4.(level - 1) for
// levels 1 to 7, 3.3 otherwise.
struct GLVersion {
    int major;
    int minor;
};
GLVersion contextVersionForLevel(int glMinorVersion);

// Whether a GL_RENDERER string names one of Mesa's software rasterisers
// (llvmpipe, softpipe, swrast). They implement OpenGL 4.6 but announce a
// lower version unless told otherwise.
bool isMesaSoftwareRenderer(const std::string& renderer);
// What to do about it: "set MESA_GL_VERSION_OVERRIDE=4.6
// MESA_GLSL_VERSION_OVERRIDE=460 ...".
extern const char* const mesaOverrideHint;

} // namespace tyx::app
