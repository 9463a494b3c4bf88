#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tyx::test {

// The hidden window and OpenGL 4.6 core context shared by every GL test of a
// program. Made on first use (never during static initialisation, so test
// listing works without a display) and kept until the program ends.
class GLContext {
public:
    enum class Status { Ready, NoDisplay, Failed };

    // Creates the context on the first call; later calls return the outcome.
    static Status acquire();
    // Why the context is not ready ("" when it is).
    static const std::string& problem();
};

// Fixture for GL tests: skips when no display can be opened at all, fails
// when a display exists but no 4.6 core context can be made, and starts every
// test with the GL error flag clear.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Reads and clears every pending GL error; returns the first one.
GLenum drainGLErrors();

// An RGBA8 off-screen colour target made with plain GL, independent of the
// render device, for drawing into and reading pixels back.
class PixelTarget {
public:
    PixelTarget(int width, int height);
    ~PixelTarget();
    PixelTarget(const PixelTarget&) = delete;
    PixelTarget& operator=(const PixelTarget&) = delete;

    // Binds for drawing and sets the viewport to the whole target.
    void bindForDrawing() const;
    GLuint framebuffer() const { return framebuffer_; }
    GLuint texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The pixel at (x, y), GL's bottom-left origin.
    std::array<uint8_t, 4> pixel(int x, int y) const;

private:
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    int width_;
    int height_;
};

// Reads one RGBA8 pixel of framebuffer `framebuffer` (0: the window), colour
// attachment 0 unless the framebuffer's read buffer says otherwise.
std::array<uint8_t, 4> readPixel(GLuint framebuffer, int x, int y);

} // namespace tyx::test
