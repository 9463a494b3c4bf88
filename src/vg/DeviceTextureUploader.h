#pragma once

#include "rend/Texture2D.h"
#include "vg/ImageTexture.h"

namespace tyx::vg {

// Makes the colour ramps' and images' textures as rend::Texture2D objects.
// Needs a current GL context; leaves no texture bound on the active unit.
class DeviceTextureUploader final : public TextureUploader {
public:
    core::Ref<core::Object> createTexture(const TextureUpload& upload) override;
    bool updateTexture(core::Object& texture, const TextureUpload& upload) override;
};

// The render-device texture behind an image or ramp texture object, or null
// when it is not one.
rend::Texture2D* asTexture2D(core::Object* texture);

} // namespace tyx::vg
