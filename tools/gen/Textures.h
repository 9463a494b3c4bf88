#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tyx::gen {

// An 8-bit RGBA image, rows top to bottom as PNG stores them.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4

    Rgba(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Writes `image` as an RGBA PNG; false (with a message on stderr) on failure.
bool writePng(const std::string& path, const Rgba& image);

// The colour gradient of the composition pass: every channel of texel
// (x, y) is x / (width - 1), so that a linearly filtered, edge-clamped lookup
// at c gives c back (to half a step) and the gradient leaves colours as they
// are.
Rgba colorGradient(int width = 256, int height = 16);
// The colour lookup, indexed by luminance: a duotone from deep blue through
// copper to pale gold.
Rgba colorLookup(int width = 256, int height = 16);
// Smooth value noise on a periodic lattice (tiles seamlessly).
Rgba valueNoise(int size, uint32_t seed);
// Four octaves of periodic Perlin gradient noise.
Rgba perlinNoise(int size, uint32_t seed);
// Blue noise by void and cluster: every grey level 0..255 appears equally
// often, and equal levels lie far apart (a toroidal Gaussian energy, sigma
// 1.5 pixels). `size` is the side; 256 takes a few seconds.
Rgba blueNoise(int size, uint32_t seed);
// The ranks 0 .. size^2 - 1 behind blueNoise, row-major (for tests).
std::vector<uint32_t> blueNoiseRanks(int size, uint32_t seed);

// Writes the five data textures under `folder` ("data" inside it):
// color_grad.png, color_lut.png, noise.png, perlin.png, bluenoise256.png.
bool writeDataTextures(const std::string& folder);

} // namespace tyx::gen
