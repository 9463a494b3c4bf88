/*
 * Writes rendered frames to disk. It picks the image format from a file extension, checks and
 * expands printf-style frame-number patterns, and encodes RGBA8 pixel buffers as PNG or JPEG. Both
 * encoders catch library errors through setjmp/longjmp: a handler stores the library's message and
 * jumps back to the writer. The writer then frees the codec state, closes the file and returns
 * false with the message in error. Pixels are read as packed rows of width*4 bytes, written in
 * order from row 0.
 */
#include "FrameOutput.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tyx::render {

// The extension is lowercased first, so "a.PNG" and "a.Jpeg" match. Any other extension, or none,
// gives None.
ImageFormat imageFormatOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".png") return ImageFormat::Png;
    if (ext == ".jpg" || ext == ".jpeg") return ImageFormat::Jpeg;
    return ImageFormat::None;
}

// Accepts exactly one %d with an optional 0 flag and up to two width digits (%d, %4d, %05d); "%%"
// is a literal and is skipped. Any other conversion, or more than one %d, returns false with error
// set. A pattern with no conversion returns false and leaves error untouched.
bool isFramePattern(const std::string& pattern, std::string& error) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            i = j;
            continue;
        }
        if (j < pattern.size() && pattern[j] == '0') ++j;
        size_t digits = 0;
        // The width takes at most two digits, so "%123d" fails because a 'd' is expected where the
        // third digit stands.
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) && digits < 2) {
            ++j;
            ++digits;
        }
        if (j >= pattern.size() || pattern[j] != 'd') {
            error = "\"" + pattern + "\": the only conversion a frame name takes is the frame number (%d, %05d)";
            return false;
        }
        ++conversions;
        i = j;
    }
    if (conversions > 1) {
        error = "\"" + pattern + "\": one frame number (%d) only";
        return false;
    }
    return conversions == 1;
}

// A string that is not a valid frame pattern comes back unchanged, so every frame would go to that
// one path. The 128 spare bytes cover a width of at most 99 plus the number's digits. For example,
// "f%04d.png" with frame 7 gives "f0007.png".
std::string framePath(const std::string& pattern, long frame) {
    std::string error;
    if (!isFramePattern(pattern, error)) return pattern;
    std::vector<char> buffer(pattern.size() + 128);
    std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), frame);
    return buffer.data();
}

namespace {

// manager must stay the first member: libjpeg holds a pointer to it, and onJpegError casts that
// pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default exit. It formats the message into the struct, then jumps
// back to writeJpeg's setjmp instead of returning.
void onJpegError(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

struct PngError {
    std::string message;
};

// Keeps the message for writePng's error text, then jumps to writePng's setjmp.
void onPngError(png_structp png, png_const_charp message) {
    static_cast<PngError*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

// Warnings are dropped and do not stop the write.
void onPngWarning(png_structp, png_const_charp) {}

// True when every alpha byte is 255, which lets writePng drop the alpha channel. A zero-pixel
// image counts as opaque.
bool constantOpaque(const uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i)
        if (rgba[i * 4 + 3] != 255) return false;
    return true;
}

// The rows of one image through libpng; a longjmp lands in the caller's
// setjmp, so this function holds nothing that needs destroying.
void writeRows(png_structp png, const uint8_t* rgba, int width, int height, bool rgb, uint8_t* line) {
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba + size_t(y) * stride;
        // RGBA rows go to libpng unchanged. For RGB output, the first three bytes of each pixel
        // are copied into line.
        if (!rgb) {
            png_write_row(png, const_cast<png_bytep>(src));
            continue;
        }
        for (int x = 0; x < width; ++x)
            std::memcpy(line + size_t(x) * 3, src + size_t(x) * 4, 3);
        png_write_row(png, line);
    }
}

} // namespace

bool writePng(const std::string& path, const uint8_t* rgba, int width, int height, int level, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // Fully opaque frames are written as RGB, with three bytes per pixel instead of four.
    const bool rgb = constantOpaque(rgba, size_t(width) * size_t(height));
    // One RGB line per writer thread, kept between frames.
    thread_local std::vector<uint8_t> line;
    line.resize(size_t(width) * 3);
    PngError state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If creation failed, info is null and state.message is empty, so the error reads "out of
    // memory". setjmp returns again, nonzero, when onPngError jumps from any later libpng call.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        error = "cannot write \"" + path + "\": " + (state.message.empty() ? "out of memory" : state.message);
        return false;
    }
    png_init_io(png, file);
    // Levels outside 0..9 are clamped.
    png_set_compression_level(png, std::clamp(level, 0, 9));
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    writeRows(png, rgba, width, height, rgb, line.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeJpeg(const std::string& path, const uint8_t* rgba, int width, int height, int quality,
               std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // One RGB scanline is reused for every row; the alpha byte of each pixel is always dropped.
    std::vector<uint8_t> row(size_t(width) * 3);
    jpeg_compress_struct info{};
    JpegError jerr{};
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = onJpegError;
    // Reached again, with a nonzero value, when onJpegError jumps from any libjpeg call below.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&info);
        std::fclose(file);
        error = "cannot write \"" + path + "\": " + jerr.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality is clamped to 1..100; TRUE keeps the quantisation tables within baseline JPEG
    // limits.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            std::memcpy(&row[size_t(x) * 3], src + size_t(x) * 4, 3);
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // A failed close can still lose buffered data, so it is reported as a write error.
    const bool closed = std::fclose(file) == 0;
    if (!closed) error = "cannot write \"" + path + "\": " + std::strerror(errno);
    return closed;
}

} // namespace tyx::render
