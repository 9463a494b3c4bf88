/*
 * Turns decoded pixels into textures. matchesSize checks the buffer against the stated size, and
 * textureFromImage picks a Texture1D or Texture2D and uploads through uploadOrDrop.
 * texture3DFromImage cuts the image into slices, and the base loader's operations all fail, so
 * subclasses override only what their format supports.
 */
#include "rend/TextureLoader.h"

#include <algorithm>

#include "rend/Texture1D.h"
#include "rend/Texture2D.h"
#include "rend/Texture3D.h"

namespace tyx::rend {

namespace {

// Adding 127 before dividing rounds to nearest. For example, c 200 with alpha 128 gives 25727 /
// 255 = 100, alpha 255 returns c unchanged and alpha 0 gives 0.
uint8_t scaleByAlpha(uint8_t c, uint8_t a) { return uint8_t((unsigned(c) * a + 127) / 255); }

bool matchesSize(const DecodedImage& image) {
    int components = pixelFormatInfo(image.format).components;
    if (image.width <= 0 || image.height <= 0 || components <= 0) return false;
    // Widened to 64 bits before multiplying; a buffer longer than needed still passes.
    return uint64_t(image.width) * uint64_t(image.height) * uint64_t(components) <= image.pixels.size();
}

// Gives `texture` the image's pixels; null (the texture deleted) when the
// driver refuses them.
template <typename T> Texture* uploadOrDrop(T* texture, const DecodedImage& image) {
    texture->bind();
    const bool uploaded = texture->uploadData(image.pixels.data());
    texture->unbind();
    if (uploaded) return texture;
    delete texture;
    return nullptr;
}

} // namespace

void premultiplyAlpha(std::vector<uint8_t>& pixels, PixelFormat format) {
    if (format == pixel_format::RGBA8) {
        // The condition i + 3 < size stops before any trailing partial pixel.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            uint8_t a = pixels[i + 3];
            for (size_t k = 0; k < 3; ++k)
                pixels[i + k] = scaleByAlpha(pixels[i + k], a);
        }
    } else if (format == pixel_format::RG8) {
        // Channel 0 is grey and channel 1 alpha; only the grey value is scaled.
        for (size_t i = 0; i + 1 < pixels.size(); i += 2)
            pixels[i] = scaleByAlpha(pixels[i], pixels[i + 1]);
    }
}

Texture* textureFromImage(const DecodedImage& image) {
    if (!matchesSize(image)) return nullptr;
    // matchesSize already guarantees height ≥ 1, so this branch means exactly one row.
    if (image.height < 2) {
        auto* texture = new Texture1D;
        if (!texture->initiate(image.width, image.format)) {
            delete texture;
            return nullptr;
        }
        // initiate only allocated storage; the pixels are uploaded separately here.
        return uploadOrDrop(texture, image);
    }
    auto* texture = new Texture2D(TextureKind::Texture2D);
    if (!texture->initiate(image.width, image.height, image.format)) {
        delete texture;
        return nullptr;
    }
    return uploadOrDrop(texture, image);
}

Texture3D* texture3DFromImage(const DecodedImage& image, int64_t slices) {
    // Integer division drops leftover rows. For example, height 10 with 3 slices gives 3-row
    // slices and uses 9 rows.
    if (!matchesSize(image) || slices < 1 || slices > image.height) return nullptr;
    auto* texture = new Texture3D(TextureKind::Texture3D);
    if (!texture->initiate(image.width, image.height / slices, slices, image.format, image.pixels.data())) {
        delete texture;
        return nullptr;
    }
    return texture;
}

std::string normalizePath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Defaults for formats that lack an operation: each fails without touching its arguments.
bool TextureLoaderInterface::decodeFromMemory(const void*, size_t, DecodedImage&) { return false; }
bool TextureLoaderInterface::decodeFromFile(const std::string&, DecodedImage&) { return false; }
Texture3D* TextureLoaderInterface::texture3DFromMemory(const void*, size_t, int64_t) { return nullptr; }
Texture3D* TextureLoaderInterface::texture3DFromFile(const std::string&, int64_t) { return nullptr; }
Texture* TextureLoaderInterface::texture2DFromMemory(const void*, size_t) { return nullptr; }
Texture* TextureLoaderInterface::texture2DFromStream(std::istream&) { return nullptr; }
Texture* TextureLoaderInterface::texture2DFromFile(const std::string&) { return nullptr; }

} // namespace tyx::rend
