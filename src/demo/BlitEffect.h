#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "demo/Effect.h"
#include "demo/FrameFit.h"
#include "rend/Texture.h"
#include "rend/Texture2DMultisample.h"

namespace tyx::rend {
class Texture2D;
}

namespace tyx::demo {

// The composition pass that puts the frame into the window (or into the
// target framebuffer when one is given): the scene ("vg_color") times
// SourceAmount plus the effect image ("fx_dest") times FxAmount, animated
// blue noise, a horizontal distortion, exposure and gamma, a colour-lookup
// fade and the per-channel colour gradient. At the default parameters with
// Exposure 1 and the identity gradient the scene passes unchanged.
//
// The frame keeps its 16:9 shape in an output of another shape: by default
// it is drawn as large as fits, centred, with black bars (letterbox or
// pillarbox) around it.
//
// The noise grain is one surface pixel (1/1280 of the frame's width) on
// targets of any size, as the scene is.
//
// Each frame runs a variant of the program without the parts that the
// parameters turn into no-ops (distortion at DistortAmount 0, the effect
// image at FxAmount 0, noise at NoiseAmount 0, the colour lookup at
// ColorFade 0, the power at Gamma 1, the scene at SourceAmount 0 (a custom
// effect's image alone), and the three gradient reads when
// "color_grad" is the plain ramp i / (w - 1), whose filtered reads are then
// computed): fewer texture reads and no per-pixel sin or pow, with the same
// picture. Variants are built on first need.
class BlitEffect : public Effect {
public:
    // The composition shader; without defines it is the full program, every
    // part on.
    static const char* const fragmentShader;
    // Parts of the composition, as variant bits.
    enum Feature : unsigned {
        Distort = 1,
        EffectImage = 2,
        Noise = 4,
        Fade = 8,
        Power = 16,
        Gradient = 32,
        Source = 64,
        allFeatures = 127,
        // The scene read sample by sample from its multisample target (see
        // takeSceneSamples); not part of the full program.
        Multisample = 128
    };
    // fragmentShader with the parts outside `features` left out; with
    // Multisample, reading a scene of `samples` samples.
    static std::string variantSource(unsigned features, int samples = 0);
    // The parts that the current parameters need.
    unsigned features() const;
    // Texture names in sampler order, and the samplers they feed.
    static constexpr int textureCount = 6;
    static const char* const textureNames[textureCount];
    static const char* const samplerNames[textureCount];

    bool initiate(rend::Device& device, rend::Framebuffer* source, rend::Framebuffer* target) override;
    void terminate() override;
    void apply(rend::Device& device) override;
    // Takes the textures by name and what the composition needs to know of
    // them (sizes, whether "color_grad" is the plain ramp); initiate calls
    // it, and the player again when the data textures were read anew.
    void takeTextures();
    // Lets the next apply read the scene from its multisample target
    // `scene` instead of "vg_color", so that the caller need not resolve it:
    // true when the composition can do so and gives the picture it gives
    // from the resolved scene (variants on, the scene read at all, and each
    // read landing on one texel: "vg_color" filtering nearest, or the frame
    // filling a target framebuffer of the scene's size without distortion). False
    // (also for a null `scene`): apply reads "vg_color", which must then
    // hold the resolved scene. Holds until the next call.
    bool takeSceneSamples(rend::Texture2DMultisample* scene);
    // Lets the applies read the effect image from `image` instead of
    // "fx_dest" (null: "fx_dest" again): the reduced glow at its own size,
    // which its linear filtering enlarges as the blur's enlargement into
    // "fx_dest" would. Holds until the next call.
    void takeEffectImage(rend::Texture* image) { effectImage = image; }
    // Parameters (the player sets all but DistortTime's source each frame).
    float exposure = 0;
    float gamma = 1;
    float noiseAmount = 0;
    float distortFreq = 1;
    float distortTime = 0;
    float distortAmount = 0;
    float fxAmount = 0;
    float sourceAmount = 1;
    float colorFade = 0;
    // Run the variants (above); false: always the full program (for
    // comparison).
    bool variants = true;
    // How the frame goes into an output of another shape.
    FrameFit fit = FrameFit::Bars;

    // Counter of the noise-offset random stream; each apply takes two draws.
    uint32_t randomCounter = 171717;

    core::Ref<rend::Program> program;
    std::array<core::Ref<rend::Texture>, textureCount> textures{};
    // The scene's multisample target while apply reads it (above), else null.
    core::Ref<rend::Texture2DMultisample> multisampleScene;
    // What apply reads in place of "fx_dest", else null (above).
    core::Ref<rend::Texture> effectImage;
    float noiseTexelWidth = 1;
    float noiseTexelHeight = 1;

private:
    // Clears the bars and sets the viewport to the frame's rectangle when
    // the output's shape is not the frame's.
    void placeFrame(rend::Device& device);

    enum Uniform {
        NoiseOffset,
        NoiseTexelSize,
        Exposure,
        Gamma,
        NoiseAmount,
        FxAmount,
        SourceAmount,
        ColorFade,
        DistortFreq,
        DistortTime,
        DistortAmount,
        GradientRamp,
        UniformCount
    };
    struct Variant {
        core::Ref<rend::Program> program;
        std::array<int32_t, textureCount> units{-1, -1, -1, -1, -1, -1};
        std::array<int32_t, UniformCount> locations{};
        bool tried = false; // built, or failed to build
        int samples = 0;    // of the scene a Multisample variant reads
    };
    bool buildVariant(unsigned features);
    // Builds the variant on first need (a Multisample one again for another
    // sample count); whether it has a program.
    bool prepareVariant(unsigned features);
    // The conditions of takeSceneSamples but the variant's build.
    bool readsSceneSamples(int samples) const;
    // Whether `texture` holds the ramp i / (w - 1) in its colour channels on
    // every row, with the constants of its filtered reads. Reads it back.
    static bool isRamp(const rend::Texture2D* texture, std::array<float, 2>& ramp);

    std::array<Variant, (allFeatures | Multisample) + 1> variants_;
    bool rampGradient_ = false;
    std::array<float, 2> gradientRamp_{1, 0};
};

} // namespace tyx::demo
