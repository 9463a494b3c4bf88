/*
 * Builds test images in two formats: PNG bytes in memory and JPEG files on disk. encodePng creates
 * libpng's write and info structs. encodeInto then points libpng's output at a std::string through
 * appendBytes and writes the header, the optional palette and tRNS chunks, and the rows. A libpng
 * error longjmps back into encodePng, which leaves ok false and returns an empty string; the
 * structs are destroyed on both paths. writeJpeg drives libjpeg's compressor over a stdio file.
 */
#include "ImageWriters.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tyx::test {

namespace {

// libpng write callback: the io pointer is the std::string passed to png_set_write_fn, so each
// encoded chunk is appended in the order libpng emits it.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}
void noFlush(png_structp) {}

// Samples per pixel for a colour type; grey and palette images both fall through to 1.
int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

bool encodeInto(png_structp png, png_infop info, const PngSpec& spec, std::string& out) {
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(spec.palette.data()), int(spec.palette.size() / 3));
    if (!spec.transparency.empty())
        png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
    png_write_info(png, info);
    if (spec.bitDepth == 16) png_set_swap(png); // rows are given little-endian
    // Bits are rounded up to whole bytes: grey at depth 1 and width 3 is 3 bits, so 1 byte; RGBA
    // at depth 16 and width 2 is 128 bits, so 16 bytes.
    size_t rowBytes = (size_t(spec.width) * size_t(channelsOf(spec.colorType)) * size_t(spec.bitDepth) + 7) / 8;
    // Returning false here makes encodePng discard the header bytes already appended and return an
    // empty string.
    if (spec.rows.size() < rowBytes * size_t(spec.height)) return false;
    // Adam7 gives 7 passes and no interlace gives 1; every pass is handed all rows and libpng
    // picks that pass's pixels.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < spec.height; ++y)
            png_write_row(png, spec.rows.data() + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::string encodePng(const PngSpec& spec) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    // volatile so the value is still reliable after a longjmp back to the setjmp.
    volatile bool ok = false;
    // A libpng error longjmps here with a non-zero result, which skips the assignment and leaves
    // ok false.
    if (setjmp(png_jmpbuf(png)) == 0) ok = encodeInto(png, info, spec, out);
    png_destroy_write_struct(&png, &info);
    return ok ? out : std::string();
}

bool writeJpeg(const std::string& path, int width, int height, int components, const std::vector<uint8_t>& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&info, 100, TRUE);
    // No chroma subsampling, so flat colours come back exactly or nearly so.
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    size_t rowBytes = size_t(width) * size_t(components);
    while (info.next_scanline < info.image_height) {
        // Each row starts at next_scanline * rowBytes, so pixels must hold height * width *
        // components bytes.
        auto row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return true;
}

} // namespace tyx::test
