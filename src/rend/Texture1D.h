#pragma once

#include <cstdint>

#include "rend/Texture.h"

namespace tyx::rend {

// A one-row texture (kind Texture1D); images one pixel high load as these.
class Texture1D : public Texture {
public:
    Texture1D() : Texture(TextureKind::Texture1D) {}

    // Creates the GL texture with the current state and allocates `width`
    // texels of `format` (no pixels). False for formats without a pixel
    // layout, a width GL cannot carry, or storage the driver refuses
    // (logged; allocationError() says which, and the width reads 0).
    bool initiate(int64_t width, PixelFormat format);
    // Re-specifies the texels; `pixels` holds width texels, rows unpadded.
    // Needs the texture bound. False, as initiate, when the driver refuses.
    bool uploadData(const void* pixels);

    int64_t width() const { return width_; }

private:
    int64_t width_ = 0;
};

} // namespace tyx::rend
