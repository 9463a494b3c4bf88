#include "demo/BlurEffect.h"

#include <algorithm>
#include <cmath>

#include "demo/RenderTargets.h"
#include "rend/Device.h"
#include "rend/Sampler.h"

namespace tyx::demo {

// Pairs of neighbouring taps, each read with one linear fetch placed
// between the two texels in the ratio of their weights: the fetch returns
// (w_a * T_a + w_b * T_b) / (w_a + w_b), which the pair's summed weight
// scales back. Taps -7 .. 6 make seven pairs, tap 7 is read alone: eight
// fetches for the fifteen weights. Needs linear filtering (the blur binds
// its own sampler for it); the other axis stays on texel centres.
const char* const BlurEffect::fragmentShader = R"(#version 460 core
uniform sampler2D tex;
uniform vec2 TexelSize;
uniform float Threshold;
uniform float Gain;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
const float offsets[8] = float[](-6.370375, -4.409182, -2.449156, -0.4897978, 1.469425, 3.429053, 5.389603, 7.0);
const float weights[8] = float[](0.0430062, 0.103678, 0.1814793, 0.230685, 0.2129558, 0.1427673, 0.069501,
                                 0.0159284);
void main()
{
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
        sum += texture(tex, uv + TexelSize * offsets[i]) * weights[i];
    frag_color = vec4(max(sum.rgb - vec3(Threshold), vec3(0.0)) * Gain, 1.0);
}
)";

const char* const BlurEffect::nativeFragmentShader = R"(#version 460 core
uniform sampler2D tex;
uniform vec2 TexelSize;
uniform vec2 StepSize;
uniform float Spread;
uniform float Threshold;
uniform float Gain;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
const float weights[15] = float[](0.0159284, 0.0270778, 0.0424232, 0.0612548, 0.0815125, 0.0999668, 0.112989,
                                  0.117696, 0.112989, 0.0999668, 0.0815125, 0.0612548, 0.0424232, 0.0270778,
                                  0.0159284);
void main()
{
    int n = max(int(Spread + 0.5), 1);
    vec2 first = -0.5 * StepSize * float(n - 1);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 15; ++i) {
        vec2 at = uv + TexelSize * float(i - 7) + first;
        vec4 tap = vec4(0.0);
        for (int j = 0; j < n; ++j)
            tap += texture(tex, at + StepSize * float(j));
        sum += tap * (weights[i] / float(n));
    }
    frag_color = vec4(max(sum.rgb - vec3(Threshold), vec3(0.0)) * Gain, 1.0);
}
)";

BlurEffect::BlurEffect() {
    minPasses = 1;
    maxPasses = 16;
    passes = 1;
}

bool BlurEffect::initiate(rend::Device& device, rend::Framebuffer* sourceFramebuffer,
                          rend::Framebuffer* targetFramebuffer) {
    if (!Effect::initiate(device, sourceFramebuffer, targetFramebuffer)) return false;
    program = buildProgram("blur", vertexShader, fragmentShader);
    if (!program) return false;
    locations_ = locate(*program);
    if (!pairSampler) {
        rend::SamplerState state;
        state.wrapS = state.wrapT = state.wrapR = rend::TextureWrap::ClampToEdge;
        pairSampler = new rend::Sampler;
        if (!pairSampler->initiate()) return false;
        pairSampler->setSamplerState(state);
    }
    if (rend::TextureManager* textures = rend::TextureManager::instance()) {
        sceneTexture = textures->find("vg_color");
        tempTexture = textures->find("fx_temp");
        destTexture = textures->find("fx_dest");
    }
    return fitTarget();
}

BlurEffect::Locations BlurEffect::locate(const rend::Program& p) {
    Locations at;
    at.tex = samplerUnit(p, "tex");
    at.texelSize = uniformLocation(p, "TexelSize");
    at.threshold = uniformLocation(p, "Threshold");
    at.gain = uniformLocation(p, "Gain");
    at.stepSize = uniformLocation(p, "StepSize");
    at.spread = uniformLocation(p, "Spread");
    return at;
}

bool BlurEffect::fitTarget() {
    const int w = target ? target->width() : 0;
    const int h = target ? target->height() : 0;
    native = target && (w != targets::width || h != targets::height);
    if (!native) {
        texelWidth = reciprocal(w);
        texelHeight = reciprocal(h);
        return true;
    }
    // One surface pixel spans w / 1280 texels across: that many samples
    // (at least one) cover it, spread evenly.
    texelWidth = 1.0f / float(targets::width);
    texelHeight = 1.0f / float(targets::height);
    spreadX = std::max(1, int(std::ceil(double(w) / targets::width - 1e-3)));
    spreadY = std::max(1, int(std::ceil(double(h) / targets::height - 1e-3)));
    stepWidth = texelWidth / float(spreadX);
    stepHeight = texelHeight / float(spreadY);
    if (!nativeProgram) {
        nativeProgram = buildProgram("blur_native", vertexShader, nativeFragmentShader);
        if (!nativeProgram) return false;
        nativeLocations_ = locate(*nativeProgram);
    }
    return true;
}

void BlurEffect::terminate() {
    program.reset();
    pairSampler.reset();
    nativeProgram.reset();
    sceneTexture.reset();
    tempTexture.reset();
    destTexture.reset();
    Effect::terminate();
}

void BlurEffect::setPassUniforms(rend::Program& p, const Locations& at, bool horizontal, bool first) {
    p.setUniform2f(at.texelSize, horizontal ? texelWidth : 0, horizontal ? 0 : texelHeight);
    p.setUniform1f(at.threshold, first ? threshold : 0.0f);
    p.setUniform1f(at.gain, first ? gain : 1.0f);
    if (at.stepSize >= 0) p.setUniform2f(at.stepSize, horizontal ? stepWidth : 0, horizontal ? 0 : stepHeight);
    if (at.spread >= 0) p.setUniform1f(at.spread, float(horizontal ? spreadX : spreadY));
}

void BlurEffect::apply(rend::Device& device) {
    rend::Program* p = native ? nativeProgram.get() : program.get();
    if (!p) return;
    const Locations& at = native ? nativeLocations_ : locations_;
    applyStates(device);
    // The pairs need linear filtering of textures that filter nearest.
    rend::Sampler* sampler = native ? nullptr : pairSampler.get();
    if (sampler && at.tex >= 0) device.setSamplerObject(at.tex, sampler);
    for (int32_t pass = 0; pass < passes; ++pass) {
        const bool first = pass == 0;
        // Horizontal: the scene (first pass) or the previous result into fx_temp.
        device.setFramebuffer(source.get());
        device.setProgram(p);
        if (at.tex >= 0) device.setSampler(at.tex, first ? sceneTexture.get() : destTexture.get());
        setPassUniforms(*p, at, true, first);
        drawQuad(device);
        // Vertical: fx_temp into fx_dest.
        device.setFramebuffer(target.get());
        if (at.tex >= 0) device.setSampler(at.tex, tempTexture.get());
        setPassUniforms(*p, at, false, false);
        drawQuad(device);
    }
    if (sampler && at.tex >= 0) device.setSamplerObject(at.tex, nullptr);
}

} // namespace tyx::demo
