#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tyx::render {

// How frames are written: by the output name's extension.
enum class ImageFormat { None, Png, Jpeg };

// PNG for ".png", JPEG for ".jpg" and ".jpeg" (any case), None otherwise.
ImageFormat imageFormatOf(const std::string& path);

// Whether `pattern` holds exactly one frame-number conversion (%d, %5d,
// %05d) and no other conversion than "%%". False with `error` for a pattern
// with a conversion of another kind (which would read memory that is not
// there) or with more than one.
bool isFramePattern(const std::string& pattern, std::string& error);
// The name of `frame` under a pattern that isFramePattern accepted, or the
// name itself when it has no conversion.
std::string framePath(const std::string& pattern, long frame);

// Writes width x height top-down RGBA pixels as an 8-bit PNG: RGB when every
// alpha is 255 (what a reader gets back is the same), else RGBA. The zlib
// level is `level` (0..9); on a 1280 x 720 frame of the sample demo, 1 is
// about five times faster than libpng's default (6) for a file a fifth
// larger. Safe to call from several threads at once. False with `error`.
bool writePng(const std::string& path, const uint8_t* rgba, int width, int height, int level, std::string& error);

// Writes top-down RGBA pixels as an 8-bit RGB JPEG at `quality` (1..100).
// False with `error`.
bool writeJpeg(const std::string& path, const uint8_t* rgba, int width, int height, int quality,
               std::string& error);

} // namespace tyx::render
