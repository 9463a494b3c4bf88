#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::vg {

// The seam between the pixel data kept by images and colour ramps and the
// textures the render device makes from it. This layer prepares everything
// an upload needs; the device side implements TextureUploader. The numbers
// of the three enums are the render device's own (pixel-format table,
// swizzle and wrap numbering), so they pass through unchanged.

enum class TexturePixelFormat : uint8_t {
    R8 = 0,
    RG8 = 10,
    RGB8 = 20,
    RGBA8 = 25,
};

enum class TextureSwizzle : uint8_t {
    Red = 0,
    Green = 1,
    Blue = 2,
    Alpha = 3,
    One = 4,
    Zero = 5,
};

enum class TextureWrapMode : uint8_t {
    ClampToEdge = 0,
    Repeat = 1,
    ClampToBorder = 2,
    MirroredRepeat = 3,
};

// Bytes of one pixel of the formats above.
constexpr uint64_t bytesPerTexel(TexturePixelFormat format) {
    switch (format) {
    case TexturePixelFormat::R8: return 1;
    case TexturePixelFormat::RG8: return 2;
    case TexturePixelFormat::RGB8: return 3;
    case TexturePixelFormat::RGBA8: return 4;
    }
    return 0;
}

// One texture upload. `pixels` holds exactly width x height texels of
// `format`, rows bottom-up and tightly packed (no row padding), so the device
// must upload with an unpack alignment of 1. The span borrows the owner's
// buffer and is valid only during the uploader call.
struct TextureUpload {
    int32_t width = 0;
    int32_t height = 0;
    TexturePixelFormat format = TexturePixelFormat::RGBA8;
    std::array<TextureSwizzle, 4> swizzle = {TextureSwizzle::Red, TextureSwizzle::Green, TextureSwizzle::Blue,
                                             TextureSwizzle::Alpha};
    bool linearFilter = true;                       // magnification and minification
    TextureWrapMode wrap = TextureWrapMode::Repeat; // S and T
    std::span<const uint8_t> pixels;
};

// Makes and refreshes device textures for images and colour ramps.
class TextureUploader {
public:
    virtual ~TextureUploader() = default;
    // A new 2-D texture of the upload's size, format, filter, wrap and
    // swizzle, holding its pixels; empty on failure.
    virtual core::Ref<core::Object> createTexture(const TextureUpload& upload) = 0;
    // Replaces all pixels of a texture made by createTexture with the same
    // size and format.
    virtual bool updateTexture(core::Object& texture, const TextureUpload& upload) = 0;
};

} // namespace tyx::vg
