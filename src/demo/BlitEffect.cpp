/*
 * Builds and runs the composition pass. initiate builds the full program and takes the named
 * textures. Each apply works out from the parameters which shader parts are no-ops, builds or
 * reuses the variant stored in variants_ under those feature bits, binds the textures to that
 * variant's sampler units, sets its uniforms and draws a quad. Variants come from #define lines
 * inserted after the shader's version line. takeSceneSamples can make the next applies read the
 * scene from a multisample target, with a variant compiled for its sample count.
 */
#include "demo/BlitEffect.h"

#include <GL/glew.h>

#include <cmath>
#include <string>
#include <vector>

#include "demo/RenderTargets.h"
#include "demo/ResolvedTexelGlsl.h"
#include "math/Random.h"
#include "rend/Device.h"
#include "rend/Texture2D.h"
#include "rend/Texture2DMultisample.h"

namespace tyx::demo {

namespace {

// In the order of the Uniform enum: buildVariant stores the location of uniformNames[i] at index
// i, and apply reads them back by enum value.
const char* const uniformNames[] = {"NoiseOffset", "NoiseTexelSize", "Exposure",     "Gamma",
                                    "NoiseAmount", "FxAmount",       "SourceAmount", "ColorFade",
                                    "DistortFreq", "DistortTime",    "DistortAmount", "GradientRamp"};

} // namespace

// textureNames[i] feeds sampler samplerNames[i]; apply and takeTextures rely on the positions: 1
// the gradient, 2 the noise, 4 the scene, 5 the effect image.
const char* const BlitEffect::textureNames[textureCount] = {"color_lut", "color_grad", "bluenoise",
                                                            "noise",     "vg_color",   "fx_dest"};
const char* const BlitEffect::samplerNames[textureCount] = {"color_lut",   "color_grad",   "noise_lut",
                                                            "distort_lut", "color_buffer", "fx_buffer"};

// With no defines the #ifndef block below turns every part on; variantSource defines DISTORT and
// the rest, so the block is skipped.
const char* const BlitEffect::fragmentShader = R"(#version 460 core
#ifndef DISTORT
#define MULTISAMPLE 0
#define DISTORT 1
#define EFFECT 1
#define NOISE 1
#define FADE 1
#define POWER 1
#define GRADIENT 1
#define SOURCE 1
#endif
uniform sampler2D color_lut;
uniform sampler2D color_grad;
uniform sampler2D noise_lut;
uniform sampler2D distort_lut;
uniform sampler2D fx_buffer;
#if MULTISAMPLE
uniform sampler2DMS color_buffer;
#else
uniform sampler2D color_buffer;
#endif
uniform vec2 NoiseOffset;
uniform vec2 NoiseTexelSize;
uniform float Exposure;
uniform float Gamma;
uniform float NoiseAmount;
uniform float FxAmount;
uniform float SourceAmount;
uniform float ColorFade;
uniform float DistortFreq;
uniform float DistortTime;
uniform float DistortAmount;
in vec2 uv;
layout (location = 0) out vec4 frag_color;

const float A = 0.15;
const float B = 0.50;
const float C = 0.10;
const float D = 0.20;
const float E = 0.02;
const float F = 0.30;
const float W = 11.2;

vec3 filmic_tonemap(vec3 x)
{
    return ((x * (x * A + C * B) + D * E) / (x * (x * A + B) + D * F)) - E / F;
}

vec2 distort_uv(vec2 uv)
{
    vec2 offs;
    offs.x = textureLod(distort_lut, vec2(uv.y * DistortFreq + DistortTime, 0.0), 0.0).x * DistortAmount * 0.01;
    offs.x *= (sin(uv.y * 3.14 * DistortFreq + 3.14 * DistortTime) * 2.0 - 1.0) * DistortAmount;
    offs.y = 0.0;
    return uv + offs;
}

vec4 color_correction(vec4 color)
{
#if FADE
    float lum = dot(color.rgb, vec3(0.299, 0.587, 0.114));
    vec4 cl = texture(color_lut, vec2(lum, 1.0));
    vec4 c = mix(color, cl, ColorFade);
#else
    vec4 c = color;
#endif
#if POWER
    return vec4(pow(max(c.rgb * Exposure, vec3(0.0)), vec3(Gamma)), 1.0);
#else
    return vec4(max(c.rgb * Exposure, vec3(0.0)), 1.0);
#endif
}

#if GRADIENT
vec4 color_gradient(vec4 c)
{
    float r = texture(color_grad, vec2(c.r, c.a)).r;
    float g = texture(color_grad, vec2(c.g, c.a)).g;
    float b = texture(color_grad, vec2(c.b, c.a)).b;
    return vec4(r, g, b, 1.0);
}
#else
// The gradient is the ramp i / (w - 1) at texel i in every channel: its
// linearly filtered, edge-clamped read at u is (u w - 0.5) / (w - 1),
// clamped to 0 .. 1 (GradientRamp = (w / (w - 1), 0.5 / (w - 1))).
uniform vec2 GradientRamp;
vec4 color_gradient(vec4 c)
{
    return vec4(clamp(c.rgb * GradientRamp.x - GradientRamp.y, 0.0, 1.0), 1.0);
}
#endif

#if MULTISAMPLE
)" TYX_GLSL_RESOLVED_TEXEL R"(
// The scene read straight from its multisample target: the mean of the
// texel's samples, at the texel a nearest read of "vg_color" takes, stored
// to 8 bits as the resolve into "vg_color" stores it.
vec4 scene_color(vec2 at)
{
    ivec2 size = textureSize(color_buffer);
    ivec2 texel = clamp(ivec2(floor(at * vec2(size))), ivec2(0), size - ivec2(1));
    return resolved_texel(color_buffer, texel, MULTISAMPLE);
}
#else
vec4 scene_color(vec2 at)
{
    return texture(color_buffer, at);
}
#endif

void main()
{
#if DISTORT
    vec2 uv2 = distort_uv(uv);
#else
    vec2 uv2 = uv;
#endif
#if SOURCE
    vec4 c0 = scene_color(uv2) * SourceAmount;
#else
    vec4 c0 = vec4(0.0);
#endif
#if EFFECT
    c0 += texture(fx_buffer, uv2) * FxAmount;
#endif
#if NOISE
    float n = (texture(noise_lut, gl_FragCoord.xy * NoiseTexelSize + NoiseOffset).x * 2.0 - 1.0) * NoiseAmount;
    c0 += vec4(n, n, n, 0.0);
#endif
    vec4 c = color_correction(c0);
    frag_color = color_gradient(c);
}
)";

std::string BlitEffect::variantSource(unsigned features, int samples) {
    std::string source = fragmentShader;
    // Example: features Noise | Source (4 | 64) give MULTISAMPLE 0, NOISE 1 and SOURCE 1, every
    // other part 0; the sample count is used only with the Multisample bit.
    std::string defines = "#define MULTISAMPLE " + std::to_string(features & Multisample ? samples : 0) + "\n";
    // Index i names bit i of the Feature enum: bit 0 is Distort (1), bit 6 is Source (64).
    const char* const names[] = {"DISTORT", "EFFECT", "NOISE", "FADE", "POWER", "GRADIENT", "SOURCE"};
    for (unsigned bit = 0; bit < 7; ++bit)
        defines += std::string("#define ") + names[bit] + ((features >> bit) & 1u ? " 1\n" : " 0\n");
    // After the version line, so that the defaults above stand aside.
    source.insert(source.find('\n') + 1, defines);
    return source;
}

unsigned BlitEffect::features() const {
    // Exposure has no bit: its multiply is in every variant. At the default parameters (gamma 1,
    // sourceAmount 1, the rest 0) only Source is set here.
    unsigned bits = 0;
    if (distortAmount != 0) bits |= Distort;
    if (fxAmount != 0) bits |= EffectImage;
    if (noiseAmount != 0) bits |= Noise;
    if (colorFade != 0) bits |= Fade;
    if (gamma != 1) bits |= Power;
    if (sourceAmount != 0) bits |= Source;
    // Returned before the gradient and multisample bits are looked at, so with variants off apply
    // always lands on the full program.
    if (!variants) return allFeatures;
    if (!rampGradient_) bits |= Gradient;
    // Set only while the scene is read at all and takeSceneSamples has left a target in
    // multisampleScene.
    if ((bits & Source) && multisampleScene) bits |= Multisample;
    return bits;
}

bool BlitEffect::prepareVariant(unsigned bits) {
    // A multisample variant is built for one sample count.
    const int samples = (bits & Multisample) && multisampleScene ? int(multisampleScene->samples()) : 0;
    Variant& v = variants_[bits];
    // A Multisample variant built for, say, 4 samples is dropped and rebuilt once the scene has 8;
    // any other tried variant, failed ones included, stays as it is until initiate or terminate
    // resets it.
    if ((bits & Multisample) && v.tried && v.samples != samples) v = Variant{};
    if (!v.tried) buildVariant(bits);
    return bool(v.program);
}

bool BlitEffect::takeSceneSamples(rend::Texture2DMultisample* scene) {
    // Cleared first, so every false return leaves apply reading "vg_color"; it is set before
    // features(), whose Multisample bit depends on it.
    multisampleScene = nullptr;
    if (!scene || !readsSceneSamples(int(scene->samples()))) return false;
    multisampleScene = scene;
    const unsigned bits = features();
    if ((bits & Multisample) && prepareVariant(bits)) return true;
    // The multisample variant failed to build: back to the resolved scene.
    multisampleScene = nullptr;
    return false;
}

bool BlitEffect::readsSceneSamples(int samples) const {
    if (!variants || sourceAmount == 0 || samples < 2) return false;
    // Slot 4 is "vg_color"; its filtering decides whether each read lands on a single texel.
    const auto* scene = dynamic_cast<const rend::Texture2D*>(textures[4].get());
    if (!scene) return false;
    // A nearest read takes one texel wherever it lands; a linear one does
    // too when every pixel of the frame sits on a texel's centre.
    if (scene->state().magFilter == rend::TextureFilter::Nearest &&
        scene->state().minFilter == rend::TextureFilter::Nearest)
        return true;
    // (The window's size is known only once drawing into it.)
    const rend::Framebuffer* out = target.get();
    // Drawing into the window (no target) is refused for a filtered scene.
    if (!out) return false;
    const int width = out->width(), height = out->height();
    const FrameRect rect = fitFrame(width, height, 16, 9, fit);
    // Example: a 1920 x 1080 scene drawn undistorted and edge to edge into a 1920 x 1080 target
    // qualifies; the same scene into a 1280 x 720 target does not.
    return distortAmount == 0 && rect.x == 0 && rect.y == 0 && rect.width == width && rect.height == height &&
           scene->width() == width && scene->height() == height;
}

bool BlitEffect::buildVariant(unsigned bits) {
    Variant& v = variants_[bits];
    v.tried = true;
    const int samples = multisampleScene ? int(multisampleScene->samples()) : 0;
    // Recorded for every variant, but prepareVariant compares it only for Multisample ones.
    v.samples = samples;
    // The full program compiles fragmentShader unchanged, so its own defaults turn every part on.
    v.program = bits == allFeatures ? buildProgram("blit", vertexShader, fragmentShader)
                                    : buildProgram("blit", vertexShader, variantSource(bits, samples));
    // On failure tried stays set and the program null, so apply falls back and the build is not
    // attempted again each frame.
    if (!v.program) return false;
    for (int i = 0; i < textureCount; ++i)
        v.units[size_t(i)] = samplerUnit(*v.program, samplerNames[i]);
    for (int i = 0; i < UniformCount; ++i)
        v.locations[size_t(i)] = uniformLocation(*v.program, uniformNames[i]);
    return true;
}

bool BlitEffect::initiate(rend::Device& device, rend::Framebuffer* sourceFramebuffer,
                          rend::Framebuffer* targetFramebuffer) {
    if (!Effect::initiate(device, sourceFramebuffer, targetFramebuffer)) return false;
    // Variants from an earlier initiate are dropped, so each one is rebuilt for this device.
    for (Variant& v : variants_)
        v = Variant{};
    if (!buildVariant(allFeatures)) return false;
    program = variants_[allFeatures].program;
    takeTextures();
    return true;
}

void BlitEffect::takeTextures() {
    rend::TextureManager* manager = rend::TextureManager::instance();
    for (int i = 0; i < textureCount; ++i)
        textures[size_t(i)] = manager ? manager->find(textureNames[i]) : nullptr;
    // Decided again on each call, so the Gradient bit follows a reloaded "color_grad".
    rampGradient_ = isRamp(dynamic_cast<const rend::Texture2D*>(textures[1].get()), gradientRamp_);
    const auto* noise = dynamic_cast<const rend::Texture2D*>(textures[2].get());
    noiseTexelWidth = reciprocal(noise ? double(noise->width()) : 0.0);
    noiseTexelHeight = reciprocal(noise ? double(noise->height()) : 0.0);
}

bool BlitEffect::isRamp(const rend::Texture2D* texture, std::array<float, 2>& ramp) {
    // Widths below 2 are refused since the ramp divides by w - 1; the 4096 caps bound the RGBA8
    // readback buffer to 64 MiB.
    if (!texture || texture->width() < 2 || texture->height() < 1 || texture->width() > 4096 ||
        texture->height() > 4096)
        return false;
    const int64_t w = texture->width(), h = texture->height();
    std::vector<uint8_t> pixels(size_t(w * h * 4));
    // Read back as 8-bit RGBA whatever the texture's format; alpha is not checked.
    glGetTextureImage(texture->glName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()), pixels.data());
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Example for w = 4: the texels must read 0, 85, 170 and 255 in red, green and blue.
            const auto want = uint8_t(std::lround(255.0 * double(x) / double(w - 1)));
            const uint8_t* p = &pixels[size_t((y * w + x) * 4)];
            if (p[0] != want || p[1] != want || p[2] != want) return false;
        }
    // For w = 4 this gives (4/3, 1/6): at texel 0's centre, u = 0.125, the shader computes 0.125 *
    // 4/3 - 1/6 = 0, matching the texel.
    ramp = {float(double(w) / double(w - 1)), float(0.5 / double(w - 1))};
    return true;
}

void BlitEffect::terminate() {
    program.reset();
    multisampleScene.reset();
    effectImage.reset();
    for (Variant& v : variants_)
        v = Variant{};
    for (auto& texture : textures)
        texture.reset();
    Effect::terminate();
}

void BlitEffect::placeFrame(rend::Device& device) {
    const int width = device.targetWidth(), height = device.targetHeight();
    const FrameRect rect = fitFrame(width, height, 16, 9, fit);
    // An output of the frame's own shape gets no clear and keeps its viewport.
    if (rect.x == 0 && rect.y == 0 && rect.width == width && rect.height == height) return;
    // The bars: everything black, then the frame over its own rectangle.
    device.clearColorBuffer(0, 0, 0, 1);
    device.setViewport(rect.x, rect.y, rect.width, rect.height);
}

void BlitEffect::apply(rend::Device& device) {
    if (!program) return;
    // The program without the parts that the parameters make no-ops of
    // (built on first need; the full program when it cannot be).
    const unsigned bits = features();
    // The multisample variant first; if it has no program, the same parts are tried reading
    // "vg_color" instead.
    const bool multisample = (bits & Multisample) && prepareVariant(bits);
    const unsigned chosen = multisample ? bits : bits & ~unsigned(Multisample);
    if (!multisample) prepareVariant(chosen);
    // Both without a program: the full one, which initiate built.
    const Variant& v = variants_[chosen].program ? variants_[chosen] : variants_[allFeatures];
    rend::Program* p = v.program.get();
    applyStates(device);
    if (target)
        device.setFramebuffer(target.get());
    else
        device.setBackbuffer();
    placeFrame(device);
    device.setProgram(p);
    for (int i = 0; i < textureCount; ++i) {
        // The multisample target replaces "vg_color" only when its variant is the one running; an
        // effect image replaces "fx_dest" in every variant.
        rend::Texture* texture = multisample && i == 4 ? multisampleScene.get() : textures[size_t(i)].get();
        if (i == 5 && effectImage) texture = effectImage.get();
        if (v.units[size_t(i)] >= 0) device.setSampler(v.units[size_t(i)], texture);
    }
    const float first = float(math::nextRandom(randomCounter));
    const float second = float(math::nextRandom(randomCounter));
    // The second draw goes to x and the first to y.
    p->setUniform2f(v.locations[NoiseOffset], second, first);
    // A noise texel covers one surface pixel of the frame: the scene's
    // target pixels per surface unit, 1 at 1280 x 720.
    const auto* scene = dynamic_cast<const rend::Texture2D*>(textures[4].get());
    // Example: a 2560 x 1440 scene gives scale 2, halving the noise step per fragment, so each
    // noise texel spans 2 x 2 fragments, one surface pixel.
    const float scaleX = scene ? float(scene->width()) / float(targets::width) : 1.0f;
    const float scaleY = scene ? float(scene->height()) / float(targets::height) : 1.0f;
    p->setUniform2f(v.locations[NoiseTexelSize], noiseTexelWidth / scaleX, noiseTexelHeight / scaleY);
    const float values[] = {exposure,   gamma,       noiseAmount, fxAmount,     sourceAmount,
                            colorFade,  distortFreq, distortTime, distortAmount};
    // Runs from Exposure (2) to DistortAmount (10); values[i - Exposure] lists the same parameters
    // in that enum order.
    for (int i = Exposure; i <= DistortAmount; ++i)
        p->setUniform1f(v.locations[size_t(i)], values[i - Exposure]);
    // Only variants with GRADIENT 0 declare GradientRamp, but it is set for every variant.
    p->setUniform2f(v.locations[GradientRamp], gradientRamp_[0], gradientRamp_[1]);
    drawQuad(device);
}

} // namespace tyx::demo
