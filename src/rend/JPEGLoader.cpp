/*
 * Decodes JPEG files into bottom-up 8-bit grey or RGB pixel buffers and builds 2D or 3D textures
 * from them. decodeFromFile installs an error handler that longjmps back into it, runs readImage
 * under that setjmp, and then destroys the decoder and closes the file whether decoding succeeded
 * or not. out is written only on success.
 */
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "rend/Texture3D.h"
#include "rend/TextureLoader.h"

namespace tyx::rend {

namespace {

// libjpeg's default error handler exits the process; this one jumps back to
// the decoder, which then gives up.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Finds the JpegError by casting info->err, which works because manager is its first member, then
// jumps back to the setjmp in decodeFromFile.
void errorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Drops libjpeg's message text instead of printing it.
void outputMessage(j_common_ptr) {}

// Runs under the caller's setjmp and holds no objects with destructors.
bool readImage(jpeg_decompress_struct& info, std::vector<uint8_t>& pixels, DecodedImage& out) {
    jpeg_read_header(&info, TRUE);
    bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Sizes are checked from the header before decompression starts, so an oversized image fails
    // before any pixel buffer is allocated.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > maxImageSide ||
        info.image_height > maxImageSide)
        return false;
    jpeg_start_decompress(&info);
    size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
    size_t height = info.output_height;
    // The product is taken in 64 bits and checked against the byte limit before the buffer is
    // allocated.
    if (uint64_t(rowBytes) * height > uint64_t(maxImageBytes)) return false;
    pixels.assign(rowBytes * height, 0);
    // Bottom-up: scanline m lands in buffer row height - 1 - m.
    while (info.output_scanline < info.output_height) {
        // Example: with height 4, scanline 0 lands in row 3 and scanline 3 in row 0.
        JSAMPROW row = pixels.data() + (height - 1 - info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.format = grey ? pixel_format::R8 : pixel_format::RGB8;
    return true;
}

} // namespace

bool JPEGLoader::decodeFromFile(const std::string& path, DecodedImage& out) {
    std::FILE* file = std::fopen(normalizePath(path).c_str(), "rb");
    if (!file) return false;
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = errorExit;
    error.manager.output_message = outputMessage;
    DecodedImage result;
    volatile bool ok = false; // set after setjmp, read after a possible longjmp
    // After a libjpeg error the longjmp comes back here with 1, the block is skipped and ok stays
    // false, but the cleanup below still runs.
    if (setjmp(error.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        ok = readImage(info, result.pixels, result);
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (!ok) return false;
    out = std::move(result);
    return true;
}

Texture3D* JPEGLoader::texture3DFromFile(const std::string& path, int64_t slices) {
    DecodedImage image;
    return decodeFromFile(path, image) ? texture3DFromImage(image, slices) : nullptr;
}

Texture* JPEGLoader::texture2DFromFile(const std::string& path) {
    DecodedImage image;
    return decodeFromFile(path, image) ? textureFromImage(image) : nullptr;
}

} // namespace tyx::rend
