#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "core/Object.h"
#include "core/Ref.h"
#include "math/Vec.h"
#include "vg/ImageTexture.h"

namespace tyx::vg {

// A bitmap drawn as a textured rectangle, a pattern paint or a bitmap glyph.
//
// The pixels live here, rows bottom-up and tightly packed; the texture is made
// from them through a TextureUploader on the first createTexture() and lives
// as long as the image. Whoever changes the pixels raises textureDirty; the
// next updateTexture() uploads them again.
class Image : public core::Object {
public:
    // imageFormat values. Other values read from a file are kept and streamed
    // but never uploaded.
    enum Format : uint16_t {
        None = 0,      // no image
        Rgb = 1,       // opaque colour, 3 bytes
        Rgba = 2,      // colour with alpha, 4 bytes
        Grey = 3,      // opaque grey, 1 byte
        Coverage = 4,  // grey that is also the alpha (masks), 1 byte
        GreyAlpha = 5, // grey with alpha, 2 bytes
        Target = 6,    // wraps an existing texture; no pixels of its own
    };
    // imageFilter values from this one up select linear filtering.
    static constexpr uint8_t linearImageFilter = 2;
    static constexpr size_t quadCapacity = 4;

    Image();
    ~Image() override;

    // An unstreamable Target image around a render-target texture of the given
    // size, with the quad (0, 0), (0, 1), (width, height), (1, 0): the
    // bottom-up texture shows upright on the y-down surface.
    static Image* createTarget(core::Ref<core::Object> texture, int32_t width, int32_t height);

    // The device texture format and swizzle of an uploadable format; empty for
    // None, Target and unknown formats.
    struct TextureFormat {
        TexturePixelFormat pixelFormat;
        std::array<TextureSwizzle, 4> swizzle;
    };
    static std::optional<TextureFormat> textureFormat(uint16_t imageFormat);

    uint16_t imageFormat() const { return imageFormat_; }
    uint8_t imageFilter() const { return imageFilter_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint64_t rowStride() const { return rowStride_; }
    uint64_t bytesPerPixel() const { return bytesPerPixel_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }

    // Replaces the pixels of a format 1 to 5 image: rows bottom-up and
    // tightly packed; sets the size, bytesPerPixel, rowStride and textureDirty.
    void setPixels(uint16_t format, int32_t width, int32_t height, std::vector<uint8_t> pixels);
    void setImageFilter(uint8_t filter) { imageFilter_ = filter; }

    bool textureDirty() const { return textureDirty_; }
    void setTextureDirty(bool dirty) {
        textureDirty_ = dirty;
        if (dirty) uploadRefused_ = false;
    }

    // (x0, y0), (u0, v0), (x1, y1), (u1, v1): the drawn rectangle's corners in
    // user units and their texture coordinates. A read image may carry fewer
    // than four; the missing ones are (0, 0).
    const std::array<math::Vec2, quadCapacity>& quad() const { return quad_; }
    size_t quadCount() const { return quadCount_; }
    void setQuad(math::Vec2 corner0, math::Vec2 uv0, math::Vec2 corner1, math::Vec2 uv1);

    // When set, uploads use the pixels, format and texture of the last image
    // of the source chain.
    const core::Ref<Image>& sourceImage() const { return sourceImage_; }
    void setSourceImage(core::Ref<Image> source) { sourceImage_ = std::move(source); }

    // Three further references, streamed and kept; drawing does not use them.
    const std::array<core::Ref<Image>, 3>& linkedImages() const { return linkedImages_; }

    // The image whose pixels and texture are used: the last of the source
    // chain, or null (logged) when the chain loops.
    Image* uploadImage();

    // Whether the pixel buffer holds exactly width x height pixels of the
    // format, with bytesPerPixel matching it and positive sizes.
    bool pixelsMatchSize() const;
    // The upload of this image's own pixels; only meaningful when the format
    // is uploadable and pixelsMatchSize().
    TextureUpload textureUpload() const;

    // First upload: makes the texture of the upload image. False for None,
    // Target and unknown formats (textureDirty cleared), when the texture
    // exists already, when the pixels do not match the size, or when the
    // uploader fails.
    bool createTexture(TextureUploader& uploader);
    // Uploads the pixels again (creating the texture when there is none) and
    // clears textureDirty. The row check uses height x rowStride.
    bool updateTexture(TextureUploader& uploader);
    core::Object* texture() const { return texture_.get(); }
    // The texture to draw with, as a pattern use needs it: the upload image's
    // texture, created on first use and re-uploaded when its textureDirty is
    // set; null when there is none (no pixels, bad sizes, a looping chain).
    // A texture the uploader refused (a size beyond the driver's limit) is
    // not asked for again, every frame, until the pixels change.
    core::Object* prepareTexture(TextureUploader& uploader);

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

private:
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    uint16_t imageFormat_ = None;
    uint8_t imageFilter_ = 0;
    std::array<uint8_t, 8> reservedA_ = {};
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint64_t rowStride_ = 0;
    std::array<uint8_t, 8> reservedB_ = {};
    uint64_t bytesPerPixel_ = 0;
    bool textureDirty_ = false;
    bool uploadRefused_ = false; // the uploader made no texture of these pixels
    std::vector<uint8_t> pixels_;
    std::array<math::Vec2, quadCapacity> quad_ = {};
    size_t quadCount_ = quadCapacity;
    core::Ref<core::Object> texture_;
    core::Ref<Image> sourceImage_;
    std::array<core::Ref<Image>, 3> linkedImages_;
};

} // namespace tyx::vg
