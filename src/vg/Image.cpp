/*
 * Holds an image's pixels, format and quad, and turns them into a texture through a
 * TextureUploader on demand. Texture work first follows the sourceImage_ chain to its last image,
 * and that image's texture, dirty flag and refusal flag are the ones read and changed.
 * prepareTexture creates the texture once and refreshes it while it is dirty. After the uploader
 * refuses, prepareTexture stops asking until setPixels clears the refusal. Targets wrap a texture
 * given from outside and are not streamed.
 */
#include "vg/Image.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"

namespace tyx::vg {

class ImageCreator final : public core::CreatorFor<Image> {};
static ImageCreator imageCreator;

namespace {

constexpr io::ChunkHeader imageHeader("IMAG", 1, 1);

using S = TextureSwizzle;

} // namespace

Image::Image() = default;

Image::~Image() = default;

Image* Image::createTarget(core::Ref<core::Object> texture, int32_t width, int32_t height) {
    auto* image = new Image();
    image->imageFormat_ = Target;
    image->setStreamable(false);
    image->width_ = width;
    image->height_ = height;
    image->texture_ = std::move(texture);
    // Maps corner (0, 0) to uv (0, 1) and (width, height) to (1, 0), so v runs opposite to y.
    image->setQuad({0, 0}, {0, 1}, {float(width), float(height)}, {1, 0});
    return image;
}

// Gives each supported format a texel format and a swizzle that spreads its channels over RGBA.
// Grey repeats red into colour with alpha one, Coverage repeats red into alpha too, and GreyAlpha
// takes alpha from green; other formats give nullopt.
std::optional<Image::TextureFormat> Image::textureFormat(uint16_t imageFormat) {
    switch (imageFormat) {
    case Rgb: return TextureFormat{TexturePixelFormat::RGB8, {S::Red, S::Green, S::Blue, S::One}};
    case Rgba: return TextureFormat{TexturePixelFormat::RGBA8, {S::Red, S::Green, S::Blue, S::Alpha}};
    case Grey: return TextureFormat{TexturePixelFormat::R8, {S::Red, S::Red, S::Red, S::One}};
    case Coverage: return TextureFormat{TexturePixelFormat::R8, {S::Red, S::Red, S::Red, S::Red}};
    case GreyAlpha: return TextureFormat{TexturePixelFormat::RG8, {S::Red, S::Red, S::Red, S::Green}};
    default: return std::nullopt;
    }
}

void Image::setPixels(uint16_t format, int32_t width, int32_t height, std::vector<uint8_t> pixels) {
    const std::optional<TextureFormat> texture = textureFormat(format);
    imageFormat_ = format;
    width_ = width;
    height_ = height;
    // An unsupported format gets 0 bytes per pixel, and a non-positive width gets a stride of 0;
    // pixelsMatchSize later rejects both.
    bytesPerPixel_ = texture ? bytesPerTexel(texture->pixelFormat) : 0;
    rowStride_ = width > 0 ? uint64_t(width) * bytesPerPixel_ : 0;
    pixels_ = std::move(pixels);
    // New pixels mark the texture stale and allow a fresh upload attempt after an earlier refusal.
    textureDirty_ = true;
    uploadRefused_ = false;
}

void Image::setQuad(math::Vec2 corner0, math::Vec2 uv0, math::Vec2 corner1, math::Vec2 uv1) {
    quad_ = {corner0, uv0, corner1, uv1};
    // The whole quad array counts as used, so writing streams every entry.
    quadCount_ = quadCapacity;
}

Image* Image::uploadImage() {
    // A file can make a source chain loop through its pointer records.
    std::vector<const Image*> visited;
    Image* image = this;
    while (image->sourceImage_) {
        visited.push_back(image);
        image = image->sourceImage_.get();
        if (std::find(visited.begin(), visited.end(), image) != visited.end()) {
            core::Log::instance().write("Image: the source image chain loops; nothing is uploaded");
            return nullptr;
        }
    }
    return image;
}

// The texture reads width x height texels of its own format from the buffer,
// so the buffer size is checked against that, not against a bytesPerPixel
// that disagrees with the format (which would let the upload read past the
// end). Sizes are at most 2^31 - 1 and texels at most 4 bytes: no overflow.
bool Image::pixelsMatchSize() const {
    const std::optional<TextureFormat> format = textureFormat(imageFormat_);
    if (!format || width_ <= 0 || height_ <= 0) return false;
    const uint64_t texelBytes = bytesPerTexel(format->pixelFormat);
    if (bytesPerPixel_ != texelBytes) return false;
    return uint64_t(width_) * uint64_t(height_) * texelBytes == pixels_.size();
}

TextureUpload Image::textureUpload() const {
    TextureUpload upload;
    upload.width = width_;
    upload.height = height_;
    if (const std::optional<TextureFormat> format = textureFormat(imageFormat_)) {
        upload.format = format->pixelFormat;
        upload.swizzle = format->swizzle;
    }
    upload.linearFilter = imageFilter_ >= linearImageFilter;
    upload.wrap = TextureWrapMode::Repeat;
    upload.pixels = pixels_;
    return upload;
}

bool Image::createTexture(TextureUploader& uploader) {
    Image* image = uploadImage();
    if (!image) return false;
    // A format with no texture mapping clears the dirty flag and reports false, so the stale mark
    // does not stay raised.
    if (!textureFormat(image->imageFormat_)) {
        image->textureDirty_ = false;
        return false;
    }
    // An existing texture or a size mismatch returns false without touching either flag. A
    // mismatched image is therefore tried again on each prepareTexture.
    if (image->texture_ || !image->pixelsMatchSize()) return false;
    image->texture_ = uploader.createTexture(image->textureUpload());
    // Only a null result from the uploader sets the refusal that stops prepareTexture from
    // retrying.
    image->uploadRefused_ = !image->texture_;
    if (!image->texture_) return false;
    image->textureDirty_ = false;
    return true;
}

bool Image::updateTexture(TextureUploader& uploader) {
    Image* image = uploadImage();
    if (!image) return false;
    if (!textureFormat(image->imageFormat_)) {
        image->textureDirty_ = false;
        return false;
    }
    // A new texture holds the current pixels already.
    if (!image->texture_) return createTexture(uploader);
    uint64_t rowBytes = 0;
    // Besides pixelsMatchSize, the streamed row stride times the height must equal the buffer
    // size. The product is checked for overflow.
    if (image->height_ <= 0 || __builtin_mul_overflow(uint64_t(image->height_), image->rowStride_, &rowBytes) ||
        rowBytes != image->pixels_.size() || !image->pixelsMatchSize())
        return false;
    // A failed update leaves the image dirty, so the next prepareTexture tries again.
    if (!uploader.updateTexture(*image->texture_, image->textureUpload())) return false;
    image->textureDirty_ = false;
    return true;
}

core::Object* Image::prepareTexture(TextureUploader& uploader) {
    Image* image = uploadImage();
    if (!image) return nullptr;
    if (!image->texture_) {
        // A refused image yields null here until setPixels clears the refusal.
        if (!image->uploadRefused_) createTexture(uploader);
    }
    else if (image->textureDirty_)
        updateTexture(uploader);
    return image->texture_.get();
}

// One template serves both directions. It handles the header, the fixed fields and pixels, the
// quad count with that many quad entries, then the source and each linked image as optional
// pointers.
template <class Self, class Ar> bool Image::fields(Self& self, Ar& ar) {
    if (!ar.header(imageHeader)) return false;
    if (!ar(self.imageFormat_, self.imageFilter_, self.reservedA_, self.width_, self.height_, self.rowStride_,
            self.reservedB_, self.bytesPerPixel_, self.pixels_))
        return false;
    uint64_t quadCount = self.quadCount_;
    if (!ar(quadCount)) return false;
    if constexpr (Ar::reading) {
        // This is checked before any entry is read, so a streamed count never indexes past quad_.
        // Entries beyond the count are zeroed by the reset below.
        if (quadCount > quadCapacity) {
            core::Log::instance().print("Image: quad count %llu is above %zu", (unsigned long long)quadCount,
                                        quadCapacity);
            return false;
        }
        self.quad_ = {};
        self.quadCount_ = size_t(quadCount);
    }
    for (size_t i = 0; i < self.quadCount_; ++i)
        if (!ar(self.quad_[i])) return false;
    if (!ar.optionalPointer(self.sourceImage_)) return false;
    for (auto& linked : self.linkedImages_)
        if (!ar.optionalPointer(linked)) return false;
    return true;
}

bool Image::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    // The pixels are replaced: an existing texture no longer matches them.
    textureDirty_ = true;
    // The archive leaves the field of an absent reference untouched.
    sourceImage_.reset();
    for (auto& linked : linkedImages_)
        linked.reset();
    return fields(*this, ar);
}

bool Image::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return fields(*this, ar);
}

} // namespace tyx::vg
