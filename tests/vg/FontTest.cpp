/*
 * Exercises Font's glyph hash table, its UTF-8 text layout and its chunked stream format through
 * gtest cases. Small builders make glyphs, a square path and fonts, and they check the setGlyphs
 * result along the way. layout() gives layoutText the room a text node would. Table and pool sizes
 * grow with the glyph count in powers of two, and each code is looked up by probing from a start
 * group derived from its key. The stream tests write FONT and GLYF records by hand with
 * core::ObjectWriter, to reach states a Font would never write, then read them back with
 * readsInto.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"
#include "vg/Font.h"
#include "vg/PaintDataStreams.h"

namespace tyx::vg::test {
namespace {

using math::Vec2;

Glyph glyph(int32_t code, Vec2 advance, Vec2 bearing = {}) {
    Glyph g;
    g.code = code;
    g.advance = advance;
    g.bearing = bearing;
    return g;
}

// Builds a closed square with corners (0, 0) and (size, size). Each of the four point commands
// takes two coordinates and ClosePath takes none, so eight floats serve five commands.
Ref<Path> squarePath(float size) {
    Ref<Path> path(new Path());
    const uint8_t commands[] = {Path::MoveTo, Path::LineTo, Path::LineTo, Path::LineTo, Path::ClosePath};
    const float coordinates[] = {0, 0, size, 0, size, size, 0, size};
    EXPECT_TRUE(path->setData(commands, coordinates));
    return path;
}

// A failing setGlyphs is reported as a test failure here, but the font is still returned with
// whatever it inserted.
Ref<Font> font(std::vector<Glyph> glyphs) {
    Ref<Font> f(new Font());
    EXPECT_TRUE(f->setGlyphs(std::move(glyphs)));
    return f;
}

// ok holds layoutText's result; codes and positions come back resized to what it filled.
struct Layout {
    bool ok = false;
    std::vector<int32_t> codes;
    std::vector<Vec2> positions;
};

// Lays out with the room the text node gives: one code per byte, one more
// position.
Layout layout(const Font& f, std::string_view text) {
    Layout l;
    l.codes.resize(text.size());
    l.positions.resize(text.size() + 1);
    // layoutText shrinks both vectors to what it filled, so codes can end up shorter than the byte
    // count, as with multi-byte characters.
    l.ok = f.layoutText(text, l.codes, l.positions);
    return l;
}

TEST(Font, TableAndPoolSizesFollowTheGlyphCount) {
    struct Case {
        size_t glyphs;
        uint64_t unit;
    };
    // The unit is the smallest power of two not below the count, except that one glyph takes 2
    // rather than 1. For example, 5 glyphs give unit 8, a pool of 16 and 128 slots.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyphs);
        EXPECT_EQ(Font::tableUnit(c.glyphs), c.unit);
        std::vector<Glyph> glyphs;
        for (size_t i = 0; i < c.glyphs; ++i)
            glyphs.push_back(glyph(int32_t('a' + i), {1, 0}));
        Ref<Font> f = font(glyphs);
        EXPECT_EQ(f->glyphCount(), c.glyphs);
        EXPECT_EQ(f->poolCapacity(), 2 * c.unit);
        EXPECT_EQ(f->slotCount(), 16 * c.unit);
    }
}

TEST(Font, FindGlyphByCode) {
    Ref<Font> f = font({glyph('A', {10, 0}), glyph(0x20AC, {7, 1}), glyph(-5, {3, 0}), glyph(0, {2, 0})});
    struct Case {
        int32_t code;
        bool found;
        Vec2 advance;
    };
    const Case cases[] = {
        {'A', true, {10, 0}}, {0x20AC, true, {7, 1}},
        {-5, true, {3, 0}}, // negative codes are keyed by their 64-bit sign extension
        {0, true, {2, 0}},    {'B', false, {}},
        {-1, false, {}},
    };
    for (const Case& c : cases) {
        const Glyph* g = f->findGlyph(c.code);
        ASSERT_EQ(g != nullptr, c.found) << c.code;
        if (g) {
            EXPECT_EQ(g->advance, c.advance) << c.code;
        }
    }
    EXPECT_EQ(Ref<Font>(new Font())->findGlyph('A'), nullptr) << "an empty font has no table";
}

TEST(Font, KeysStartSearchesAtAGroupOfEightSlots) {
    // keyOf(-1) is the 64-bit negation of keyOf(1) and keyOf(0) is 0, which is consistent with
    // keys taken from the sign-extended code.
    EXPECT_EQ(Font::keyOf(1), 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(Font::keyOf(-1), 0x61C8864680B583EBull);
    EXPECT_EQ(Font::keyOf(0), 0u);
}

// Codes whose keys start at the same group of slots in a table of `slots`.
std::vector<int32_t> collidingCodes(size_t count, size_t slots) {
    std::vector<int32_t> codes;
    // A code's start group is its key masked to the table size, then by startMask; slots must be a
    // power of two for slots - 1 to act as a mask. Code 0 has key 0, so start is 0 and codes[0] is
    // 0.
    const uint64_t start = Font::keyOf(0) & (slots - 1) & Font::startMask;
    for (int32_t c = 0; codes.size() < count; ++c)
        if ((Font::keyOf(c) & (slots - 1) & Font::startMask) == start) codes.push_back(c);
    return codes;
}

TEST(Font, SixteenProbesAreTheLimit) {
    // 17 glyphs: a = 32, 512 slots. All start at the same slot; the 17th has
    // no free slot within 16 probes.
    const std::vector<int32_t> codes = collidingCodes(17, 512);
    std::vector<Glyph> glyphs;
    for (int32_t c : codes)
        glyphs.push_back(glyph(c, {float(c), 0}));
    Ref<Font> f(new Font());
    // Insertion stops at the first glyph that finds no free slot and returns false without undoing
    // the earlier insertions.
    EXPECT_FALSE(f->setGlyphs(glyphs));
    EXPECT_EQ(f->glyphCount(), 16u) << "the glyphs inserted before stay";
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NE(f->findGlyph(codes[i]), nullptr);
    EXPECT_EQ(f->findGlyph(codes[16]), nullptr);

    // Reading the same glyphs fails the same way.
    Ref<Font> sixteen = font(std::vector<Glyph>(glyphs.begin(), glyphs.begin() + 16));
    std::ostringstream out;
    core::ObjectWriter ar(out);
    // Hand-written stream: metric and baseline 0, pool blocks 0 and a count of 17, then one GLYF
    // record per glyph with the image and path both flagged absent.
    ar.header(io::ChunkHeader("FONT", 1, 1));
    ar(0.0f, 0.0f, uint64_t(0), uint64_t(17));
    for (const Glyph& g : glyphs) {
        ar.header(io::ChunkHeader("GLYF", 1, 1));
        ar(g.code, g.bearing, g.advance, false, false);
    }
    Ref<Font> read(new Font());
    EXPECT_FALSE(readsInto(*read, out.str()));
    // Reading inserts each glyph as it arrives, so the same 17th glyph fails and the first 16
    // remain.
    EXPECT_EQ(read->glyphCount(), 16u);
}

TEST(Font, RepeatedCodesAreKeptAndTheFirstIsFound) {
    Ref<Font> f = font({glyph('x', {1, 0}), glyph('x', {2, 0})});
    EXPECT_EQ(f->glyphCount(), 2u);
    // Both entries take slots and are counted; the lookup returns the one inserted first, with
    // advance (1, 0).
    EXPECT_EQ(f->findGlyph('x')->advance, Vec2(1, 0));
}

TEST(Font, LayoutAdvancesThePenOverKnownGlyphs) {
    Ref<Font> f = font({glyph('A', {10, 0}), glyph('V', {8, 0.5f}), glyph(0xE9, {6, 0}), glyph(0x1F600, {20, -2})});
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> codes;
        std::vector<Vec2> positions;
    };
    // Each case lists one more position than codes: the pen before each glyph plus the final pen.
    // For "AVA": (0, 0), +10 to (10, 0), +(8, 0.5) to (18, 0.5), +10 to (28, 0.5). Text stops at a
    // NUL, an invalid byte or a cut-off sequence, yet layoutText still returns true.
    const Case cases[] = {
        {"a missing glyph becomes a space that does not move", "AB", {65, 32}, {{0, 0}, {10, 0}, {10, 0}}},
        {"empty text", "", {}, {{0, 0}}},
        {"advances add up in both axes", "AVA", {65, 86, 65}, {{0, 0}, {10, 0}, {18, 0.5f}, {28, 0.5f}}},
        {"two-byte character", "A\xC3\xA9", {65, 0xE9}, {{0, 0}, {10, 0}, {16, 0}}},
        {"four-byte character",
         "\xF0\x9F\x98\x80"
         "A",
         {0x1F600, 65},
         {{0, 0}, {20, -2}, {30, -2}}},
        {"a NUL byte ends the text", std::string("A\0A", 3), {65}, {{0, 0}, {10, 0}}},
        {"an invalid byte ends the text",
         "A\xFF"
         "A",
         {65},
         {{0, 0}, {10, 0}}},
        {"a cut-off sequence ends the text", "A\xC3", {65}, {{0, 0}, {10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout l = layout(*f, c.text);
        EXPECT_TRUE(l.ok);
        EXPECT_EQ(l.codes, c.codes);
        EXPECT_EQ(l.positions, c.positions);
    }
}

TEST(Font, LayoutWithoutRoomTouchesNothing) {
    Ref<Font> f = font({glyph('A', {10, 0})});
    // Room is judged by capacity, not size. "AAA" needs capacity for 3 codes and 4 positions, but
    // codes here hold only 1, so nothing is written.
    std::vector<int32_t> codes = {7};
    std::vector<Vec2> positions(4, Vec2(9, 9));
    codes.shrink_to_fit();
    EXPECT_FALSE(f->layoutText("AAA", codes, positions)) << "room for one code only";
    EXPECT_EQ(codes, std::vector<int32_t>{7});
    // Now codes have room, but positions, with capacity 1, fall short of the 4 needed.
    codes.reserve(3);
    positions = {Vec2(9, 9)};
    positions.shrink_to_fit();
    EXPECT_FALSE(f->layoutText("AAA", codes, positions)) << "room for one position only";
    EXPECT_EQ(positions, std::vector<Vec2>{Vec2(9, 9)});
}

TEST(Font, Utf8Decoding) {
    struct Case {
        const char* what;
        std::string bytes;
        int used;
        char32_t code;
    };
    // used is the number of bytes consumed: 0 at the end or at a NUL, and -1 for any malformed,
    // overlong, surrogate or out-of-range sequence, in which case code is not checked.
    const Case cases[] = {
        {"ASCII", "A", 1, 'A'},
        {"end of text", "", 0, 0},
        {"NUL", std::string(1, '\0'), 0, 0},
        {"two bytes", "\xC3\xA9", 2, 0xE9},
        {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
        {"four bytes", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"lone continuation byte", "\x80", -1, 0},
        {"lead byte beyond four", "\xF8\x88\x80\x80\x80", -1, 0},
        {"cut off", "\xE2\x82", -1, 0},
        {"bad continuation", "\xE2\x28\xA1", -1, 0},
        {"overlong slash", "\xC0\xAF", -1, 0},
        {"overlong three-byte", "\xE0\x80\xAF", -1, 0},
        {"surrogate", "\xED\xA0\x80", -1, 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char32_t code = 0;
        EXPECT_EQ(decodeUtf8Character(c.bytes, code), c.used);
        if (c.used > 0) {
            EXPECT_EQ(code, c.code);
        }
    }
}

// A font whose glyphs use every field: a plain one, one with an image and
// one with a path.
Ref<Font> fullFont() {
    Ref<Image> bitmap(new Image());
    bitmap->setPixels(Image::Coverage, 2, 2, {0, 255, 255, 0});
    Glyph withImage = glyph('I', {5, 0}, {1, 2});
    withImage.image = bitmap;
    Glyph withPath = glyph('P', {12, 0}, {0, -3});
    withPath.path = squarePath(10);
    Ref<Font> f = font({glyph(' ', {4, 0}), withImage, withPath});
    // Metric and baseline are set to non-default values so the round trip shows they are streamed.
    f->setFontMetric(1.5f);
    f->setBaseline(-2.25f);
    return f;
}

TEST(Font, StreamRoundTrip) {
    Ref<Font> f = fullFont();
    const std::vector<Ref<core::Object>> copies = roundTrip({f.get()});
    Ref<Font> copy = copies[0].cast<Font>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fontMetric(), 1.5f);
    EXPECT_EQ(copy->baseline(), -2.25f);
    EXPECT_EQ(copy->glyphCount(), 3u);
    EXPECT_EQ(copy->poolCapacity(), 8u) << "3 glyphs: a pool of 8";
    EXPECT_EQ(copy->slotCount(), 64u) << "3 glyphs: 64 slots";
    const Glyph* image = copy->findGlyph('I');
    ASSERT_TRUE(image && image->image);
    EXPECT_EQ(image->image->pixels(), (std::vector<uint8_t>{0, 255, 255, 0}));
    EXPECT_EQ(image->bearing, Vec2(1, 2));
    EXPECT_FALSE(image->path);
    const Glyph* path = copy->findGlyph('P');
    ASSERT_TRUE(path && path->path);
    EXPECT_FALSE(path->image);
}

TEST(Font, ReadingComputesGlyphPathBounds) {
    Ref<Font> f = fullFont();
    const std::vector<Ref<core::Object>> copies = roundTrip({f.get()});
    const Glyph* g = copies[0].cast<Font>()->findGlyph('P');
    ASSERT_TRUE(g && g->path);
    // Reading flattens the glyph path and fills its bounds, here the 10-unit square from (0, 0) to
    // (10, 10).
    EXPECT_TRUE(g->path->flattened());
    EXPECT_EQ(g->path->bounds().min, Vec2(0, 0));
    EXPECT_EQ(g->path->bounds().max, Vec2(10, 10));
}

TEST(Font, StreamLayout) {
    Ref<Font> f = font({glyph('A', {10, 0})});
    const std::string bytes = ownBytes(*f);
    // header, metric, baseline, pool blocks (2a = 4), count; glyph: header,
    // code, bearing, advance, two absent flags
    ASSERT_EQ(bytes.size(), 6u + 4 + 4 + 8 + 8 + 6 + 4 + 8 + 8 + 2);
    EXPECT_EQ(bytes.substr(0, 6), std::string("FONT\x01\x01", 6));
    // Byte 14 (6 + 4 + 4) is the low byte of the pool block count: one glyph gives unit 2, and 2a
    // = 4 blocks. Values are stored little-endian.
    EXPECT_EQ(uint8_t(bytes[14]), 4);
    // Byte 22 (14 + 8) is the low byte of the glyph count.
    EXPECT_EQ(uint8_t(bytes[22]), 1);
    EXPECT_EQ(bytes.substr(30, 6), std::string("GLYF\x01\x01", 6));
}

TEST(Font, GlyphRecordsOfAnotherClassLeaveTheFieldEmpty) {
    // An image record where the path belongs, and a path where the image does.
    Ref<Image> bitmap(new Image());
    Ref<Path> path = squarePath(1);
    Factory::instance().beginWrite();
    std::ostringstream out;
    core::ObjectWriter ar(out);
    ar.header(io::ChunkHeader("FONT", 1, 1));
    // Pool blocks 4 and count 1, matching what a one-glyph font writes.
    ar(0.0f, 0.0f, uint64_t(4), uint64_t(1));
    ar.header(io::ChunkHeader("GLYF", 1, 1));
    ar(int32_t('Z'), Vec2(), Vec2(1, 0));
    // The path is written where the image record goes and the bitmap where the path goes. The read
    // still succeeds but keeps neither.
    ar.owned(path);
    ar.owned(bitmap);
    Ref<Font> f(new Font());
    ASSERT_TRUE(readsInto(*f, out.str()));
    const Glyph* g = f->findGlyph('Z');
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->image);
    EXPECT_FALSE(g->path);
}

TEST(Font, CorruptedStreamsFailOrReadConsistently) { expectCorruptionsAreSurvived(*fullFont(), 31); }

TEST(Font, EveryTruncationFails) {
    expectEveryTruncationFails(*fullFont());
    expectEveryTruncationFails(Font());
}

TEST(Font, HugeGlyphCountFailsWithoutReservingForIt) {
    std::ostringstream out;
    core::ObjectWriter ar(out);
    ar.header(io::ChunkHeader("FONT", 1, 1));
    // The pool block count and the glyph count are both all ones, yet only one GLYF record
    // follows. The read must fail at the end of the stream while keeping that glyph.
    ar(0.0f, 0.0f, ~uint64_t(0), ~uint64_t(0));
    ar.header(io::ChunkHeader("GLYF", 1, 1));
    ar(int32_t('A'), Vec2(), Vec2(3, 0), false, false);
    Ref<Font> f(new Font());
    EXPECT_FALSE(readsInto(*f, out.str()));
    EXPECT_EQ(f->glyphCount(), 1u) << "the glyph read stays";
    EXPECT_NE(f->findGlyph('A'), nullptr);
}

TEST(Font, OtherHeaderVersionsFail) {
    const std::string bytes = ownBytes(*font({glyph('A', {1, 0})}));
    // FONT header at 0, GLYF header at 30
    for (auto [index, value] : {std::pair{4, 0}, {5, 2}, {0, 'X'}, {34, 0}, {35, 2}, {33, 'X'}}) {
        std::string changed = bytes;
        changed[index] = char(value);
        Ref<Font> copy(new Font());
        EXPECT_FALSE(readsInto(*copy, changed)) << index << " " << value;
    }
}

} // namespace
} // namespace tyx::vg::test
