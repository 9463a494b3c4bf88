#pragma once

#include <cstdint>

#include "rend/Texture.h"

namespace tyx::rend {

// A multisampled render buffer (kind MultiSampleRenderBuffer) used as a
// framebuffer attachment.
class MultiSampleRenderBuffer : public Texture {
public:
    MultiSampleRenderBuffer() : Texture(TextureKind::MultiSampleRenderBuffer) {}

    // A new buffer with exactly `samples` samples, or null when the driver
    // gives another count or the format has no pixel layout. The player's
    // buffers are 1280 x 720.
    static MultiSampleRenderBuffer* create(int64_t samples, PixelFormat format, int64_t width = 1280,
                                           int64_t height = 720);

    // (Re)allocates the buffer, keeping its GL name. False for a negative
    // count, a non-positive size or a format without a pixel layout, when
    // the driver grants another count, and when it refuses the storage
    // (GL_OUT_OF_MEMORY, a size beyond its largest render buffer: logged and
    // kept in allocationError(); the size then reads 0 x 0).
    bool initiate(int64_t samples, PixelFormat format, int64_t width, int64_t height);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    int64_t samples() const { return samples_; }

private:
    int64_t width_ = 1280;
    int64_t height_ = 720;
    int64_t samples_ = 0;
};

} // namespace tyx::rend
