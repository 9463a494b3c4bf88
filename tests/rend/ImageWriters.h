#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tyx::test {

// Test images made with libpng and libjpeg. Pixels are given top row first,
// as the files store them.

struct PngSpec {
    int width = 1;
    int height = 1;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;         // packed rows as libpng expects them for this type and depth
    std::vector<uint8_t> palette;      // RGB triples for palette images
    std::vector<uint8_t> transparency; // tRNS entries (palette alpha values)
};

// The PNG file bytes ("" when libpng refused the spec).
std::string encodePng(const PngSpec& spec);
// Writes a JPEG at quality 100; `components` 1 (grey) or 3 (RGB).
bool writeJpeg(const std::string& path, int width, int height, int components, const std::vector<uint8_t>& pixels);

} // namespace tyx::test
