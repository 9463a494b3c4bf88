// PNG decoding into bottom-up rows, with and without premultiplication, on
// the kind of image the player loads at start (noise and gradient textures).
#include <benchmark/benchmark.h>

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "math/Random.h"
#include "rend/TextureLoader.h"

namespace {

// libpng write callback: appends each chunk of encoded bytes to the std::string registered as the
// io pointer, so the whole PNG file ends up in memory.
void append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Nothing to flush, since the output is an in-memory string.
void noFlush(png_structp) {}

// A size x size RGBA image of seeded noise over a gradient.
std::string makePng(int size) {
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    uint32_t seed = 99;
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i / 4 % size_t(size)) * 255 / size_t(size) / 2 + (tyx::math::nextRandom(seed) + 1.0) * 60);
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng longjmps back here on a write error; writing then stops and `out` holds whatever was
    // written so far.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, append, noFlush);
        png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y)
            png_write_row(png, pixels.data() + size_t(y) * size_t(size) * 4);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

void decodePng(benchmark::State& state) {
    const int size = int(state.range(0));
    const bool premultiply = state.range(1) != 0;
    // Encoded once, outside the timed loop, so only decoding is measured.
    std::string file = makePng(size);
    tyx::rend::PNGLoader loader(premultiply);
    for (auto _ : state) {
        tyx::rend::DecodedImage image;
        bool ok = loader.decodeFromMemory(file.data(), file.size(), image);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    // Counts decoded RGBA bytes (size * size * 4), not the compressed file size.
    state.SetBytesProcessed(int64_t(state.iterations()) * size * size * 4);
}
BENCHMARK(decodePng)->Args({256, 0})->Args({256, 1})->Args({1024, 0})->Args({1024, 1})->Unit(benchmark::kMillisecond);

} // namespace
