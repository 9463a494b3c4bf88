#pragma once

#include "core/Ref.h"
#include "rend/Device.h"
#include "rend/Texture2D.h"
#include "vg/ImageTexture.h"

namespace tyx::vg {

// Makes the colour ramps' and images' textures as rend::Texture2D objects
// through the device set with setDevice (nothing without one). Textures are
// made while a draw is being set up, with other textures already bound to
// their units: the active unit keeps the texture the device bound there.
class DeviceTextureUploader final : public TextureUploader {
public:
    void setDevice(rend::Device* device) { device_ = device; }

    core::Ref<core::Object> createTexture(const TextureUpload& upload) override;
    bool updateTexture(core::Object& texture, const TextureUpload& upload) override;

private:
    core::Ref<rend::Device> device_;
};

// The render-device texture behind an image or ramp texture object, or null
// when it is not one.
rend::Texture2D* asTexture2D(core::Object* texture);

} // namespace tyx::vg
