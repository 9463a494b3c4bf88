// Boundaries of the format groups and of table sizing, where an off-by-one
// silently changes how an image samples or makes a table too small.
#include <gtest/gtest.h>

#include "rend/Program.h"
#include "rend/Texture.h"

namespace tyx::rend {
namespace {

TEST(FormatTablesTest, SwizzleFollowsTheChannelGroupOfTheFormat) {
    using S = Swizzle;
    struct Case {
        PixelFormat format;
        std::array<Swizzle, 4> swizzle;
        bool depthCompare;
    };
    const Case cases[] = {
        {0, {S::Red, S::Red, S::Red, S::Red}, false},       // R8: grey, alpha = grey
        {9, {S::Red, S::Red, S::Red, S::Red}, false},       // last one-channel format
        {10, {S::Red, S::Red, S::Red, S::Green}, false},    // RG8: grey with alpha
        {19, {S::Red, S::Red, S::Red, S::Green}, false},    // last two-channel format
        {20, {S::Red, S::Green, S::Blue, S::One}, false},   // RGB8: opaque
        {24, {S::Red, S::Green, S::Blue, S::One}, false},   // last three-channel format
        {25, {S::Red, S::Green, S::Blue, S::Alpha}, false}, // RGBA8
        {34, {S::Red, S::Green, S::Blue, S::Alpha}, false}, // last four-channel format
        {35, {S::Red, S::Red, S::Red, S::Red}, true},       // first depth format
        {40, {S::Red, S::Red, S::Red, S::Red}, true},       // last depth format
        {41, {S::Red, S::Green, S::Blue, S::Alpha}, false}, // compressed: left as it was
        {44, {S::Red, S::Green, S::Blue, S::Alpha}, false}, // none: left as it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        TextureState s;
        applyFormatSwizzle(c.format, s);
        EXPECT_EQ((std::array<Swizzle, 4>{s.swizzleRed, s.swizzleGreen, s.swizzleBlue, s.swizzleAlpha}), c.swizzle);
        EXPECT_EQ(s.depthCompare, c.depthCompare);
    }
}

TEST(FormatTablesTest, PixelFormatEntriesAndOutOfRangeIndices) {
    EXPECT_EQ(pixelFormatInfo(pixel_format::RGB8).components, 3);
    EXPECT_EQ(pixelFormatInfo(pixel_format::Depth24Stencil8).type, GLenum(GL_UNSIGNED_INT_24_8));
    EXPECT_EQ(pixelFormatInfo(40).bitsPerPixel, 40);
    // Indices past the table read as "none" instead of past its end.
    EXPECT_EQ(pixelFormatInfo(200).format, 0u);
    EXPECT_EQ(pixelFormatInfo(200).components, 0);
}

TEST(FormatTablesTest, ProgramTablesHoldTwiceTheirItems) {
    struct Case {
        size_t items;
        size_t capacity;
    };
    // At least 8 slots (the table's minimum), so programs without uniforms
    // or attributes still get a usable table.
    for (Case c : {Case{0, 8}, Case{1, 8}, Case{4, 8}, Case{5, 16}, Case{8, 16}, Case{9, 32}, Case{100, 256}}) {
        SCOPED_TRACE(c.items);
        EXPECT_EQ(tableCapacityFor(c.items), c.capacity);
    }
}

} // namespace
} // namespace tyx::rend
