#pragma once

#include "core/Ref.h"
#include "demo/Effect.h"
#include "rend/Texture.h"

namespace tyx::demo {

// Separable 15-tap Gaussian blur with a brightness threshold (glow). Each
// pass blurs horizontally into the source framebuffer ("fx_temp") and then
// vertically into the target ("fx_dest"). The first pass reads "vg_color"
// and applies threshold and gain: rgb = max(sum - threshold, 0) * gain; later
// passes blur "fx_dest" again without them. Output alpha is 1.
class BlurEffect : public Effect {
public:
    static const char* const fragmentShader;

    BlurEffect();

    bool initiate(rend::Device& device, rend::Framebuffer* source, rend::Framebuffer* target) override;
    void terminate() override;
    // Runs `passes` passes; with passes 0 (only when set directly) nothing is
    // drawn and "fx_dest" keeps its content.
    void apply(rend::Device& device) override;

    float threshold = 0.5f;
    float gain = 2.0f;

    core::Ref<rend::Program> program;
    core::Ref<rend::Texture> sceneTexture; // "vg_color"
    core::Ref<rend::Texture> tempTexture;  // "fx_temp"
    core::Ref<rend::Texture> destTexture;  // "fx_dest"
    float texelWidth = 1;
    float texelHeight = 1;

private:
    int32_t texUnit_ = -1;
    int32_t texelSizeLocation_ = -1;
    int32_t thresholdLocation_ = -1;
    int32_t gainLocation_ = -1;
};

} // namespace tyx::demo
