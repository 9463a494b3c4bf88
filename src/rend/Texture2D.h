#pragma once

#include <cstdint>

#include "rend/Texture.h"

namespace tyx::rend {

// A 2-D texture: kind Texture2D (GL_TEXTURE_2D) or Rectangle.
class Texture2D : public Texture {
public:
    explicit Texture2D(TextureKind kind = TextureKind::Texture2D) : Texture(kind) {}

    // A new texture with the default state, initiated; null on failure.
    static Texture2D* create(int64_t width, int64_t height, PixelFormat format);

    // Stores the size and format, sets the swizzle by format, creates the GL
    // texture with that state and allocates it (no pixels). False for formats
    // without a pixel layout or a non-positive size, and when the driver
    // refuses the storage (see uploadData).
    bool initiate(int64_t width, int64_t height, PixelFormat format);
    // Re-specifies level 0 from `pixels` (rows bottom-up, unpadded; null
    // allocates only). Needs the texture bound. False, with the driver's
    // error logged and kept in allocationError(), when the driver refuses it
    // (GL_OUT_OF_MEMORY, a size beyond its largest texture); the texture then
    // has no usable storage and its size reads 0 x 0.
    bool uploadData(const void* pixels);
    // Replaces the whole level 0 in place. Needs the texture bound.
    void updateData(const void* pixels);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }

private:
    GLenum imageTarget() const;

    int64_t width_ = 0;
    int64_t height_ = 0;
};

} // namespace tyx::rend
