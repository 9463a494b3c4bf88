#pragma once

#include <cstdint>

#include "rend/Texture.h"

namespace tyx::rend {

// A multisample texture (kind Texture2DMultisample): a framebuffer attachment
// that shaders can also read sample by sample (sampler2DMS, texelFetch), so
// that a pass can take a multisampled image without a resolve into a texture
// first. Sample locations are fixed, so that it may share a framebuffer with
// multisample render buffers of the same count.
class Texture2DMultisample : public Texture {
public:
    Texture2DMultisample() : Texture(TextureKind::Texture2DMultisample) {}

    // A new texture with exactly `samples` samples, or null when the driver
    // gives another count or the format has no pixel layout.
    static Texture2DMultisample* create(int64_t samples, PixelFormat format, int64_t width, int64_t height);

    // (Re)allocates the texture at this size and count, keeping its GL name.
    // False for a count below 1, a non-positive size, a format without a
    // pixel layout, or when the driver grants another count; and when it
    // refuses the storage (GL_OUT_OF_MEMORY, a size beyond its largest
    // texture: logged and kept in allocationError(); the size then reads
    // 0 x 0).
    bool initiate(int64_t samples, PixelFormat format, int64_t width, int64_t height);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    int64_t samples() const { return samples_; }

private:
    int64_t width_ = 0;
    int64_t height_ = 0;
    int64_t samples_ = 0;
};

} // namespace tyx::rend
