#include "demo/BlurEffect.h"

#include <algorithm>
#include <cmath>

#include "demo/RenderTargets.h"
#include "rend/Device.h"

namespace tyx::demo {

const char* const BlurEffect::fragmentShader = R"(#version 460 core
uniform sampler2D tex;
uniform vec2 TexelSize;
uniform float Threshold;
uniform float Gain;
in vec2 uv;
layout (location = 0) out vec4 frag_color;
#define SIZE 15
#define OFFSET 7
#define CALC_UV(IDX) TexelSize*float((IDX) - OFFSET)
void main()
{
    vec4 sum = vec4(0.0);
    sum += texture(tex, uv + CALC_UV(0)) * 0.0159284;
    sum += texture(tex, uv + CALC_UV(1)) * 0.0270778;
    sum += texture(tex, uv + CALC_UV(2)) * 0.0424232;
    sum += texture(tex, uv + CALC_UV(3)) * 0.0612548;
    sum += texture(tex, uv + CALC_UV(4)) * 0.0815125;
    sum += texture(tex, uv + CALC_UV(5)) * 0.0999668;
    sum += texture(tex, uv + CALC_UV(6)) * 0.112989;
    sum += texture(tex, uv + CALC_UV(7)) * 0.117696;
    sum += texture(tex, uv + CALC_UV(8)) * 0.112989;
    sum += texture(tex, uv + CALC_UV(9)) * 0.0999668;
    sum += texture(tex, uv + CALC_UV(10)) * 0.0815125;
    sum += texture(tex, uv + CALC_UV(11)) * 0.0612548;
    sum += texture(tex, uv + CALC_UV(12)) * 0.0424232;
    sum += texture(tex, uv + CALC_UV(13)) * 0.0270778;
    sum += texture(tex, uv + CALC_UV(14)) * 0.0159284;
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
}

} // namespace tyx::demo
