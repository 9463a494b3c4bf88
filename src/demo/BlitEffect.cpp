#include "demo/BlitEffect.h"

#include "demo/RenderTargets.h"
#include "math/Random.h"
#include "rend/Device.h"
#include "rend/Texture2D.h"

namespace tyx::demo {

namespace {

const char* const uniformNames[] = {"NoiseOffset", "NoiseTexelSize", "Exposure",     "Gamma",
                                    "NoiseAmount", "FxAmount",       "SourceAmount", "ColorFade",
                                    "DistortFreq", "DistortTime",    "DistortAmount"};

} // namespace

const char* const BlitEffect::textureNames[textureCount] = {"color_lut", "color_grad", "bluenoise",
                                                            "noise",     "vg_color",   "fx_dest"};
const char* const BlitEffect::samplerNames[textureCount] = {"color_lut",   "color_grad",   "noise_lut",
                                                            "distort_lut", "color_buffer", "fx_buffer"};

const char* const BlitEffect::fragmentShader = R"(#version 460 core
uniform sampler2D color_lut;
uniform sampler2D color_grad;
uniform sampler2D noise_lut;
uniform sampler2D distort_lut;
uniform sampler2D fx_buffer;
uniform sampler2D color_buffer;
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
    float lum = dot(color.rgb, vec3(0.299, 0.587, 0.114));
    vec4 cl = texture(color_lut, vec2(lum, 1.0));
    vec4 c = mix(color, cl, ColorFade);
    return vec4(pow(max(c.rgb * Exposure, vec3(0.0)), vec3(Gamma)), 1.0);
}

vec4 color_gradient(vec4 c)
{
    float r = texture(color_grad, vec2(c.r, c.a)).r;
    float g = texture(color_grad, vec2(c.g, c.a)).g;
    float b = texture(color_grad, vec2(c.b, c.a)).b;
    return vec4(r, g, b, 1.0);
}

void main()
{
    vec2 uv2 = distort_uv(uv);
    float n = (texture(noise_lut, gl_FragCoord.xy * NoiseTexelSize + NoiseOffset).x * 2.0 - 1.0) * NoiseAmount;
    vec4 c0 = texture(color_buffer, uv2) * SourceAmount + texture(fx_buffer, uv2) * FxAmount + vec4(n, n, n, 0.0);
    vec4 c = color_correction(c0);
    frag_color = color_gradient(c);
}
)";

bool BlitEffect::initiate(rend::Device& device, rend::Framebuffer* sourceFramebuffer,
                          rend::Framebuffer* targetFramebuffer) {
    if (!Effect::initiate(device, sourceFramebuffer, targetFramebuffer)) return false;
    program = buildProgram("blit", vertexShader, fragmentShader);
    if (!program) return false;
    rend::TextureManager* manager = rend::TextureManager::instance();
    for (int i = 0; i < textureCount; ++i) {
        textures[size_t(i)] = manager ? manager->find(textureNames[i]) : nullptr;
        units_[size_t(i)] = samplerUnit(*program, samplerNames[i]);
    }
    for (int i = 0; i < UniformCount; ++i)
        locations_[size_t(i)] = uniformLocation(*program, uniformNames[i]);
    const auto* noise = dynamic_cast<const rend::Texture2D*>(textures[2].get());
    noiseTexelWidth = reciprocal(noise ? double(noise->width()) : 0.0);
    noiseTexelHeight = reciprocal(noise ? double(noise->height()) : 0.0);
    return true;
}

void BlitEffect::terminate() {
    program.reset();
    for (auto& texture : textures)
        texture.reset();
    Effect::terminate();
}

void BlitEffect::placeFrame(rend::Device& device) {
    const int width = device.targetWidth(), height = device.targetHeight();
    const FrameRect rect = fitFrame(width, height, 16, 9, fit);
    if (rect.x == 0 && rect.y == 0 && rect.width == width && rect.height == height) return;
    // The bars: everything black, then the frame over its own rectangle.
    device.clearColorBuffer(0, 0, 0, 1);
    device.setViewport(rect.x, rect.y, rect.width, rect.height);
}

void BlitEffect::apply(rend::Device& device) {
    if (!program) return;
    applyStates(device);
    if (target)
        device.setFramebuffer(target.get());
    else
        device.setBackbuffer();
    placeFrame(device);
    device.setProgram(program.get());
    for (int i = 0; i < textureCount; ++i)
        if (units_[size_t(i)] >= 0) device.setSampler(units_[size_t(i)], textures[size_t(i)].get());
    const float first = float(math::nextRandom(randomCounter));
    const float second = float(math::nextRandom(randomCounter));
    program->setUniform2f(locations_[NoiseOffset], second, first);
    // A noise texel covers one surface pixel of the frame: the scene's
    // target pixels per surface unit, 1 at 1280 x 720.
    const auto* scene = dynamic_cast<const rend::Texture2D*>(textures[4].get());
    const float scaleX = scene ? float(scene->width()) / float(targets::width) : 1.0f;
    const float scaleY = scene ? float(scene->height()) / float(targets::height) : 1.0f;
    program->setUniform2f(locations_[NoiseTexelSize], noiseTexelWidth / scaleX, noiseTexelHeight / scaleY);
    program->setUniform1f(locations_[Exposure], exposure);
    program->setUniform1f(locations_[Gamma], gamma);
    program->setUniform1f(locations_[NoiseAmount], noiseAmount);
    program->setUniform1f(locations_[FxAmount], fxAmount);
    program->setUniform1f(locations_[SourceAmount], sourceAmount);
    program->setUniform1f(locations_[ColorFade], colorFade);
    program->setUniform1f(locations_[DistortFreq], distortFreq);
    program->setUniform1f(locations_[DistortTime], distortTime);
    program->setUniform1f(locations_[DistortAmount], distortAmount);
    drawQuad(device);
}

} // namespace tyx::demo
