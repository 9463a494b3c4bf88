/*
 * Keeps one hidden SDL window and OpenGL 4.6 core context in a function-local static, created on
 * the first acquire call and never retried, with failures sorted into NoDisplay or Failed along
 * with a message. The GLTest fixture turns those outcomes into a skip or a failure and clears GL
 * errors around every test. PixelTarget builds a texture-backed framebuffer with plain GL.
 * readPixel reads one pixel from any framebuffer and restores the read binding and pack alignment
 * it changed.
 */
#include "support/gl/GLTest.h"

#include <SDL.h>

namespace tyx::test {

namespace {

// attempted makes creation a one-time attempt; status stays Failed until create finishes.
struct ContextState {
    bool attempted = false;
    GLContext::Status status = GLContext::Status::Failed;
    std::string problem;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

ContextState& state() {
    static ContextState s;
    return s;
}

GLContext::Status fail(ContextState& s, GLContext::Status status, std::string why) {
    s.status = status;
    s.problem = std::move(why);
    return status;
}

// SDL falls back to drivers without a display (offscreen, dummy) when no
// window system answers; a context failure there means "no display".
bool onWindowSystem() {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string name = driver ? driver : "";
    // Only the x11 and wayland drivers count as a window system. Any other driver, or none at all,
    // turns a later context failure into NoDisplay.
    return name == "x11" || name == "wayland";
}

GLContext::Status noContext(ContextState& s, const std::string& why) {
    if (!onWindowSystem())
        return fail(s, GLContext::Status::NoDisplay,
                    std::string("no display could be opened (video driver ") +
                        (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") + "): " + why);
    return fail(s, GLContext::Status::Failed, why);
}

GLContext::Status create(ContextState& s) {
    // Without SDL video nothing can run, so this is reported as NoDisplay and the tests are
    // skipped.
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail(s, GLContext::Status::NoDisplay, std::string("no display could be opened: ") + SDL_GetError());
    // These attributes must be set before the window and context are created, because SDL applies
    // them at creation.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 6);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    s.window = SDL_CreateWindow("tyx GL test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!s.window) return noContext(s, std::string("no window: ") + SDL_GetError());
    s.context = SDL_GL_CreateContext(s.window);
    if (!s.context)
        return noContext(s, std::string("no OpenGL 4.6 core context (run under scripts/with-display.sh): ") +
                                SDL_GetError());
    SDL_GL_MakeCurrent(s.window, s.context);
    // Core contexts need the experimental path; it leaves a GL_INVALID_ENUM
    // behind from querying extensions the old way. The window-system part of
    // GLEW may find no GLX display when SDL made the context through EGL
    // (seen on loaded machines); the GL entry points are loaded before that
    // step and are all the tests need.
    glewExperimental = GL_TRUE;
    GLenum glew = glewInit();
    drainGLErrors();
    if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY)
        return fail(s, GLContext::Status::Failed,
                    std::string("glewInit: ") + reinterpret_cast<const char*>(glewGetErrorString(glew)) + " (" +
                        std::to_string(glew) + ")");
    // A successful glewInit does not prove the context version, so the 4.6 flag is checked
    // separately.
    if (!GLEW_VERSION_4_6) return fail(s, GLContext::Status::Failed, "the context is older than OpenGL 4.6");
    s.status = GLContext::Status::Ready;
    return s.status;
}

} // namespace

GLContext::Status GLContext::acquire() {
    ContextState& s = state();
    // attempted is set before create runs, so a failed attempt is never repeated and later calls
    // only return the stored status.
    if (!s.attempted) {
        s.attempted = true;
        create(s);
    }
    return s.status;
}

const std::string& GLContext::problem() { return state().problem; }

GLenum drainGLErrors() {
    GLenum first = GL_NO_ERROR;
    // Capping the reads at 64 keeps the loop bounded even if errors keep arriving.
    for (int i = 0; i < 64; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

void GLTest::SetUp() {
    switch (GLContext::acquire()) {
    // GTEST_SKIP and FAIL both return from SetUp, so these cases do not fall through.
    case GLContext::Status::NoDisplay: GTEST_SKIP() << GLContext::problem();
    case GLContext::Status::Failed: FAIL() << GLContext::problem();
    case GLContext::Status::Ready: break;
    }
    drainGLErrors();
}

// Resets the framebuffer and program bindings so the next test starts from the defaults. Nothing
// is touched without a ready context.
void GLTest::TearDown() {
    if (GLContext::acquire() != GLContext::Status::Ready) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    drainGLErrors();
}

PixelTarget::PixelTarget(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Nearest filters replace the default mipmapped minification filter, which would leave this
    // single-level texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

PixelTarget::~PixelTarget() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
}

void PixelTarget::bindForDrawing() const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

std::array<uint8_t, 4> PixelTarget::pixel(int x, int y) const { return readPixel(framebuffer_, x, y); }

std::array<uint8_t, 4> readPixel(GLuint framebuffer, int x, int y) {
    GLint previous = 0;
    // The previous read binding and pack alignment are saved and put back, so the caller's GL
    // state is unchanged.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::array<uint8_t, 4> rgba{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    return rgba;
}

} // namespace tyx::test
