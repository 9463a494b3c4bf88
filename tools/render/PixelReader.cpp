#include "PixelReader.h"

#include <GL/glew.h>

#include <bit>
#include <cstring>

namespace tyx::render {

PixelReader::~PixelReader() { terminate(); }

bool PixelReader::initiate(int width, int height) {
    terminate();
    if (width < 1 || height < 1) return false;
    width_ = width;
    height_ = height;
    // GL rows run bottom-up, images top-down: Mesa turns them over as it
    // copies; elsewhere the rows are swapped after the read.
    invertRows_ = GLEW_MESA_pack_invert;
    line_.assign(invertRows_ ? 0 : size_t(width) * 4, 0);
    return true;
}

void PixelReader::terminate() {
    for (Frame& frame : frames_) {
        if (frame.fence) glDeleteSync(static_cast<GLsync>(frame.fence));
        frame = Frame{};
    }
    first_ = 0;
    pending_ = 0;
    width_ = height_ = 0;
}

bool PixelReader::queue(unsigned glFramebuffer) {
    if (pending_ == depth || width_ < 1) return false;
    Frame& frame = frames_[size_t((first_ + pending_) % depth)];
    frame.framebuffer = glFramebuffer;
    frame.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sent to the driver now, so that the frame is drawn while the caller
    // goes on.
    glFlush();
    ++pending_;
    return true;
}

bool PixelReader::take(uint8_t* rgba) {
    if (pending_ == 0) return false;
    Frame frame = frames_[size_t(first_)];
    frames_[size_t(first_)] = Frame{};
    first_ = (first_ + 1) % depth;
    --pending_;
    auto fence = static_cast<GLsync>(frame.fence);
    // A frame can take long (the watchdog, not this loop, decides how long
    // is too long).
    while (fence && glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000) == GL_TIMEOUT_EXPIRED) {
    }
    if (fence) glDeleteSync(fence);
    // The frame is finished: the copy does not wait for the frames drawn
    // after it.
    // Errors of earlier calls are theirs (and were reported by them).
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (invertRows_) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (invertRows_) glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) return false;
    if (!invertRows_) flipRows(rgba);
    // Whole pixels at a time (the compiler turns this into vector code).
    constexpr uint32_t alpha = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
    const size_t pixels = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t p;
        std::memcpy(&p, rgba + i * 4, 4);
        p |= alpha;
        std::memcpy(rgba + i * 4, &p, 4);
    }
    return true;
}

void PixelReader::flipRows(uint8_t* rgba) {
    const size_t row = size_t(width_) * 4;
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = rgba + size_t(y) * row;
        uint8_t* b = rgba + size_t(height_ - 1 - y) * row;
        std::memcpy(line_.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line_.data(), row);
    }
}

} // namespace tyx::render
