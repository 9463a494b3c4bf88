/*
 * Decodes PNG data from memory, a stream or a file into bottom-up 8-bit buffers of one to four
 * channels, and builds textures from them, optionally premultiplying alpha first. Each source is
 * wrapped in a PngSource that libpng's read callback pulls bytes from. decode creates the libpng
 * structures, runs readImage under setjmp so libpng errors jump back, and frees the structures on
 * both paths. Palette, low-bit grey and transparency are expanded and 16-bit samples stripped, so
 * every result has 8 bits per channel.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <istream>

#include "rend/Texture3D.h"
#include "rend/TextureLoader.h"

namespace tyx::rend {

namespace {

// Where libpng's read callback takes its bytes from: a memory block or a
// stream. Passed through libpng's io pointer, so decodes do not share state.
struct PngSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    std::istream* stream = nullptr;
};

void readCallback(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->stream) {
        source->stream->read(reinterpret_cast<char*>(out), std::streamsize(length));
        // A short stream read raises a libpng error, which longjmps out of the decode.
        if (size_t(source->stream->gcount()) != length) png_error(png, "read past the end");
        return;
    }
    // The bound is written as a subtraction from the remaining size so it cannot overflow, and
    // position never passes size because each copy is checked first.
    if (length > source->size - source->position) png_error(png, "read past the end");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// Never returns: it jumps to the setjmp in decode, which then reports failure.
void errorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warningCallback(png_structp, png_const_charp) {}

PixelFormat formatForChannels(int channels) {
    switch (channels) {
    case 1: return pixel_format::R8;
    case 2: return pixel_format::RG8;
    case 3: return pixel_format::RGB8;
    case 4: return pixel_format::RGBA8;
    default: return pixel_format::None;
    }
}

// Everything between the header and the end chunk. Runs under the caller's
// setjmp, so it holds no objects with destructors: libpng errors jump over it.
bool readImage(png_structp png, png_infop info, std::vector<uint8_t>& pixels, DecodedImage& out) {
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Expansion gives palette images RGB and turns a tRNS chunk into a real alpha channel, so the
    // channel count read after png_read_update_info already includes it.
    if (colorType == PNG_COLOR_TYPE_PALETTE || (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) || transparency)
        png_set_expand(png);
    if (bitDepth == 16) png_set_strip_16(png);
    // Interlaced images are read once per pass, and each pass fills more of the same rows in
    // place. Non-interlaced images take one pass.
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    PixelFormat format = formatForChannels(png_get_channels(png, info));
    size_t rowBytes = png_get_rowbytes(png, info);
    // Channel counts outside 1 to 4 have no format and fail.
    if (format == pixel_format::None || rowBytes == 0) return false;
    // The product is taken in 64 bits and checked before allocating, so an oversized image fails
    // without a buffer.
    if (uint64_t(rowBytes) * height > uint64_t(maxImageBytes)) return false;
    pixels.assign(rowBytes * height, 0);
    // Bottom-up: file row i lands in buffer row height - 1 - i.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 i = 0; i < height; ++i)
            png_read_row(png, pixels.data() + (height - 1 - i) * rowBytes, nullptr);
    png_read_end(png, nullptr);
    out.width = width;
    out.height = height;
    out.format = format;
    return true;
}

bool decode(PngSource& source, bool premultiply, DecodedImage& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorCallback, warningCallback);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // A width or height over maxImageSide makes libpng raise an error while reading the header.
    png_set_user_limits(png, maxImageSide, maxImageSide);
    png_set_read_fn(png, &source, readCallback);
    DecodedImage result;
    volatile bool ok = false; // set after setjmp, read after a possible longjmp
    if (setjmp(png_jmpbuf(png)) == 0) ok = readImage(png, info, result.pixels, result);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return false;
    // Premultiplying runs after the libpng structures are freed, and only on success.
    if (premultiply) premultiplyAlpha(result.pixels, result.format);
    out = std::move(result);
    return true;
}

} // namespace

bool PNGLoader::decodeFromMemory(const void* data, size_t size, DecodedImage& out) {
    // A null block fails at once, and a zero size fails at the first read inside libpng.
    if (!data) return false;
    PngSource source;
    source.data = static_cast<const uint8_t*>(data);
    source.size = size;
    return decode(source, premultiply_, out);
}

bool PNGLoader::decodeFromStream(std::istream& in, DecodedImage& out) {
    PngSource source;
    source.stream = &in;
    return decode(source, premultiply_, out);
}

bool PNGLoader::decodeFromFile(const std::string& path, DecodedImage& out) {
    // Binary mode keeps newline translation from altering the bytes.
    std::ifstream in(normalizePath(path), std::ios::binary);
    if (!in) return false;
    return decodeFromStream(in, out);
}

Texture3D* PNGLoader::texture3DFromMemory(const void* data, size_t size, int64_t slices) {
    DecodedImage image;
    return decodeFromMemory(data, size, image) ? texture3DFromImage(image, slices) : nullptr;
}

Texture3D* PNGLoader::texture3DFromFile(const std::string& path, int64_t slices) {
    DecodedImage image;
    return decodeFromFile(path, image) ? texture3DFromImage(image, slices) : nullptr;
}

Texture* PNGLoader::texture2DFromMemory(const void* data, size_t size) {
    DecodedImage image;
    return decodeFromMemory(data, size, image) ? textureFromImage(image) : nullptr;
}

Texture* PNGLoader::texture2DFromStream(std::istream& in) {
    DecodedImage image;
    return decodeFromStream(in, image) ? textureFromImage(image) : nullptr;
}

Texture* PNGLoader::texture2DFromFile(const std::string& path) {
    DecodedImage image;
    return decodeFromFile(path, image) ? textureFromImage(image) : nullptr;
}

} // namespace tyx::rend
