// The capture's read-back on pixels: frames queued from framebuffers of
// their own come out in order, top row first, opaque, each as it was drawn
// whatever was drawn into the other framebuffer after it was queued.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "PixelReader.h"
#include "support/gl/GLTest.h"

namespace {

using tyx::render::PixelReader;
using tyx::test::PixelTarget;

// An odd size, so that no row is a multiple of any alignment.
constexpr int width = 37;
constexpr int height = 23;

// The colour frame `frame` gives row y (GL's bottom-up numbering) left of
// column `split`, or right of it: every row and both halves differ, with a
// translucent alpha that the read-back must turn opaque.
std::array<uint8_t, 4> colourAt(int frame, int y, bool right) {
    return {uint8_t(10 * y + 3), uint8_t(200 - 7 * y), uint8_t(right ? 40 + frame : 90 + frame), 128};
}
constexpr int split = 11;

void drawFrame(const PixelTarget& target, int frame) {
    target.bindForDrawing();
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < height; ++y)
        for (bool right : {false, true}) {
            glScissor(right ? split : 0, y, right ? width - split : split, 1);
            const std::array<uint8_t, 4> c = colourAt(frame, y, right);
            const GLfloat colour[4] = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
            glClearBufferfv(GL_COLOR, 0, colour);
        }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Row r of the image (top first) is GL row height - 1 - r, alpha 255.
void expectFrame(const std::vector<uint8_t>& rgba, int frame) {
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) {
            std::array<uint8_t, 4> want = colourAt(frame, height - 1 - r, x >= split);
            want[3] = 255;
            const uint8_t* got = &rgba[(size_t(r) * width + size_t(x)) * 4];
            ASSERT_EQ((std::array<uint8_t, 4>{got[0], got[1], got[2], got[3]}), want)
                << "frame " << frame << " image row " << r << " column " << x;
        }
}

using PixelReaderTest = tyx::test::GLTest;

TEST_F(PixelReaderTest, FramesComeOutInOrderTopRowFirstAndOpaque) {
    PixelTarget a(width, height), b(width, height);
    PixelReader reader;
    ASSERT_TRUE(reader.initiate(width, height));
    std::vector<uint8_t> rgba(reader.frameBytes());
    ASSERT_FALSE(reader.take(rgba.data())) << "nothing in flight";

    drawFrame(a, 0);
    ASSERT_TRUE(reader.queue(a.framebuffer()));
    drawFrame(b, 1);
    ASSERT_TRUE(reader.queue(b.framebuffer()));
    EXPECT_FALSE(reader.queue(a.framebuffer())) << "two frames are the most in flight";
    EXPECT_EQ(reader.pending(), PixelReader::depth);

    ASSERT_TRUE(reader.take(rgba.data()));
    expectFrame(rgba, 0);
    // The first framebuffer is free again: the next frame goes into it while
    // the second is still to be taken.
    drawFrame(a, 2);
    ASSERT_TRUE(reader.queue(a.framebuffer()));
    ASSERT_TRUE(reader.take(rgba.data()));
    expectFrame(rgba, 1);
    ASSERT_TRUE(reader.take(rgba.data()));
    expectFrame(rgba, 2);
    EXPECT_EQ(reader.pending(), 0);
    EXPECT_FALSE(reader.take(rgba.data()));
    EXPECT_EQ(tyx::test::drainGLErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(PixelReaderTest, TerminateDropsTheFramesInFlight) {
    PixelTarget a(width, height);
    PixelReader reader;
    ASSERT_TRUE(reader.initiate(width, height));
    drawFrame(a, 0);
    ASSERT_TRUE(reader.queue(a.framebuffer()));
    reader.terminate();
    EXPECT_EQ(reader.pending(), 0);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    EXPECT_FALSE(reader.take(rgba.data()));
    EXPECT_FALSE(reader.queue(a.framebuffer())) << "no size after terminate";
    EXPECT_FALSE(reader.initiate(0, height));
}

} // namespace
