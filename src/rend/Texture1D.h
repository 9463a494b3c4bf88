#pragma once

#include <cstdint>

#include "rend/Texture.h"

namespace tyx::rend {

// A one-row texture (kind Texture1D); images one pixel high load as these.
class Texture1D : public Texture {
public:
    Texture1D() : Texture(TextureKind::Texture1D) {}

    // Creates the GL texture with the current state and allocates `width`
    // texels of `format` (no pixels). False for formats without a pixel layout.
    bool initiate(int64_t width, PixelFormat format);
    // Replaces the texels; `pixels` holds width texels, rows unpadded.
    // Needs the texture bound.
    void uploadData(const void* pixels);

    int64_t width() const { return width_; }

private:
    int64_t width_ = 0;
};

} // namespace tyx::rend
