// Decoding PNG and JPEG into processor memory: formats, bottom-up rows,
// premultiplication and the handling of broken files. No GL context needed.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <sstream>

#include "ImageWriters.h"
#include "rend/TextureLoader.h"
#include "support/TempDir.h"

namespace tyx::rend {
namespace {

using Bytes = std::vector<uint8_t>;

test::PngSpec png(int w, int h, int colorType, int depth, Bytes rows) {
    test::PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = colorType;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

DecodedImage decodePng(const std::string& file, bool premultiply = false) {
    DecodedImage image;
    PNGLoader loader(premultiply);
    EXPECT_TRUE(loader.decodeFromMemory(file.data(), file.size(), image));
    return image;
}

TEST(PngDecodeTest, FormatsAndBottomUpRows) {
    test::PngSpec palette = png(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 0});
    palette.palette = {255, 0, 0, 0, 0, 255};
    test::PngSpec paletteAlpha = palette;
    paletteAlpha.transparency = {64, 255};
    test::PngSpec interlaced = png(3, 3, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    interlaced.interlaced = true;

    struct Case {
        const char* what;
        test::PngSpec spec;
        PixelFormat format;
        Bytes pixels; // bottom row first
    };
    const Case cases[] = {
        // The first file row becomes the last buffer row.
        {"grey", png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40}), pixel_format::R8, {30, 40, 10, 20}},
        {"grey alpha", png(1, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 11, 20, 21}), pixel_format::RG8, {20, 21, 10, 11}},
        // Three bytes per pixel, odd width: rows are unpadded (9 bytes).
        {"rgb odd width",
         png(3, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}),
         pixel_format::RGB8,
         {11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"rgba",
         png(1, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}),
         pixel_format::RGBA8,
         {5, 6, 7, 8, 1, 2, 3, 4}},
        // Palette indices expand to RGB.
        {"palette", palette, pixel_format::RGB8, {0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255}},
        // With a transparency chunk the rows carry alpha, so the format must too.
        {"palette with alpha",
         paletteAlpha,
         pixel_format::RGBA8,
         {0, 0, 255, 255, 255, 0, 0, 64, 255, 0, 0, 64, 0, 0, 255, 255}},
        // One-bit grey expands to full bytes.
        {"grey 1 bit", png(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}), pixel_format::R8, {255, 0, 255, 0, 0, 0, 0, 0}},
        // 16-bit channels keep their high byte (rows given little-endian).
        {"grey 16 bit", png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x34, 0x12, 0xFF, 0xAB}), pixel_format::R8, {0x12, 0xAB}},
        // Interlaced files come out the same as plain ones.
        {"interlaced", interlaced, pixel_format::R8, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = test::encodePng(c.spec);
        ASSERT_FALSE(file.empty());
        DecodedImage image = decodePng(file);
        EXPECT_EQ(image.width, c.spec.width);
        EXPECT_EQ(image.height, c.spec.height);
        EXPECT_EQ(int(image.format), int(c.format));
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

TEST(PngDecodeTest, PremultiplicationScalesColourByAlpha) {
    struct Case {
        const char* what;
        test::PngSpec spec;
        Bytes pixels;
    };
    const Case cases[] = {
        // The worked example.
        {"rgba example", png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 128}), {100, 50, 25, 128}},
        // Opaque pixels keep their colour exactly (a shift by 8 would give 254).
        {"rgba opaque", png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 255, 255, 255}), {255, 255, 255, 255}},
        {"rgba clear", png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 90, 3, 0}), {0, 0, 0, 0}},
        {"grey alpha", png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 128}), {100, 128}},
        // Formats without alpha are left alone.
        {"rgb", png(1, 1, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50}), {200, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodePng(test::encodePng(c.spec), true).pixels, c.pixels);
    }
}

std::string validPng() { return test::encodePng(png(4, 3, PNG_COLOR_TYPE_RGB, 8, Bytes(36, 77))); }

// Rewrites the IHDR size fields and fixes the chunk's CRC.
std::string withHeaderSize(std::string file, uint32_t width, uint32_t height) {
    auto put = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + 12), 17);
    put(29, uint32_t(crc));
    return file;
}

TEST(PngDecodeTest, EveryTruncationFailsCleanly) {
    std::string file = validPng();
    PNGLoader loader;
    for (size_t n = 0; n < file.size(); ++n) {
        DecodedImage image;
        // The end chunk is required too, so every proper prefix fails.
        EXPECT_FALSE(loader.decodeFromMemory(file.data(), n, image)) << "prefix " << n;
    }
}

TEST(PngDecodeTest, CorruptOrOversizedFilesFail) {
    std::string flipped = validPng();
    flipped[flipped.size() / 2] ^= 0x55;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a png", std::string("GIF89a........................")},
        {"damaged data", flipped},
        // Sides beyond the limit are refused before anything is allocated.
        {"too wide", withHeaderSize(validPng(), 1u << 20, 3)},
        // Within the side limit but over the byte limit (16384^2 x 3 bytes).
        {"too many bytes", withHeaderSize(validPng(), 16384, 16384)},
        {"zero width", withHeaderSize(validPng(), 0, 3)},
    };
    PNGLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedImage image;
        EXPECT_FALSE(loader.decodeFromMemory(c.bytes.data(), c.bytes.size(), image));
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(PngDecodeTest, FilesAndStreamsDecodeLikeMemory) {
    test::TempDir dir;
    std::string file = validPng();
    test::writeFile(dir.file("image.png"), file);
    PNGLoader loader;
    DecodedImage fromFile, fromStream;
    // Windows-style separators name the same file.
    std::string windowsPath = dir.path().string() + "\\image.png";
    ASSERT_TRUE(loader.decodeFromFile(windowsPath, fromFile));
    std::istringstream in(file);
    ASSERT_TRUE(loader.decodeFromStream(in, fromStream));
    EXPECT_EQ(fromFile.pixels, decodePng(file).pixels);
    EXPECT_EQ(fromStream.pixels, fromFile.pixels);

    DecodedImage none;
    EXPECT_FALSE(loader.decodeFromFile(dir.file("missing.png"), none));
    std::istringstream cut(file.substr(0, file.size() / 2));
    EXPECT_FALSE(loader.decodeFromStream(cut, none));
}

TEST(JpegDecodeTest, GreyAndColourImagesComeOutBottomUp) {
    test::TempDir dir;
    // Two flat rows each, so compression leaves values (nearly) exact.
    Bytes grey = {200, 200, 200, 200, 40, 40, 40, 40};
    Bytes rgb;
    for (int i = 0; i < 3; ++i)
        rgb.insert(rgb.end(), {250, 10, 10});
    for (int i = 0; i < 3; ++i)
        rgb.insert(rgb.end(), {10, 10, 250});
    ASSERT_TRUE(test::writeJpeg(dir.file("grey.jpg"), 4, 2, 1, grey));
    ASSERT_TRUE(test::writeJpeg(dir.file("rgb.jpg"), 3, 2, 3, rgb));

    JPEGLoader loader;
    DecodedImage g, c;
    ASSERT_TRUE(loader.decodeFromFile(dir.file("grey.jpg"), g));
    ASSERT_TRUE(loader.decodeFromFile(dir.path().string() + "\\rgb.jpg", c));
    EXPECT_EQ(int(g.format), int(pixel_format::R8));
    EXPECT_EQ(int(c.format), int(pixel_format::RGB8));
    EXPECT_EQ(g.width, 4);
    EXPECT_EQ(c.width, 3);
    ASSERT_EQ(g.pixels.size(), 8u);
    ASSERT_EQ(c.pixels.size(), 18u);
    // Buffer row 0 is the file's last row.
    EXPECT_NEAR(g.pixels[0], 40, 12);
    EXPECT_NEAR(g.pixels[7], 200, 12);
    EXPECT_NEAR(c.pixels[2], 250, 12); // bottom row blue
    EXPECT_NEAR(c.pixels[9], 250, 12); // top row red
}

TEST(JpegDecodeTest, BrokenFilesFailWithoutEndingTheProcess) {
    test::TempDir dir;
    Bytes rgb(8 * 8 * 3, 128);
    ASSERT_TRUE(test::writeJpeg(dir.file("ok.jpg"), 8, 8, 3, rgb));
    std::string bytes = test::readFile(dir.file("ok.jpg"));
    test::writeFile(dir.file("header.jpg"), bytes.substr(0, 20));
    test::writeFile(dir.file("text.jpg"), "this is not a jpeg file at all");
    test::writeFile(dir.file("empty.jpg"), "");
    JPEGLoader loader;
    for (const char* name : {"header.jpg", "text.jpg", "empty.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        DecodedImage image;
        EXPECT_FALSE(loader.decodeFromFile(dir.file(name), image));
    }
    // Memory decoding is not a JPEG loader operation.
    DecodedImage image;
    EXPECT_FALSE(loader.decodeFromMemory(bytes.data(), bytes.size(), image));
}

TEST(ImageDecodeTest, SeededCorruptionNeverCrashes) {
    // Damaged files must come back as ordinary results (decoded or refused),
    // never as a crash, a hang or a wild allocation; run under the sanitizers.
    test::TempDir dir;
    Bytes rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7);
    ASSERT_TRUE(test::writeJpeg(dir.file("base.jpg"), 16, 16, 3, rgb));
    const std::string jpeg = test::readFile(dir.file("base.jpg"));
    const std::string pngFile = test::encodePng(png(16, 16, PNG_COLOR_TYPE_RGB, 8, rgb));
    uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    PNGLoader pngLoader(true);
    JPEGLoader jpegLoader;
    for (int round = 0; round < 200; ++round) {
        std::string p = pngFile, j = jpeg;
        for (int k = 0; k < 4; ++k) {
            p[next() % p.size()] = char(next());
            j[next() % j.size()] = char(next());
        }
        DecodedImage image;
        if (pngLoader.decodeFromMemory(p.data(), p.size(), image)) {
            EXPECT_EQ(image.pixels.size(), size_t(image.width * image.height * 3));
        }
        test::writeFile(dir.file("bad.jpg"), j);
        DecodedImage decoded;
        if (jpegLoader.decodeFromFile(dir.file("bad.jpg"), decoded)) {
            EXPECT_LE(decoded.pixels.size(), size_t(maxImageBytes));
        }
    }
}

} // namespace
} // namespace tyx::rend
