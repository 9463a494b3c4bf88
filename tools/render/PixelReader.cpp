#include "PixelReader.h"

#include <GL/glew.h>

#include <cstring>

namespace tyx::render {

PixelReader::~PixelReader() { terminate(); }

bool PixelReader::initiate(int width, int height) {
    terminate();
    width_ = width;
    height_ = height;
    glCreateBuffers(depth, buffers_.data());
    for (unsigned buffer : buffers_) {
        // Client storage: the driver keeps the copy where the CPU reads it.
        glNamedBufferStorage(buffer, GLsizeiptr(frameBytes()), nullptr, GL_MAP_READ_BIT | GL_CLIENT_STORAGE_BIT);
    }
    if (glGetError() != GL_NO_ERROR) {
        terminate();
        return false;
    }
    return true;
}

void PixelReader::terminate() {
    for (void*& fence : fences_) {
        if (fence) glDeleteSync(static_cast<GLsync>(fence));
        fence = nullptr;
    }
    if (buffers_[0]) glDeleteBuffers(depth, buffers_.data());
    buffers_ = {};
    first_ = 0;
    pending_ = 0;
}

bool PixelReader::queue(unsigned glFramebuffer) {
    if (pending_ == depth || !buffers_[0]) return false;
    const int slot = (first_ + pending_) % depth;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, glFramebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[size_t(slot)]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    fences_[size_t(slot)] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sent to the driver now, so that the copy runs while the caller goes on.
    glFlush();
    ++pending_;
    return true;
}

bool PixelReader::take(uint8_t* rgba) {
    if (pending_ == 0) return false;
    const size_t slot = size_t(first_);
    first_ = (first_ + 1) % depth;
    --pending_;
    auto fence = static_cast<GLsync>(fences_[slot]);
    fences_[slot] = nullptr;
    // A frame can take long (the watchdog, not this loop, decides how long
    // is too long).
    while (fence && glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000) == GL_TIMEOUT_EXPIRED) {
    }
    if (fence) glDeleteSync(fence);
    const size_t row = size_t(width_) * 4;
    const auto* pixels =
        static_cast<const uint8_t*>(glMapNamedBufferRange(buffers_[slot], 0, GLsizeiptr(frameBytes()), GL_MAP_READ_BIT));
    if (!pixels) return false;
    // GL rows run bottom-up; images top-down.
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = rgba + size_t(height_ - 1 - y) * row;
        std::memcpy(dst, pixels + size_t(y) * row, row);
        for (size_t i = 3; i < row; i += 4)
            dst[i] = 255;
    }
    glUnmapNamedBuffer(buffers_[slot]);
    return true;
}

} // namespace tyx::render
