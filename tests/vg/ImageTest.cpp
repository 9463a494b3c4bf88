/*
 * Exercises Image's mapping from pixel formats to texture formats, its texture creation, update
 * and preparation through a fake uploader, its source-image chains and its IMAG stream format.
 * setPixels derives the row stride and pixel size and marks the texture dirty. createTexture,
 * updateTexture and prepareTexture then upload through the last image of the source chain,
 * clearing or keeping that flag. The stream tests build records by hand with core::ObjectWriter to
 * reach field values setPixels would not produce; they write referenced images first and link
 * pointers after reading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"
#include "vg/Image.h"
#include "vg/PaintDataStreams.h"

namespace tyx::vg::test {
namespace {

using math::Vec2;
using S = TextureSwizzle;

Ref<Image> image(uint16_t format, int32_t width, int32_t height, std::vector<uint8_t> pixels) {
    Ref<Image> i(new Image());
    i->setPixels(format, width, height, std::move(pixels));
    return i;
}

// Bytes counting up from first and wrapping past 255; distinct values let uploaded pixels be
// compared with what was set.
std::vector<uint8_t> bytes(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> b(count);
    for (size_t i = 0; i < count; ++i)
        b[i] = uint8_t(first + i);
    return b;
}

TEST(Image, FormatsMapToTextureFormatsAndSwizzles) {
    struct Case {
        uint16_t format;
        TexturePixelFormat pixelFormat;
        std::array<S, 4> swizzle;
        uint64_t texelBytes;
    };
    // Grey copies red into every colour channel with alpha One, while Coverage also puts red into
    // alpha. GreyAlpha sends its second byte, through green, to alpha.
    const Case cases[] = {
        {Image::Rgb, TexturePixelFormat::RGB8, {S::Red, S::Green, S::Blue, S::One}, 3},
        {Image::Rgba, TexturePixelFormat::RGBA8, {S::Red, S::Green, S::Blue, S::Alpha}, 4},
        {Image::Grey, TexturePixelFormat::R8, {S::Red, S::Red, S::Red, S::One}, 1},
        {Image::Coverage, TexturePixelFormat::R8, {S::Red, S::Red, S::Red, S::Red}, 1},
        {Image::GreyAlpha, TexturePixelFormat::RG8, {S::Red, S::Red, S::Red, S::Green}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto format = Image::textureFormat(c.format);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->pixelFormat, c.pixelFormat);
        EXPECT_EQ(format->swizzle, c.swizzle);
        EXPECT_EQ(bytesPerTexel(format->pixelFormat), c.texelBytes);
    }
    for (uint16_t none : {0, 6, 7, 0xffff})
        EXPECT_FALSE(Image::textureFormat(none)) << none;
}

TEST(Image, SetPixelsDerivesStrideAndPixelSize) {
    // 3 pixels wide at 3 bytes each gives a 9-byte stride, and 2 rows of 9 make the 18 bytes
    // given.
    Ref<Image> i = image(Image::Rgb, 3, 2, bytes(18));
    EXPECT_EQ(i->bytesPerPixel(), 3u);
    EXPECT_EQ(i->rowStride(), 9u);
    EXPECT_TRUE(i->textureDirty());
    EXPECT_TRUE(i->pixelsMatchSize());
}

TEST(Image, PixelBufferMustMatchTheSize) {
    struct Case {
        const char* what;
        uint16_t format;
        int32_t width, height;
        uint64_t bytesPerPixel;
        size_t pixelBytes;
        bool matches;
    };
    // Fields are checked one by one, not just their product. Zero width fails even with an empty
    // buffer, and -2 x -2 = 4 still fails.
    const Case cases[] = {
        {"2 x 2 RGBA needs 16 bytes", Image::Rgba, 2, 2, 4, 16, true},
        {"15 bytes are short", Image::Rgba, 2, 2, 4, 15, false},
        {"17 bytes are too many", Image::Rgba, 2, 2, 4, 17, false},
        // bytesPerPixel x width x height matches, but the texture would read
        // 4 bytes per pixel from a 4-byte buffer.
        {"bytesPerPixel disagrees with the format", Image::Rgba, 2, 2, 1, 4, false},
        {"zero width", Image::Grey, 0, 5, 1, 0, false},
        {"negative sizes multiply to a match", Image::Grey, -2, -2, 1, 4, false},
        {"no image", Image::None, 1, 1, 0, 0, false},
        {"unknown format", 9, 1, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built through a stream, so that every field takes the given value.
        std::ostringstream out;
        core::ObjectWriter ar(out);
        ar.header(io::ChunkHeader("IMAG", 1, 1));
        // Field order: format, filter, 8 reserved bytes, width, height, row stride (width x
        // bytesPerPixel), 8 more reserved bytes, bytesPerPixel, pixels, a quad count of 0 and four
        // absent-reference flags.
        ar(c.format, uint8_t(0), uint64_t(0), c.width, c.height, uint64_t(c.width) * c.bytesPerPixel, uint64_t(0),
           c.bytesPerPixel, bytes(c.pixelBytes), uint64_t(0), false, false, false, false);
        Ref<Image> i(new Image());
        // Reading accepts every case; only the size check and texture creation judge it.
        ASSERT_TRUE(readsInto(*i, out.str()));
        EXPECT_EQ(i->pixelsMatchSize(), c.matches);
        FakeUploader uploader;
        // createTexture succeeds exactly when the size check does, and only then does a texture
        // exist.
        EXPECT_EQ(i->createTexture(uploader), c.matches);
        EXPECT_EQ(bool(i->texture()), c.matches);
    }
}

TEST(Image, CreateTextureUploadsOnce) {
    struct Case {
        uint8_t filter;
        bool linear;
    };
    // Filters 0 and 1 upload with nearest sampling, while 2 and anything above it, such as 200,
    // upload with linear sampling.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{200, true}}) {
        SCOPED_TRACE(int(c.filter));
        Ref<Image> i = image(Image::GreyAlpha, 2, 3, bytes(12));
        i->setImageFilter(c.filter);
        FakeUploader uploader;
        ASSERT_TRUE(i->createTexture(uploader));
        ASSERT_EQ(uploader.created.size(), 1u);
        const FakeTexture& t = *uploader.created[0];
        EXPECT_EQ(i->texture(), &t);
        EXPECT_EQ(t.upload.width, 2);
        EXPECT_EQ(t.upload.height, 3);
        EXPECT_EQ(t.upload.format, TexturePixelFormat::RG8);
        EXPECT_EQ(t.upload.swizzle, (std::array<S, 4>{S::Red, S::Red, S::Red, S::Green}));
        // The wrap mode is Repeat whatever the filter.
        EXPECT_EQ(t.upload.wrap, TextureWrapMode::Repeat);
        EXPECT_EQ(t.upload.linearFilter, c.linear);
        EXPECT_EQ(t.pixels, bytes(12));
        EXPECT_FALSE(i->textureDirty());
        EXPECT_FALSE(i->createTexture(uploader)) << "a second texture is never made";
        EXPECT_EQ(uploader.created.size(), 1u);
    }
}

TEST(Image, FormatsWithoutPixelsAreNeverUploaded) {
    FakeUploader uploader;
    Ref<Image> none(new Image());
    // An image with no pixel format clears the dirty flag on both calls while creating nothing.
    none->setTextureDirty(true);
    EXPECT_FALSE(none->createTexture(uploader));
    EXPECT_FALSE(none->textureDirty()) << "the dirty flag is cleared anyway";
    none->setTextureDirty(true);
    EXPECT_FALSE(none->updateTexture(uploader));
    EXPECT_FALSE(none->textureDirty());
    EXPECT_TRUE(uploader.created.empty());
}

TEST(Image, FailedUploadLeavesNoTexture) {
    FakeUploader uploader;
    uploader.failCreate = true;
    Ref<Image> i = image(Image::Grey, 1, 1, {7});
    EXPECT_FALSE(i->createTexture(uploader));
    EXPECT_FALSE(i->texture());
    // A failed create keeps the dirty flag set, unlike the no-format case, so the pixels still
    // count as unsent.
    EXPECT_TRUE(i->textureDirty());
}

// A texture the driver refuses (wider than it takes) is asked for once, not
// at every frame drawn with it, until the pixels change.
TEST(Image, RefusedTextureIsNotAskedForAgainUntilThePixelsChange) {
    FakeUploader uploader;
    uploader.failCreate = true;
    Ref<Image> i = image(Image::Grey, 2, 1, {1, 2});
    Ref<Image> user(new Image());
    user->setSourceImage(i);
    EXPECT_EQ(i->prepareTexture(uploader), nullptr);
    EXPECT_EQ(i->prepareTexture(uploader), nullptr);
    EXPECT_EQ(user->prepareTexture(uploader), nullptr);
    // Three prepare calls, two direct and one through user's source, reach the uploader only once,
    // because the refusal is remembered.
    EXPECT_EQ(uploader.createCalls, 1);
    uploader.failCreate = false;
    // New pixels reset that memory, and the next prepare creates the texture, bringing createCalls
    // to 2.
    i->setPixels(Image::Grey, 2, 1, {3, 4});
    EXPECT_NE(i->prepareTexture(uploader), nullptr);
    EXPECT_EQ(uploader.createCalls, 2);
    // Marked dirty by whoever changed the pixels in place: tried again too.
    Ref<Image> j = image(Image::Grey, 1, 1, {5});
    uploader.failCreate = true;
    // j's first attempt is refused (createCalls 3). The next call returns null without calling
    // create, even though the uploader would now succeed, until setTextureDirty(true) allows the
    // fourth call.
    EXPECT_EQ(j->prepareTexture(uploader), nullptr);
    uploader.failCreate = false;
    EXPECT_EQ(j->prepareTexture(uploader), nullptr);
    j->setTextureDirty(true);
    EXPECT_NE(j->prepareTexture(uploader), nullptr);
    EXPECT_EQ(uploader.createCalls, 4);
}

TEST(Image, UpdateTextureUploadsChangedPixels) {
    FakeUploader uploader;
    Ref<Image> i = image(Image::Rgb, 2, 1, bytes(6));
    EXPECT_TRUE(i->updateTexture(uploader)) << "without a texture it is created";
    ASSERT_EQ(uploader.created.size(), 1u);
    // Creation uploads the pixels itself, so no update is counted.
    EXPECT_EQ(uploader.updateCount, 0);

    // bytes(6, 50) gives 50 to 55, new contents that must reach the existing texture by an update,
    // not by a new creation.
    i->setPixels(Image::Rgb, 2, 1, bytes(6, 50));
    EXPECT_TRUE(i->textureDirty());
    EXPECT_TRUE(i->updateTexture(uploader));
    EXPECT_EQ(uploader.updateCount, 1);
    EXPECT_EQ(uploader.created[0]->pixels, bytes(6, 50));
    EXPECT_FALSE(i->textureDirty());

    // height x rowStride must be the pixel count; a short buffer is not sent.
    i->setPixels(Image::Rgb, 2, 1, bytes(5));
    // A 2 x 1 Rgb image needs 6 bytes. With 5, nothing is sent, the update count stays 1 and the
    // dirty flag stays set.
    EXPECT_FALSE(i->updateTexture(uploader));
    EXPECT_EQ(uploader.updateCount, 1);
    EXPECT_TRUE(i->textureDirty());
}

TEST(Image, PrepareTextureUploadsOnlyWhatIsNeeded) {
    FakeUploader uploader;
    Ref<Image> i = image(Image::Grey, 2, 1, {1, 2});
    core::Object* texture = i->prepareTexture(uploader);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(uploader.created.size(), 1u);
    // While the pixels are clean, the same texture is returned with no upload.
    EXPECT_EQ(i->prepareTexture(uploader), texture);
    EXPECT_EQ(uploader.updateCount, 0) << "clean pixels are not sent again";
    i->setPixels(Image::Grey, 2, 1, {3, 4});
    // Dirty pixels go to the existing texture by update, keeping its identity.
    EXPECT_EQ(i->prepareTexture(uploader), texture);
    EXPECT_EQ(uploader.updateCount, 1);
    EXPECT_EQ(uploader.created[0]->pixels, (std::vector<uint8_t>{3, 4}));

    // Through a source, the source's texture is the one drawn with.
    Ref<Image> user(new Image());
    user->setSourceImage(i);
    EXPECT_EQ(user->prepareTexture(uploader), texture);
    // Without usable pixels there is nothing to draw with.
    EXPECT_EQ(image(Image::Grey, 2, 1, {1})->prepareTexture(uploader), nullptr);
    EXPECT_EQ(Ref<Image>(new Image())->prepareTexture(uploader), nullptr);
    // A target image draws with the texture it wraps.
    Ref<core::Object> wrapped(new FakeTexture());
    // createTarget's texture is returned as it is, with no upload.
    EXPECT_EQ(Ref<Image>(Image::createTarget(wrapped, 4, 4))->prepareTexture(uploader), wrapped.get());
}

TEST(Image, SourceChainUploadsTheLastImage) {
    FakeUploader uploader;
    Ref<Image> last = image(Image::Grey, 2, 1, {5, 6});
    Ref<Image> middle(new Image());
    middle->setSourceImage(last);
    Ref<Image> first = image(Image::Rgba, 1, 1, bytes(4));
    first->setSourceImage(middle);
    // uploadImage follows the source links to the end of the chain, from first to middle to last;
    // first's own Rgba pixels are ignored.
    EXPECT_EQ(first->uploadImage(), last.get());
    ASSERT_TRUE(first->createTexture(uploader));
    EXPECT_FALSE(first->texture()) << "the texture belongs to the last image";
    ASSERT_TRUE(last->texture());
    EXPECT_EQ(uploader.created[0]->pixels, (std::vector<uint8_t>{5, 6}));
    // middle's upload image is last, which already has a texture, so nothing new is made.
    EXPECT_FALSE(middle->createTexture(uploader)) << "the source has its texture already";
}

TEST(Image, LoopingSourceChainFailsInsteadOfHanging) {
    FakeUploader uploader;
    Ref<Image> a = image(Image::Grey, 1, 1, {1});
    Ref<Image> b = image(Image::Grey, 1, 1, {2});
    a->setSourceImage(b);
    b->setSourceImage(a);
    // A cycle makes uploadImage return null, so none of the calls uploads anything.
    EXPECT_EQ(a->uploadImage(), nullptr);
    EXPECT_FALSE(a->createTexture(uploader));
    EXPECT_FALSE(b->updateTexture(uploader));
    Ref<Image> self = image(Image::Grey, 1, 1, {3});
    self->setSourceImage(self);
    EXPECT_FALSE(self->createTexture(uploader));
    EXPECT_TRUE(uploader.created.empty());
    // Break the reference cycles.
    a->setSourceImage(nullptr);
    self->setSourceImage(nullptr);
}

TEST(Image, TargetImageWrapsATexture) {
    Ref<core::Object> texture(new FakeTexture());
    Ref<Image> target(Image::createTarget(texture, 1280, 720));
    EXPECT_EQ(target->imageFormat(), Image::Target);
    // A target image carries no pixels of its own and is not streamable.
    EXPECT_FALSE(target->isStreamable());
    EXPECT_EQ(target->width(), 1280);
    EXPECT_EQ(target->height(), 720);
    EXPECT_EQ(target->texture(), texture.get());
    // Corner (0, 0) takes texture v = 1 (the top row of a bottom-up texture).
    const std::array<Vec2, 4> quad = {Vec2(0, 0), Vec2(0, 1), Vec2(1280, 720), Vec2(1, 0)};
    // The entries read as a corner, its texture coordinate, the opposite corner and its texture
    // coordinate: (0, 0) with (0, 1), and (1280, 720) with (1, 0).
    EXPECT_EQ(target->quad(), quad);
    FakeUploader uploader;
    // Create and update both refuse, and the wrapped texture stays in place.
    EXPECT_FALSE(target->createTexture(uploader));
    EXPECT_FALSE(target->updateTexture(uploader));
    EXPECT_EQ(target->texture(), texture.get());
}

// An image with every streamed field away from its default, read after the
// records of the two images it refers to: `source` as its source image,
// `other` as the second and third further reference.
struct FullImage {
    Ref<Image> source, other, image;
};

FullImage fullImage() {
    Ref<Image> source = image(Image::Grey, 1, 1, {9});
    Ref<Image> other = image(Image::Coverage, 1, 1, {4});
    Factory::instance().beginWrite();
    std::ostringstream out;
    Factory::instance().writeToStream(out, source.get());
    Factory::instance().writeToStream(out, other.get());
    core::ObjectWriter ar(out);
    ar.header(io::ChunkHeader("IMAG", 1, 1));
    // Filter 3, reserved bytes 1 to 8, a 2 x 1 image at stride 8 with bytesPerPixel 4, the second
    // reserved bytes 9 9 9 9 0 0 0 1, and 8 pixel bytes.
    ar(uint16_t(Image::Rgba), uint8_t(3), std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}, int32_t(2), int32_t(1),
       uint64_t(8), std::array<uint8_t, 8>{9, 9, 9, 9, 0, 0, 0, 1}, uint64_t(4), bytes(8));
    // A quad count of 3 with three corners, which leaves the fourth corner at zero.
    ar(uint64_t(3), Vec2(1, 2), Vec2(3, 4), Vec2(5, 6));
    // Each reference is a presence flag, followed by a pointer only when the flag is true: the
    // source is present, the first linked image is absent, and the second and third are both
    // other.
    ar(true);
    ar.pointer(source);
    ar(false, true);
    ar.pointer(other);
    ar(true);
    ar.pointer(other);

    FullImage full;
    // The linker is cleared before reading; link() then resolves the pointers recorded while the
    // three records were read.
    Factory::instance().clearLinker();
    std::istringstream in(out.str());
    full.source = dynamic_cast<Image*>(Factory::instance().readFromStream(in));
    full.other = dynamic_cast<Image*>(Factory::instance().readFromStream(in));
    full.image = new Image();
    // The hand-written record is read straight into an Image, matching how it was written without
    // the factory.
    EXPECT_TRUE(full.image->readFromStream(in));
    EXPECT_TRUE(Factory::instance().link());
    return full;
}

TEST(Image, StreamRoundTrip) {
    Ref<Image> source = image(Image::Grey, 1, 1, {9});
    Ref<Image> i = image(Image::Rgb, 1, 2, bytes(6));
    i->setQuad({0, 0}, {0, 0}, {10, 20}, {1, 1});
    i->setSourceImage(source);
    // The record of the referenced image first, then the one referring to it.
    const std::vector<Ref<core::Object>> copies = roundTrip({source.get(), i.get()});
    Ref<Image> copy = copies[1].cast<Image>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sourceImage().get(), copies[0].get());
    EXPECT_EQ(copy->pixels(), bytes(6));
    EXPECT_EQ(copy->quad(), i->quad());
    // The stride is recomputed as width 1 x 3 bytes.
    EXPECT_EQ(copy->rowStride(), 3u);
    EXPECT_EQ(copy->bytesPerPixel(), 3u);
}

TEST(Image, StreamKeepsReservedBytesShortQuadsAndFurtherReferences) {
    const FullImage full = fullImage();
    const Image& i = *full.image;
    EXPECT_EQ(i.quadCount(), 3u);
    EXPECT_EQ(i.quad()[2], Vec2(5, 6));
    // A short quad leaves the unread corner at zero.
    EXPECT_EQ(i.quad()[3], Vec2(0, 0));
    EXPECT_EQ(i.imageFilter(), 3);
    EXPECT_EQ(i.sourceImage().get(), full.source.get());
    EXPECT_FALSE(i.linkedImages()[0]);
    EXPECT_EQ(i.linkedImages()[1].get(), full.other.get());
    EXPECT_EQ(i.linkedImages()[2].get(), full.other.get());

    const std::vector<Ref<core::Object>> copies = roundTrip({full.source.get(), full.other.get(), full.image.get()});
    Ref<Image> copy = copies[2].cast<Image>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->quadCount(), 3u);
    EXPECT_EQ(copy->linkedImages()[2].get(), copies[1].get());
    const std::string written = ownBytes(*copy);
    // Offsets: 6 header + 2 format + 1 filter = 9 for the first reserved bytes. Adding those 8,
    // then 8 for width and height and 8 for the stride, gives 33 for the second. Both come back as
    // they were read.
    EXPECT_EQ(written.substr(6 + 3, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(written.substr(6 + 3 + 8 + 8 + 8, 8), std::string("\x09\x09\x09\x09\x00\x00\x00\x01", 8));
}

TEST(Image, ReadingReplacesTheReferences) {
    const FullImage full = fullImage();
    // Reading an empty image's bytes into it drops its source, linked images and pixels instead of
    // keeping the earlier values.
    ASSERT_TRUE(readsInto(*full.image, ownBytes(Image())));
    EXPECT_FALSE(full.image->sourceImage());
    for (const auto& linked : full.image->linkedImages())
        EXPECT_FALSE(linked);
    EXPECT_TRUE(full.image->pixels().empty());
}

TEST(Image, CorruptedStreamsFailOrReadConsistently) { expectCorruptionsAreSurvived(*fullImage().image, 29); }

TEST(Image, EveryTruncationFails) {
    expectEveryTruncationFails(*fullImage().image);
    expectEveryTruncationFails(Image());
}

TEST(Image, QuadCountAboveFourFails) {
    for (uint64_t count : {uint64_t(5), uint64_t(1) << 40, ~uint64_t(0)}) {
        std::ostringstream out;
        core::ObjectWriter ar(out);
        ar.header(io::ChunkHeader("IMAG", 1, 1));
        // Zero fields up to the quad count, then five corners, so the read fails on the count's
        // value and not on a short stream.
        ar(uint16_t(0), uint8_t(0), uint64_t(0), int32_t(0), int32_t(0), uint64_t(0), uint64_t(0), uint64_t(0),
           uint64_t(0), count);
        for (int k = 0; k < 5; ++k)
            ar(Vec2(1, 1));
        ar(false, false, false, false);
        Ref<Image> i(new Image());
        EXPECT_FALSE(readsInto(*i, out.str())) << count;
    }
}

TEST(Image, HugeClaimedSizesFailWithoutAllocating) {
    // Header and a few fields claiming the largest image and pixel count,
    // then nothing: the read fails at the end of the stream.
    std::ostringstream out;
    core::ObjectWriter ar(out);
    ar.header(io::ChunkHeader("IMAG", 1, 1));
    // Width and height are the int32 maximum, the stride and pixel count are all ones and
    // bytesPerPixel is 4; only four more bytes follow.
    ar(uint16_t(Image::Rgba), uint8_t(0), uint64_t(0), int32_t(0x7fffffff), int32_t(0x7fffffff), ~uint64_t(0),
       uint64_t(0), uint64_t(4), ~uint64_t(0));
    ar(uint32_t(0));
    Ref<Image> i(new Image());
    EXPECT_FALSE(readsInto(*i, out.str()));
    // Nothing is kept after the failed read, so no texture can be made.
    EXPECT_TRUE(i->pixels().empty());
    FakeUploader uploader;
    EXPECT_FALSE(i->createTexture(uploader));
}

TEST(Image, OtherHeaderVersionsFail) {
    const std::string bytes = ownBytes(Image());
    // Bytes 4 and 5 are the IMAG version and byte 3 is a tag letter; each change on its own must
    // fail.
    for (auto [index, value] : {std::pair{4, 0}, {4, 2}, {5, 0}, {5, 2}, {3, 'X'}}) {
        std::string changed = bytes;
        changed[index] = char(value);
        Ref<Image> copy(new Image());
        EXPECT_FALSE(readsInto(*copy, changed)) << index << " " << value;
    }
}

} // namespace
} // namespace tyx::vg::test
