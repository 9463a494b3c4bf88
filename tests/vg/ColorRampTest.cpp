/*
 * Tests how a ColorRamp turns its stops into a strip of 512 RGBA8 texels, how it chooses its
 * sampler settings, how bind bakes and uploads it through a FakeUploader, and how it is streamed.
 * Stops are sorted by offset, stops with equal offsets are reduced to one, values are clamped and
 * NaN is read as zero, and each texel is rounded as floor(v x 255 + 0.5). The randomized test
 * checks the baked texels against referenceTexel, a separate double-precision walk over the spans.
 * The stream tests use the shared helpers roundTrip, ownBytes and readsInto to write a ramp and
 * read it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "io/Archive.h"
#include "io/ChunkHeader.h"
#include "vg/ColorRamp.h"
#include "vg/PaintDataStreams.h"

namespace tyx::vg::test {
namespace {

using math::Vec4;
using Texel = std::array<int, 4>;

// The setters run in this order and leave the ramp dirty but not baked, so callers must bake or
// bind before they read pixels.
Ref<ColorRamp> ramp(std::vector<ColorStop> stops, bool premultiplied = false) {
    Ref<ColorRamp> r(new ColorRamp());
    r->setStops(std::move(stops));
    r->setPremultiplied(premultiplied);
    return r;
}

// Reads texel k from pixels() as four ints. The ramp must already be baked, because a new ramp
// holds no pixels, and k must lie in [0, texelCount).
Texel texel(const ColorRamp& r, int k) {
    const auto p = r.pixels();
    return {p[k * 4], p[k * 4 + 1], p[k * 4 + 2], p[k * 4 + 3]};
}

// Bakes the ramp, checks that the buffer has pixelByteCount bytes, and then copies every texel so
// that two whole ramps can be compared.
std::vector<Texel> bakedTexels(ColorRamp& r) {
    r.bake();
    EXPECT_EQ(r.pixels().size(), ColorRamp::pixelByteCount);
    std::vector<Texel> texels;
    for (int k = 0; k < ColorRamp::texelCount; ++k)
        texels.push_back(texel(r, k));
    return texels;
}

TEST(ColorRamp, BakesTheDocumentedTexels) {
    const Vec4 black(0, 0, 0, 1), white(1, 1, 1, 1);
    struct Probe {
        int k;
        Texel expected;
    };
    struct Case {
        const char* what;
        std::vector<ColorStop> stops;
        bool premultiplied;
        std::vector<Probe> probes;
    };
    // Worked example for black to white: texel 2 gives 2/512 x 255 + 0.5 = 1.496, which floors to
    // 1, and texel 256 gives exactly 128. In the sorted case the span starts at floor(0.25 x 512)
    // = 128 and is 256 texels long, so texel 192 has t = 0.25 and 63.75 + 0.5 floors to 64.
    const Case cases[] = {
        // One span over all 512 texels: floor(k / 512 * 255 + 0.5); the
        // last-stop fill adds nothing, so texel 511 is not white's 255 by fill.
        {"black to white",
         {{black, 0}, {white, 1}},
         false,
         {{0, {0, 0, 0, 255}},
          {1, {0, 0, 0, 255}},
          {2, {1, 1, 1, 255}},
          {256, {128, 128, 128, 255}},
          {511, {255, 255, 255, 255}}}},
        // First-stop fill below the offset, last-stop fill above it.
        {"single stop in the middle",
         {{{0.2f, 0.4f, 0.6f, 1}, 0.5f}},
         false,
         {{0, {51, 102, 153, 255}},
          {255, {51, 102, 153, 255}},
          {256, {51, 102, 153, 255}},
          {511, {51, 102, 153, 255}}}},
        // Flat parts are premultiplied by the stop's alpha.
        {"premultiplied flat colour", {{{1, 0, 0, 0.5f}, 0}}, true, {{0, {128, 0, 0, 128}}, {511, {128, 0, 0, 128}}}},
        // Inside a span the channels are interpolated first, then multiplied
        // by the interpolated alpha: at the midpoint (0.5, 0, 0.5, 0.5) x 0.5.
        {"premultiplied span",
         {{{1, 0, 0, 1}, 0}, {{0, 0, 1, 0}, 1}},
         true,
         {{0, {255, 0, 0, 255}}, {256, {64, 0, 64, 128}}}},
        // Stops out of order are sorted; the 0.25 .. 0.75 span starts at 128.
        {"sorted by offset",
         {{white, 0.75f}, {black, 0.25f}},
         false,
         {{0, {0, 0, 0, 255}},
          {127, {0, 0, 0, 255}},
          {128, {0, 0, 0, 255}},
          {192, {64, 64, 64, 255}},
          {256, {128, 128, 128, 255}},
          {383, {254, 254, 254, 255}},
          {384, {255, 255, 255, 255}},
          {511, {255, 255, 255, 255}}}},
        // Offsets and colours outside [0, 1] are clamped before anything else.
        {"clamped stops",
         {{{2, -1, 0.5f, 3}, -0.5f}, {{-2, 5, 0.5f, 1}, 1.5f}},
         false,
         {{0, {255, 0, 128, 255}}, {256, {128, 128, 128, 255}}}},
        // A NaN offset or channel counts as 0 instead of poisoning the indices.
        {"NaN is taken as zero",
         {{{std::nanf(""), 1, 1, 1}, std::nanf("")}, {white, 1}},
         false,
         {{0, {0, 255, 255, 255}}, {511, {255, 255, 255, 255}}}},
        // No stops: nothing to draw with, the ramp is transparent black.
        {"no stops", {}, true, {{0, {0, 0, 0, 0}}, {511, {0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<ColorRamp> r = ramp(c.stops, c.premultiplied);
        // The bake is needed here because texel() reads pixels() directly, and nothing has filled
        // them yet.
        r->bake();
        for (const Probe& p : c.probes)
            EXPECT_EQ(texel(*r, p.k), p.expected) << "texel " << p.k;
    }
}

TEST(ColorRamp, EqualOffsetsKeepOneStop) {
    const Vec4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    Ref<ColorRamp> both = ramp({{red, 0.2f}, {green, 0.2f}, {blue, 0.8f}});
    const std::vector<Texel> texels = bakedTexels(*both);
    // Either of the two stops at 0.2 may survive, but only one of them: the
    // result is that of a ramp without the other.
    const std::vector<Texel> keepRed = bakedTexels(*ramp({{red, 0.2f}, {blue, 0.8f}}));
    const std::vector<Texel> keepGreen = bakedTexels(*ramp({{green, 0.2f}, {blue, 0.8f}}));
    // Comparing against both single-stop ramps accepts whichever stop the bake kept, without
    // depending on its sort stability.
    EXPECT_TRUE(texels == keepRed || texels == keepGreen);
    // Offsets closer than 1e-20 are equal too.
    const std::vector<Texel> nearlyEqual = bakedTexels(*ramp({{red, 0.2f}, {green, 0.2f + 1e-21f}, {blue, 0.8f}}));
    EXPECT_TRUE(nearlyEqual == keepRed || nearlyEqual == keepGreen);
    // Only the baked texels are deduplicated, while stops() returns the list unchanged.
    EXPECT_EQ(both->stops().size(), 3u) << "the stops as set are kept";
}

// Reference baking, written from the rule texel by texel in double precision:
// the texel is placed by walking the stop spans rather than by filling them.
// Offsets are multiples of 1/1024, so the span sizes are exact in both.
// Returns v x 255 + 0.5 per channel, before the floor.
std::array<double, 4> referenceTexel(std::vector<ColorStop> stops, bool premultiplied, int k) {
    // Keeps the first stop of each run of equal offsets. The caller supplies 1 to 7 stops with
    // offsets and channels already in [0, 1], so this reference needs no clamping and no handling
    // of an empty list.
    std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
    std::vector<ColorStop> clean;
    for (const ColorStop& s : stops)
        if (clean.empty() || s.offset != clean.back().offset) clean.push_back(s);
    auto channels = [&](const Vec4& c) { return std::array<double, 4>{c.x, c.y, c.z, c.w}; };
    // Texels past the last span keep the colour of the last stop, and texels below the first
    // offset take the colour of the first stop.
    std::array<double, 4> colour = channels(clean.back().color);
    // For example, a first offset of 0.25 gives begin = 128, so texels 0 to 127 take the first
    // stop's colour.
    int begin = int(std::floor(clean.front().offset * 512.0));
    if (k < begin) colour = channels(clean.front().color);
    // Each span is floor(offset difference x 512) texels long. A difference of 1/1024 gives a span
    // of 0, which is skipped without dividing, and begin stays where it is. For offsets 0 and 0.5
    // the span is 256 texels, so texel 64 interpolates with t = 0.25.
    for (size_t i = 1; i < clean.size() && k >= begin; ++i) {
        const int span = int(std::floor((double(clean[i].offset) - clean[i - 1].offset) * 512.0));
        if (k < begin + span) {
            const double t = double(k - begin) / span;
            const auto a = channels(clean[i - 1].color), b = channels(clean[i].color);
            for (int c = 0; c < 4; ++c)
                colour[c] = a[c] * (1 - t) + b[c] * t;
            break;
        }
        begin += span;
    }
    std::array<double, 4> out;
    for (int c = 0; c < 4; ++c)
        out[c] = (premultiplied && c < 3 ? colour[c] * colour[3] : colour[c]) * 255 + 0.5;
    return out;
}

TEST(ColorRamp, BakingMatchesAnIndependentReferenceOnRandomStops) {
    // A fixed seed makes all 200 trials repeat exactly between runs.
    std::mt19937 rng(20261215);
    // Offsets are i/1024 for i in 0 to 1024, which are exact in both float and double, so both
    // sides compute the same span boundaries.
    std::uniform_int_distribution<int> offset(0, 1024), count(1, 7), byte(0, 255);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<ColorStop> stops;
        const int n = count(rng);
        for (int i = 0; i < n; ++i)
            stops.push_back({{byte(rng) / 255.0f, byte(rng) / 255.0f, byte(rng) / 255.0f, byte(rng) / 255.0f},
                             offset(rng) / 1024.0f});
        const bool premultiplied = trial % 2 == 0;
        Ref<ColorRamp> r = ramp(stops, premultiplied);
        r->bake();
        for (int k = 0; k < ColorRamp::texelCount; ++k) {
            const std::array<double, 4> expected = referenceTexel(stops, premultiplied, k);
            const Texel got = texel(*r, k);
            // Single and double precision may round a value that lies on a
            // half step either way; nothing else may differ.
            for (int c = 0; c < 4; ++c) {
                // A value exactly on a half step, such as 128.0, gives low 127 and high 128, so
                // either result is accepted. A value such as 64.25 gives 64 for both, so only 64
                // passes.
                const int low = int(std::floor(expected[c] - 1e-3)), high = int(std::floor(expected[c] + 1e-3));
                ASSERT_TRUE(got[c] == low || got[c] == high) << "trial " << trial << " texel " << k << " channel " << c
                                                             << ": " << got[c] << " vs " << expected[c];
            }
        }
    }
}

TEST(ColorRamp, SpansThatOverrunTheBufferStopAtTheEnd) {
    // Offsets that are not exact in binary still keep the writes inside the
    // 512 texels, and the last texel is written.
    std::vector<ColorStop> stops;
    // This builds 101 stops at i/100, which are offsets that binary floats cannot hold exactly, so
    // the rounded span lengths may add up past the end of the strip.
    for (int i = 0; i <= 100; ++i)
        stops.push_back({{i / 100.0f, 0, 0, 1}, i / 100.0f});
    Ref<ColorRamp> r = ramp(stops);
    r->bake();
    EXPECT_EQ(r->pixels().size(), ColorRamp::pixelByteCount);
    // The final stop has red 1.0 at offset 1.0, so the last texel must come out as 255.
    EXPECT_EQ(texel(*r, 511)[0], 255);
}

TEST(ColorRamp, SamplerFollowsSpreadAndFilter) {
    struct Case {
        uint8_t spread;
        TextureWrapMode wrap;
    };
    const Case cases[] = {
        {0, TextureWrapMode::ClampToEdge},
        {1, TextureWrapMode::Repeat},
        {2, TextureWrapMode::MirroredRepeat},
        {9, TextureWrapMode::MirroredRepeat}, // above 2 counts as Reflect
    };
    // A single ramp is reused for every case, so each setSpreadMode call must replace the previous
    // mode rather than combine with it.
    Ref<ColorRamp> r(new ColorRamp());
    EXPECT_TRUE(r->linearFilter()) << "default filter 2 is linear";
    for (const Case& c : cases) {
        r->setSpreadMode(c.spread);
        EXPECT_EQ(r->wrapMode(), c.wrap) << int(c.spread);
    }
    // Together with the default value 2, which is linear, these values show that no other filter
    // value tested here gives linear filtering.
    for (uint8_t filter : {0, 1, 3, 255}) {
        r->setRampFilter(filter);
        EXPECT_FALSE(r->linearFilter()) << int(filter);
    }
}

TEST(ColorRamp, BindBakesAndUploadsOnlyAfterChanges) {
    FakeUploader uploader;
    Ref<ColorRamp> r(new ColorRamp());
    EXPECT_FALSE(r->rampDirty());
    EXPECT_TRUE(r->pixels().empty()) << "a new ramp holds no pixels";
    r->setStops({{{1, 0, 0, 1}, 0}});
    EXPECT_TRUE(r->rampDirty());

    // The first bind bakes the ramp and creates a 512 x 1 RGBA8 texture, and it clears the dirty
    // flag.
    core::Object* texture = r->bind(uploader);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(uploader.created.size(), 1u);
    // The reference to the fake texture stays valid afterwards, because a later re-upload updates
    // this same texture in place instead of creating a new one.
    const FakeTexture& fake = *uploader.created[0];
    EXPECT_EQ(fake.upload.width, 512);
    EXPECT_EQ(fake.upload.height, 1);
    EXPECT_EQ(fake.upload.format, TexturePixelFormat::RGBA8);
    EXPECT_EQ((Texel{fake.pixels[0], fake.pixels[1], fake.pixels[2], fake.pixels[3]}), (Texel{255, 0, 0, 255}));
    EXPECT_FALSE(r->rampDirty());

    // Binding a clean ramp returns the same texture object and performs no update.
    EXPECT_EQ(r->bind(uploader), texture);
    EXPECT_EQ(uploader.updateCount, 0) << "a clean ramp is not uploaded again";

    r->setStops({{{0, 0, 1, 1}, 0}});
    EXPECT_EQ(r->bind(uploader), texture) << "the texture is kept";
    EXPECT_EQ(uploader.updateCount, 1);
    EXPECT_EQ(uploader.created.size(), 1u);
    EXPECT_EQ((Texel{fake.pixels[0], fake.pixels[1], fake.pixels[2], fake.pixels[3]}), (Texel{0, 0, 255, 255}));
    EXPECT_FALSE(r->rampDirty());
}

TEST(ColorRamp, FailedReuploadIsTriedAgain) {
    FakeUploader uploader;
    Ref<ColorRamp> r = ramp({{{1, 0, 0, 1}, 0}});
    core::Object* texture = r->bind(uploader);
    r->setStops({{{0, 1, 0, 1}, 0}});
    uploader.failUpdate = true;
    // When the update fails, bind still returns the old texture and leaves the ramp dirty, so the
    // next bind bakes and uploads again.
    EXPECT_EQ(r->bind(uploader), texture) << "drawing goes on with the old texels";
    EXPECT_TRUE(r->rampDirty());
    uploader.failUpdate = false;
    EXPECT_EQ(r->bind(uploader), texture);
    EXPECT_FALSE(r->rampDirty());
    EXPECT_EQ(uploader.created[0]->pixels[1], 255);
}

TEST(ColorRamp, BindWithoutAnyPreviousChangeStillBakes) {
    // A freshly read or default ramp is baked on its first use.
    FakeUploader uploader;
    // The new ramp is not marked dirty, yet bind still bakes it. When texture creation fails, bind
    // returns nullptr.
    Ref<ColorRamp> r(new ColorRamp());
    ASSERT_NE(r->bind(uploader), nullptr);
    EXPECT_EQ(uploader.created[0]->pixels.size(), ColorRamp::pixelByteCount);
    uploader.failCreate = true;
    Ref<ColorRamp> failing(new ColorRamp());
    EXPECT_EQ(failing->bind(uploader), nullptr);
}

TEST(ColorRamp, StreamRoundTripAndLayout) {
    Ref<ColorRamp> r = ramp({{{0.1f, 0.2f, 0.3f, 0.4f}, 0.5f}, {{1, 0, 1, 1}, 2}}, false);
    // Spread value 7 is streamed exactly as set, even though wrapMode already treats any value
    // above 2 as mirrored.
    r->setSpreadMode(7);
    r->setRampFilter(1);
    const std::vector<Ref<core::Object>> copies = roundTrip({r.get()});
    Ref<ColorRamp> copy = copies[0].cast<ColorRamp>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->stops(), r->stops()) << "stops are streamed as set, unclamped";
    EXPECT_EQ(copy->spreadMode(), 7);
    EXPECT_EQ(copy->rampFilter(), 1);
    EXPECT_FALSE(copy->premultiplied());
    EXPECT_TRUE(copy->rampDirty()) << "reading marks the ramp for baking";

    // header 6, count 8, 20 per stop, then three bytes
    const std::string bytes = ownBytes(*r);
    // Worked size for two stops: 6 + 8 + 40 + 3 = 57 bytes. The last three bytes are the spread,
    // the filter and the premultiplied flag, in that order.
    ASSERT_EQ(bytes.size(), 6u + 8 + 2 * 20 + 3);
    EXPECT_EQ(bytes.substr(0, 4), "COLR");
    EXPECT_EQ(uint8_t(bytes[bytes.size() - 3]), 7);
    EXPECT_EQ(uint8_t(bytes[bytes.size() - 2]), 1);
    EXPECT_EQ(uint8_t(bytes[bytes.size() - 1]), 0);
}

TEST(ColorRamp, PremultipliedReadsAnyNonZeroByteAsTrue) {
    Ref<ColorRamp> r = ramp({}, false);
    std::string bytes = ownBytes(*r);
    // The last byte of the stream is the premultiplied flag.
    bytes.back() = char(0x40);
    Ref<ColorRamp> copy(new ColorRamp());
    ASSERT_TRUE(readsInto(*copy, bytes));
    EXPECT_TRUE(copy->premultiplied());
}

TEST(ColorRamp, CorruptedStreamsFailOrReadConsistently) {
    expectCorruptionsAreSurvived(*ramp({{Vec4(1), 0}, {Vec4(0.5f), 1}}), 23);
}

TEST(ColorRamp, EveryTruncationFails) { expectEveryTruncationFails(*ramp({{Vec4(1), 0}, {Vec4(0.5f), 1}})); }

TEST(ColorRamp, HugeStopCountFailsWithoutReservingForIt) {
    std::ostringstream out;
    io::Writer ar(out);
    ar.header(io::ChunkHeader("COLR", 1, 1));
    // The stop count of 2^62 is followed by the data for only one stop, so the read must fail on
    // the missing data instead of reserving memory for the count.
    ar(uint64_t(1) << 62, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f);
    Ref<ColorRamp> r(new ColorRamp());
    EXPECT_FALSE(readsInto(*r, out.str()));
}

TEST(ColorRamp, OtherHeaderVersionsFail) {
    // The only header read successfully is COLR with the numbers 1, 1. Each of these differs in
    // the code or in one of the numbers.
    for (const io::ChunkHeader& header : {io::ChunkHeader("COLR", 1, 0), io::ChunkHeader("COLR", 1, 2),
                                          io::ChunkHeader("COLR", 2, 1), io::ChunkHeader("PAIN", 1, 1)}) {
        std::ostringstream out;
        io::Writer ar(out);
        ar.header(header);
        // The body holds an empty ramp, with count 0, spread 0, filter 2 and premultiplied true,
        // so any failure comes from the header alone.
        ar(uint64_t(0), uint8_t(0), uint8_t(2), true);
        Ref<ColorRamp> r(new ColorRamp());
        EXPECT_FALSE(readsInto(*r, out.str())) << header.code[0] << " " << header.version;
    }
}

} // namespace
} // namespace tyx::vg::test
