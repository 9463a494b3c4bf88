/*
 * Generates the data textures as RGBA byte images and writes them as PNG files with libpng's
 * simplified API. Two of them are horizontal colour ramps; the others are value, gradient and blue
 * noise drawn from a seeded xorshift generator, so each seed always gives the same image. The
 * noise lattices wrap around their edges, so the images tile. writeDataTextures makes the data
 * folder and writes each file in turn.
 */
#include "Textures.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace tyx::gen {

namespace {

// A small deterministic generator (xorshift32); never seeded with 0.
struct Random {
    uint32_t state;
    // Xorshift stays at 0 once it is 0, so a zero seed is replaced by a fixed nonzero value.
    explicit Random(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // The top 24 bits over 2^24 give a float in [0, 1) without rounding up to 1.
    float unit() { return float(next() >> 8) / float(1u << 24); } // [0, 1)
};

// Clamped, then rounded: 0.5 gives 128.
uint8_t toByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The quintic 6t^5 - 15t^4 + 10t^3 maps 0 to 0, 0.5 to 0.5 and 1 to 1, and has zero slope and
// curvature at both ends, so cells join without creases.
double smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

} // namespace

bool writePng(const std::string& path, const Rgba& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 has libpng work out the row length from the width and the RGBA format.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "tyx-gen: cannot write %s: %s\n", path.c_str(), png.message);
        return false;
    }
    return true;
}

Rgba colorGradient(int width, int height) {
    Rgba image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.at(x, y);
            // Exact in 8 bits for width 256: x / 255.
            const uint8_t v = toByte(double(x) / double(width - 1));
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return image;
}

Rgba colorLookup(int width, int height) {
    struct Stop {
        double at, r, g, b;
    };
    const Stop stops[] = {
        {0.0, 0.04, 0.05, 0.16}, {0.35, 0.20, 0.22, 0.48}, {0.65, 0.78, 0.45, 0.25}, {1.0, 1.0, 0.94, 0.72}};
    Rgba image(width, height);
    for (int x = 0; x < width; ++x) {
        const double t = double(x) / double(width - 1);
        size_t i = 0;
        // Finds the segment that holds t, with the i + 2 bound keeping stops[i + 1] valid; t = 0.5
        // stops at the 0.35 to 0.65 segment with f = 0.5.
        while (i + 2 < std::size(stops) && t > stops[i + 1].at)
            ++i;
        const Stop& a = stops[i];
        const Stop& b = stops[i + 1];
        const double f = (t - a.at) / (b.at - a.at);
        // The colour depends only on x, so each column is a single colour.
        for (int y = 0; y < height; ++y) {
            uint8_t* p = image.at(x, y);
            p[0] = toByte(a.r + (b.r - a.r) * f);
            p[1] = toByte(a.g + (b.g - a.g) * f);
            p[2] = toByte(a.b + (b.b - a.b) * f);
            p[3] = 255;
        }
    }
    return image;
}

Rgba valueNoise(int size, uint32_t seed) {
    constexpr int cells = 16; // lattice points per side; size must be a multiple
    Random random(seed);
    std::vector<float> lattice(cells * cells);
    for (float& v : lattice)
        v = random.unit();
    const int step = size / cells;
    Rgba image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // With size 256 the step is 16; x = 20 gives cell 1 and a fraction of 4 / 16 = 0.25
            // before smoothing.
            const int cx = x / step, cy = y / step;
            const double fx = smooth(double(x % step) / step), fy = smooth(double(y % step) / step);
            // Indices wrap modulo cells, so the last cell blends back into lattice column and row
            // 0 and the image tiles.
            auto v = [&](int i, int j) { return double(lattice[size_t(((j % cells) * cells) + (i % cells))]); };
            const double top = v(cx, cy) + (v(cx + 1, cy) - v(cx, cy)) * fx;
            const double bottom = v(cx, cy + 1) + (v(cx + 1, cy + 1) - v(cx, cy + 1)) * fx;
            uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = toByte(top + (bottom - top) * fy);
            p[3] = 255;
        }
    return image;
}

Rgba perlinNoise(int size, uint32_t seed) {
    Random random(seed);
    constexpr int maxCells = 64;
    // One 64 by 64 table of random angles serves every octave; each octave reads only its top-left
    // cells by cells corner.
    std::vector<double> angles(maxCells * maxCells);
    for (double& a : angles)
        a = random.unit() * 6.283185307179586;
    std::vector<double> sum(size_t(size) * size, 0.0);
    double amplitude = 0.5, total = 0;
    // Four octaves of 4, 8, 16 and 32 cells with amplitudes 0.5, 0.25, 0.125 and 0.0625 add up to
    // a total of 0.9375.
    for (int cells = 4; cells <= 32; cells *= 2, amplitude *= 0.5) {
        total += amplitude;
        const double step = double(size) / cells;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double gx = x / step, gy = y / step;
                const int ix = int(gx), iy = int(gy);
                const double fx = gx - ix, fy = gy - iy;
                auto dotGrad = [&](int i, int j, double dx, double dy) {
                    // Wrapping modulo cells makes every octave tile seamlessly.
                    const double a = angles[size_t((j % cells) * maxCells + (i % cells))];
                    return std::cos(a) * dx + std::sin(a) * dy;
                };
                const double n00 = dotGrad(ix, iy, fx, fy), n10 = dotGrad(ix + 1, iy, fx - 1, fy);
                const double n01 = dotGrad(ix, iy + 1, fx, fy - 1), n11 = dotGrad(ix + 1, iy + 1, fx - 1, fy - 1);
                const double u = smooth(fx), v = smooth(fy);
                const double top = n00 + (n10 - n00) * u, bottom = n01 + (n11 - n01) * u;
                sum[size_t(y) * size + x] += amplitude * (top + (bottom - top) * v);
            }
    }
    Rgba image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = image.at(x, y);
            // Gradient noise stays within about +-0.7 of 0.
            p[0] = p[1] = p[2] = toByte(0.5 + sum[size_t(y) * size + x] / total * 0.7);
            p[3] = 255;
        }
    return image;
}

// Ranks each pixel from 0 to count - 1 so that thresholding the ranks at any level gives evenly
// spread points. Energy is a wrapped Gaussian sum over the set pixels: the set pixel with the
// highest energy is the tightest cluster, and the unset pixel with the lowest is the largest void.
std::vector<uint32_t> blueNoiseRanks(int size, uint32_t seed) {
    const size_t count = size_t(size) * size;
    constexpr double sigma = 1.5;
    // Capped at 7; for 256 the kernel is 15 by 15, and smaller sizes shrink it so the wrap does
    // not reach around.
    const int radius = std::min(7, size / 2 - 1);
    const int side = 2 * radius + 1;
    std::vector<float> kernel(size_t(side) * side);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            kernel[size_t(dy + radius) * side + size_t(dx + radius)] =
                float(std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)));

    std::vector<uint8_t> on(count, 0);
    std::vector<float> energy(count, 0.0f);
    // Adds or removes one pixel's Gaussian, wrapping at the edges so that the energy, and the
    // pattern, tile.
    auto splat = [&](size_t index, float sign) {
        const int x = int(index % size_t(size)), y = int(index / size_t(size));
        for (int dy = -radius; dy <= radius; ++dy) {
            const int yy = (y + dy + size) % size;
            for (int dx = -radius; dx <= radius; ++dx) {
                const int xx = (x + dx + size) % size;
                energy[size_t(yy) * size + xx] += sign * kernel[size_t(dy + radius) * side + size_t(dx + radius)];
            }
        }
    };
    auto tightestCluster = [&] {
        size_t best = 0;
        float value = -1e30f;
        for (size_t i = 0; i < count; ++i)
            if (on[i] && energy[i] > value) value = energy[i], best = i;
        return best;
    };
    auto largestVoid = [&] {
        size_t best = 0;
        float value = 1e30f;
        for (size_t i = 0; i < count; ++i)
            if (!on[i] && energy[i] < value) value = energy[i], best = i;
        return best;
    };

    // Initial pattern: a tenth of the pixels at random, then relaxed by
    // moving the tightest cluster into the largest void until that changes
    // nothing.
    Random random(seed);
    // A tenth of the pixels and at least one; 256 by 256 gives 6553.
    const size_t initial = std::max<size_t>(1, count / 10);
    for (size_t placed = 0; placed < initial;) {
        const size_t i = random.next() % count;
        if (on[i]) continue;
        on[i] = 1;
        splat(i, 1);
        ++placed;
    }
    // Each pass moves one point; the loop ends early when the removed point is itself the largest
    // void, and the guard caps it at count passes.
    for (size_t guard = 0; guard < count; ++guard) {
        const size_t cluster = tightestCluster();
        on[cluster] = 0;
        splat(cluster, -1);
        const size_t hole = largestVoid();
        on[hole] = 1;
        splat(hole, 1);
        if (hole == cluster) break;
    }

    std::vector<uint32_t> rank(count, 0);
    // The relaxed pattern is saved so the filling phase starts from the same state as the removal
    // phase.
    const std::vector<uint8_t> start = on;
    const std::vector<float> startEnergy = energy;
    // Ranks below the initial count: remove clusters one by one.
    for (size_t r = initial; r-- > 0;) {
        const size_t cluster = tightestCluster();
        on[cluster] = 0;
        splat(cluster, -1);
        rank[cluster] = uint32_t(r);
    }
    // The rest: fill the largest void one by one.
    on = start;
    energy = startEnergy;
    // Each new point fills the emptiest spot left by the earlier ones, giving ranks from initial
    // up to count - 1.
    for (size_t r = initial; r < count; ++r) {
        const size_t hole = largestVoid();
        on[hole] = 1;
        splat(hole, 1);
        rank[hole] = uint32_t(r);
    }
    return rank;
}

Rgba blueNoise(int size, uint32_t seed) {
    const std::vector<uint32_t> rank = blueNoiseRanks(size, seed);
    const size_t count = rank.size();
    Rgba image(size, size);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = &image.pixels[i * 4];
        // Scales a rank to 0..255; with 65536 pixels each grey level covers 256 pixels.
        p[0] = p[1] = p[2] = uint8_t(uint64_t(rank[i]) * 256 / count);
        p[3] = 255;
    }
    return image;
}

bool writeDataTextures(const std::string& folder) {
    const std::filesystem::path data = std::filesystem::path(folder) / "data";
    std::error_code error;
    // An existing folder is not an error here.
    std::filesystem::create_directories(data, error);
    if (error) {
        std::fprintf(stderr, "tyx-gen: cannot make %s: %s\n", data.c_str(), error.message().c_str());
        return false;
    }
    // The && chain stops at the first failed write; files already written stay on disk.
    return writePng((data / "color_grad.png").string(), colorGradient()) &&
           writePng((data / "color_lut.png").string(), colorLookup()) &&
           writePng((data / "noise.png").string(), valueNoise(256, 0x51f15eedu)) &&
           writePng((data / "perlin.png").string(), perlinNoise(256, 0x7e271a5u)) &&
           writePng((data / "bluenoise256.png").string(), blueNoise(256, 0xb10e5eedu));
}

} // namespace tyx::gen
