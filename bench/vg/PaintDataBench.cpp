// Data work of paints, colour ramps, images and fonts on the processor:
// baking a ramp after a change (items are texels), laying out text (items
// are characters) and reading images and fonts from a stream (bytes are
// stream bytes). Fixed seeds, so every run measures the same input.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Random.h"
#include "vg/ColorRamp.h"
#include "vg/Font.h"
#include "vg/Image.h"

namespace {

using namespace tyx;

// Maps each draw v of nextRandom to v/2 + 1/2 (so -1 gives 0 and 1 gives 1); the seed is taken by
// reference, so successive calls continue one fixed sequence.
float unit(uint32_t& seed) { return float(math::nextRandom(seed) * 0.5 + 0.5); }

void BM_ColorRampBake(benchmark::State& state) {
    uint32_t seed = 7;
    std::vector<vg::ColorStop> stops;
    for (int i = 0; i < state.range(0); ++i)
        stops.push_back({{unit(seed), unit(seed), unit(seed), unit(seed)}, unit(seed)});
    core::Ref<vg::ColorRamp> ramp(new vg::ColorRamp());
    ramp->setStops(stops);
    for (auto _ : state) {
        ramp->bake();
        benchmark::DoNotOptimize(ramp->pixels().data());
    }
    // Items are texels: each bake counts the ramp's full texelCount.
    state.SetItemsProcessed(state.iterations() * vg::ColorRamp::texelCount);
}
BENCHMARK(BM_ColorRampBake)->Arg(2)->Arg(16);

// Printable ASCII and Latin-1 letters, each with its own advance.
core::Ref<vg::Font> latinFont() {
    std::vector<vg::Glyph> glyphs;
    for (int32_t code = 32; code < 256; ++code) {
        // Skips 127 to 191, leaving 95 ASCII and 64 Latin-1 glyphs (159 in all).
        if (code >= 127 && code < 192) continue;
        vg::Glyph glyph;
        glyph.code = code;
        // Advances run from 4 to 16; for 'A' (65), 65 % 13 + 4 gives 4.
        glyph.advance = {float(code % 13 + 4), 0};
        glyphs.push_back(glyph);
    }
    core::Ref<vg::Font> font(new vg::Font());
    font->setGlyphs(glyphs);
    return font;
}

void BM_FontLayoutText(benchmark::State& state) {
    core::Ref<vg::Font> font = latinFont();
    uint32_t seed = 3;
    std::string text;
    while (text.size() < 4096) {
        const int code = 32 + int(unit(seed) * 200);
        if (code < 128) {
            text += char(code);
        } else {
            // Codes of 128 and above are written as two-byte UTF-8; for example, 200 becomes 0xC3
            // 0x88. The last letter may carry the text to 4097 bytes.
            text += char(0xC0 | code >> 6);
            text += char(0x80 | (code & 0x3F));
        }
    }
    // Both buffers are sized by byte count, which is at least the character count, and positions
    // holds one extra entry.
    std::vector<int32_t> codes(text.size());
    std::vector<math::Vec2> positions(text.size() + 1);
    for (auto _ : state) {
        font->layoutText(text, codes, positions);
        benchmark::DoNotOptimize(positions.back());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(codes.size()));
}
BENCHMARK(BM_FontLayoutText);

template <class T> void readRepeatedly(benchmark::State& state, const core::Object& source) {
    std::ostringstream out;
    // The source is written once, outside the timing; each iteration then reads a fresh object
    // from a copy of the same bytes.
    core::Factory::instance().beginWrite();
    source.writeToStream(out);
    const std::string bytes = out.str();
    for (auto _ : state) {
        core::Ref<T> copy(new T());
        std::istringstream in(bytes);
        benchmark::DoNotOptimize(copy->readFromStream(in));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_ImageRead(benchmark::State& state) {
    const int side = int(state.range(0));
    uint32_t seed = 5;
    // Four bytes per RGBA pixel, so a side of 512 gives 1 MiB.
    std::vector<uint8_t> pixels(size_t(side) * side * 4);
    for (uint8_t& p : pixels)
        p = uint8_t(unit(seed) * 255);
    core::Ref<vg::Image> image(new vg::Image());
    image->setPixels(vg::Image::Rgba, side, side, pixels);
    readRepeatedly<vg::Image>(state, *image);
}
BENCHMARK(BM_ImageRead)->Arg(64)->Arg(512);

void BM_FontRead(benchmark::State& state) { readRepeatedly<vg::Font>(state, *latinFont()); }
BENCHMARK(BM_FontRead);

} // namespace
