#include "demo/BlurEffect.h"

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
    texUnit_ = samplerUnit(*program, "tex");
    texelSizeLocation_ = uniformLocation(*program, "TexelSize");
    thresholdLocation_ = uniformLocation(*program, "Threshold");
    gainLocation_ = uniformLocation(*program, "Gain");
    if (rend::TextureManager* textures = rend::TextureManager::instance()) {
        sceneTexture = textures->find("vg_color");
        tempTexture = textures->find("fx_temp");
        destTexture = textures->find("fx_dest");
    }
    texelWidth = reciprocal(target ? target->width() : 0);
    texelHeight = reciprocal(target ? target->height() : 0);
    return true;
}

void BlurEffect::terminate() {
    program.reset();
    sceneTexture.reset();
    tempTexture.reset();
    destTexture.reset();
    Effect::terminate();
}

void BlurEffect::apply(rend::Device& device) {
    if (!program) return;
    applyStates(device);
    for (int32_t pass = 0; pass < passes; ++pass) {
        const bool first = pass == 0;
        // Horizontal: the scene (first pass) or the previous result into fx_temp.
        device.setFramebuffer(source.get());
        device.setProgram(program.get());
        if (texUnit_ >= 0) device.setSampler(texUnit_, first ? sceneTexture.get() : destTexture.get());
        program->setUniform2f(texelSizeLocation_, texelWidth, 0);
        program->setUniform1f(thresholdLocation_, first ? threshold : 0.0f);
        program->setUniform1f(gainLocation_, first ? gain : 1.0f);
        drawQuad(device);
        // Vertical: fx_temp into fx_dest.
        device.setFramebuffer(target.get());
        if (texUnit_ >= 0) device.setSampler(texUnit_, tempTexture.get());
        program->setUniform2f(texelSizeLocation_, 0, texelHeight);
        program->setUniform1f(thresholdLocation_, 0.0f);
        program->setUniform1f(gainLocation_, 1.0f);
        drawQuad(device);
    }
}

} // namespace tyx::demo
