#pragma once

#include <cstdint>

#include "rend/Texture.h"

namespace tyx::rend {

// A volume (kind Texture3D) or a 2-D array texture (kind Texture2DArray).
class Texture3D : public Texture {
public:
    explicit Texture3D(TextureKind kind = TextureKind::Texture3D) : Texture(kind) {}

    // Stores the size and format, sets the swizzle by format, creates the GL
    // texture and specifies it from `pixels` (null allocates only; slices
    // follow one another, rows unpadded). False for formats without a pixel
    // layout, a size GL cannot carry, or storage the driver refuses (logged;
    // allocationError() says which, and the sizes read 0).
    bool initiate(int64_t width, int64_t height, int64_t depth, PixelFormat format, const void* pixels);
    // Re-specifies the texels. Needs the texture bound. False, as initiate,
    // when the driver refuses.
    bool uploadData(const void* pixels);

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    int64_t depth() const { return depth_; }

private:
    int64_t width_ = 0;
    int64_t height_ = 0;
    int64_t depth_ = 0;
};

} // namespace tyx::rend
