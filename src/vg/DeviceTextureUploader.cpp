#include "vg/DeviceTextureUploader.h"

#include "rend/TextureUpload.h"

namespace tyx::vg {

namespace {

bool matches(const rend::Texture2D& texture, const TextureUpload& upload) {
    return texture.width() == upload.width && texture.height() == upload.height &&
           texture.format() == rend::PixelFormat(upload.format) &&
           upload.pixels.size() >= uint64_t(upload.width) * uint64_t(upload.height) * bytesPerTexel(upload.format);
}

rend::TextureState stateOf(const TextureUpload& upload) {
    rend::TextureState state;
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

// Keeps the 2-D texture bound on the active unit across an upload: textures
// are made while a draw is being set up, with other textures already bound
// to their units.
class KeepBinding {
public:
    KeepBinding() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_); }
    ~KeepBinding() { glBindTexture(GL_TEXTURE_2D, GLuint(previous_)); }
    KeepBinding(const KeepBinding&) = delete;
    KeepBinding& operator=(const KeepBinding&) = delete;

private:
    GLint previous_ = 0;
};

} // namespace

rend::Texture2D* asTexture2D(core::Object* texture) { return dynamic_cast<rend::Texture2D*>(texture); }

core::Ref<core::Object> DeviceTextureUploader::createTexture(const TextureUpload& upload) {
    if (upload.width <= 0 || upload.height <= 0) return nullptr;
    KeepBinding keep; // Texture2D::create binds too
    core::Ref<rend::Texture2D> texture(
        rend::Texture2D::create(upload.width, upload.height, rend::PixelFormat(upload.format)));
    if (!texture || !matches(*texture, upload)) return nullptr;
    texture->bind();
    rend::TextureState state = stateOf(upload);
    state.wrapR = texture->state().wrapR;
    texture->setTextureState(state);
    {
        rend::TightUnpack unpack;
        texture->uploadData(upload.pixels.data());
    }
    return texture;
}

bool DeviceTextureUploader::updateTexture(core::Object& object, const TextureUpload& upload) {
    rend::Texture2D* texture = asTexture2D(&object);
    if (!texture || !matches(*texture, upload)) return false;
    KeepBinding keep;
    texture->bind();
    {
        rend::TightUnpack unpack;
        texture->updateData(upload.pixels.data());
    }
    return true;
}

} // namespace tyx::vg
