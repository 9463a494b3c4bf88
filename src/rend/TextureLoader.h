#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "rend/Texture.h"

namespace tyx::rend {

class Texture3D;

// Pixels decoded into processor memory: rows bottom-up (the first row of the
// file is the last row here, GL's bottom-left convention), unpadded, with
// `format`'s components per pixel.
struct DecodedImage {
    std::vector<uint8_t> pixels;
    int64_t width = 0;
    int64_t height = 0;
    PixelFormat format = pixel_format::None;
};

// Largest image side and byte size a loader accepts; larger headers are
// treated as corrupt rather than allocated.
constexpr int64_t maxImageSide = 16384;
constexpr int64_t maxImageBytes = int64_t(256) << 20;

// Replaces colour by colour x alpha / 255 (rounded) in RGBA8 and RG8 pixels;
// other formats are left alone. Opaque pixels keep their colour exactly.
void premultiplyAlpha(std::vector<uint8_t>& pixels, PixelFormat format);

// A Texture1D when the image is one pixel high, otherwise a Texture2D, with
// the default state (swizzle by format) and the pixels uploaded; null on
// failure. Count 0: the caller takes the first reference.
Texture* textureFromImage(const DecodedImage& image);
// The image as a vertical strip of `slices` slices: width x (height / slices)
// x slices. Null when slices is not in 1..height.
Texture3D* texture3DFromImage(const DecodedImage& image, int64_t slices);

// "data\noise.png" and "data/noise.png" name the same file; files are opened
// with "/".
std::string normalizePath(const std::string& path);

// Decodes image files into pixels and textures. Every operation returns false
// or null on any failure (unreadable file, corrupt data, decoder error)
// without writing to the log. Operations a format does not support return
// false or null.
class TextureLoaderInterface {
public:
    virtual ~TextureLoaderInterface() = default;
    virtual bool decodeFromMemory(const void* data, size_t size, DecodedImage& out);
    virtual bool decodeFromFile(const std::string& path, DecodedImage& out);
    virtual Texture3D* texture3DFromMemory(const void* data, size_t size, int64_t slices);
    virtual Texture* reserved() { return nullptr; }
    virtual Texture3D* texture3DFromFile(const std::string& path, int64_t slices);
    virtual Texture* texture2DFromMemory(const void* data, size_t size);
    virtual Texture* texture2DFromStream(std::istream& in);
    virtual Texture* texture2DFromFile(const std::string& path);
};

// PNG through libpng. Palette, low-bit grey and transparency-chunk images are
// expanded, 16-bit channels reduced to 8; the format follows the channel
// count after that (grey R8, grey-alpha RG8, RGB RGB8, RGBA RGBA8; a palette
// or grey image with a transparency chunk gains an alpha channel).
class PNGLoader : public TextureLoaderInterface {
public:
    explicit PNGLoader(bool premultiply = false) : premultiply_(premultiply) {}

    bool decodeFromMemory(const void* data, size_t size, DecodedImage& out) override;
    bool decodeFromFile(const std::string& path, DecodedImage& out) override;
    bool decodeFromStream(std::istream& in, DecodedImage& out);
    Texture3D* texture3DFromMemory(const void* data, size_t size, int64_t slices) override;
    Texture3D* texture3DFromFile(const std::string& path, int64_t slices) override;
    Texture* texture2DFromMemory(const void* data, size_t size) override;
    Texture* texture2DFromStream(std::istream& in) override;
    Texture* texture2DFromFile(const std::string& path) override;

    bool premultiply() const { return premultiply_; }

private:
    bool premultiply_;
};

// JPEG through libjpeg, from files only: greyscale to R8, everything else to
// RGB8 (read with alpha 1 through the swizzle).
class JPEGLoader : public TextureLoaderInterface {
public:
    bool decodeFromFile(const std::string& path, DecodedImage& out) override;
    Texture3D* texture3DFromFile(const std::string& path, int64_t slices) override;
    Texture* texture2DFromFile(const std::string& path) override;
};

} // namespace tyx::rend
