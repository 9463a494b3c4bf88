/*
 * Turns a TextureUpload into a device texture, or refreshes one already made. Each path binds the
 * texture on the device first, and a scoped guard puts the active unit's previous binding back on
 * every return. Both paths refuse a texture whose size or format differs from the upload, and one
 * whose pixel buffer is shorter than width x height texels.
 */
#include "vg/DeviceTextureUploader.h"

namespace tyx::vg {

namespace {

// The buffer may be longer than needed. Width and height are widened to 64 bits before
// multiplying.
bool matches(const rend::Texture2D& texture, const TextureUpload& upload) {
    return texture.width() == upload.width && texture.height() == upload.height &&
           texture.format() == rend::PixelFormat(upload.format) &&
           upload.pixels.size() >= uint64_t(upload.width) * uint64_t(upload.height) * bytesPerTexel(upload.format);
}

rend::TextureState stateOf(const TextureUpload& upload) {
    rend::TextureState state;
    // One filter serves both magnification and minification, and one wrap mode serves both axes.
    const rend::TextureFilter filter = upload.linearFilter ? rend::TextureFilter::Linear : rend::TextureFilter::Nearest;
    state.magFilter = filter;
    state.minFilter = filter;
    state.wrapS = rend::TextureWrap(upload.wrap);
    state.wrapT = rend::TextureWrap(upload.wrap);
    state.swizzleRed = rend::Swizzle(upload.swizzle[0]);
    state.swizzleGreen = rend::Swizzle(upload.swizzle[1]);
    state.swizzleBlue = rend::Swizzle(upload.swizzle[2]);
    state.swizzleAlpha = rend::Swizzle(upload.swizzle[3]);
    return state;
}

// Puts back the device's texture of the active unit when it ends: making
// and filling a texture binds it there.
class KeepBinding {
public:
    explicit KeepBinding(rend::Device& device) : device_(device) {}
    ~KeepBinding() { device_.restoreTextureBinding(); }
    KeepBinding(const KeepBinding&) = delete;
    KeepBinding& operator=(const KeepBinding&) = delete;

private:
    rend::Device& device_;
};

} // namespace

// A dynamic_cast, so any other kind of object gives null.
rend::Texture2D* asTexture2D(core::Object* texture) { return dynamic_cast<rend::Texture2D*>(texture); }

core::Ref<core::Object> DeviceTextureUploader::createTexture(const TextureUpload& upload) {
    if (!device_ || upload.width <= 0 || upload.height <= 0) return nullptr;
    KeepBinding keep(*device_); // Texture2D::create binds too
    core::Ref<rend::Texture2D> texture(
        rend::Texture2D::create(upload.width, upload.height, rend::PixelFormat(upload.format)));
    // A texture whose size or format differs from the request is dropped before any pixels reach
    // it.
    if (!texture || !matches(*texture, upload)) return nullptr;
    device_->bindForUpload(*texture);
    rend::TextureState state = stateOf(upload);
    // The upload describes only two axes, so the third wrap mode stays as the new texture had it.
    state.wrapR = texture->state().wrapR;
    texture->setTextureState(state);
    // Rows unpadded: uploadData unpacks tightly. A refusal (no memory) gives
    // no texture rather than one without pixels.
    if (!texture->uploadData(upload.pixels.data())) return nullptr;
    return texture;
}

bool DeviceTextureUploader::updateTexture(core::Object& object, const TextureUpload& upload) {
    rend::Texture2D* texture = asTexture2D(&object);
    // When a check fails, the texture is left untouched and nothing is bound, because the binding
    // guard is set up only after the checks.
    if (!device_ || !texture || !matches(*texture, upload)) return false;
    KeepBinding keep(*device_);
    device_->bindForUpload(*texture);
    texture->updateData(upload.pixels.data()); // rows unpadded: updateData unpacks tightly
    return true;
}

} // namespace tyx::vg
