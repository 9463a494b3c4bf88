/*
 * Serializes a custom post effect's settings through one field template that serves both reading
 * and writing, then turns the names read into GPU objects. setUp resolves framebuffers and
 * textures by name and calls buildProgram, which looks up sampler units and uniform locations once
 * and sizes the target. apply binds them on each frame and does nothing without a program.
 * terminate drops the program and textures before the base effect's part.
 */
#include "demo/CustomShaderEffect.h"

#include <istream>
#include <ostream>

#include "demo/RenderTargets.h"
#include "io/Archive.h"
#include "rend/Device.h"
#include "svg/System.h"
#include "vg/Image.h"

namespace tyx::demo {

namespace {

constexpr io::ChunkHeader effectHeader("CUSH", 1, 1);

template <class Self, class Ar> bool effectFields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    if (!ar.code(effectHeader, found) || !ar(self.name, self.vertexSource, self.fragmentSource)) return false;
    // Writing sends the current size. Reading overwrites it with the stored count, which is
    // checked against slotCount before any resize, so a count of 9 or more fails without
    // allocating.
    uint64_t count = self.parameters.size();
    if (!ar(count) || count > CustomShaderEffect::slotCount) return false;
    if constexpr (Ar::reading) self.parameters.resize(count);
    for (auto& parameter : self.parameters)
        if (!ar(parameter)) return false;
    return ar(self.targetName, self.sourceName, self.textureNames, self.extraNamesA, self.extraNamesB);
}

} // namespace

bool CustomShaderEffect::readFromStream(std::istream& in) {
    io::Reader ar(in);
    return effectFields(*this, ar);
}

bool CustomShaderEffect::writeToStream(std::ostream& out) const {
    io::Writer ar(out);
    return effectFields(*this, ar);
}

bool CustomShaderEffect::setUp(rend::Device& device, const svg::System* system) {
    rend::FramebufferManager* framebuffers = rend::FramebufferManager::instance();
    // A missing manager or an unknown name leaves a null framebuffer for initiate to take.
    rend::Framebuffer* sourceFramebuffer = framebuffers ? framebuffers->find(sourceName) : nullptr;
    rend::Framebuffer* targetFramebuffer = framebuffers ? framebuffers->find(targetName) : nullptr;
    if (!initiate(device, sourceFramebuffer, targetFramebuffer)) return false;
    rend::TextureManager* manager = rend::TextureManager::instance();
    for (size_t i = 0; i < slotCount; ++i) {
        const std::string& textureName = textureNames[i];
        // An empty name keeps what the slot already has, so slot 0 stays "vg_color" from initiate.
        // A name that finds nothing sets the slot to null.
        if (textureName.empty()) continue;
        rend::Texture* texture = manager ? manager->find(textureName) : nullptr;
        if (!texture && system)
            if (const vg::Image* image = system->findImage(textureName))
                texture = dynamic_cast<rend::Texture*>(image->texture());
        textures[i] = texture;
    }
    return buildProgram();
}

bool CustomShaderEffect::initiate(rend::Device& device, rend::Framebuffer* sourceFramebuffer,
                                  rend::Framebuffer* targetFramebuffer) {
    if (!Effect::initiate(device, sourceFramebuffer, targetFramebuffer)) return false;
    rend::TextureManager* manager = rend::TextureManager::instance();
    textures[0] = manager ? manager->find("vg_color") : nullptr;
    return true;
}

void CustomShaderEffect::terminate() {
    program.reset();
    for (auto& texture : textures)
        texture.reset();
    Effect::terminate();
}

bool CustomShaderEffect::buildProgram() {
    program = Effect::buildProgram(name, vertexSource, fragmentSource);
    if (!program) return false;
    for (size_t i = 0; i < slotCount; ++i) {
        // Shader names are 1-based: slot 0 binds "tex1" and "Param1". apply skips any slot whose
        // unit or location is negative.
        units_[i] = samplerUnit(*program, "tex" + std::to_string(i + 1));
        paramLocations_[i] = uniformLocation(*program, "Param" + std::to_string(i + 1));
    }
    textureSizeLocation_ = uniformLocation(*program, "TextureSize");
    texelSizeLocation_ = uniformLocation(*program, "TexelSize");
    fitTarget();
    return true;
}

void CustomShaderEffect::fitTarget() {
    // In surface pixels: a target of the frame's size counts 1280 x 720
    // whatever its own pixel count.
    const math::Vec2 scale = targets::frameScale();
    // With a frame scale of 1.5, a 1920 x 1080 target gives 1280 x 720 and a texel size of 1/1280
    // x 1/720.
    const float width = target ? float(target->width()) / scale.x : 0.0f;
    const float height = target ? float(target->height()) / scale.y : 0.0f;
    textureSize = {width, height};
    texelSize = {reciprocal(width), reciprocal(height)};
}

void CustomShaderEffect::apply(rend::Device& device) {
    if (!program) return;
    applyStates(device);
    device.setFramebuffer(target.get());
    device.setProgram(program.get());
    for (size_t i = 0; i < slotCount; ++i)
        if (units_[i] >= 0) device.setSampler(units_[i], textures[i].get());
    // Slots past the stored parameters get no uniform here. Each Vec4 is passed as four floats
    // starting at its x.
    for (size_t i = 0; i < slotCount && i < parameters.size(); ++i)
        if (paramLocations_[i] >= 0) program->setUniform4fv(paramLocations_[i], 1, &parameters[i].x);
    if (textureSizeLocation_ >= 0) program->setUniform2fv(textureSizeLocation_, 1, &textureSize.x);
    if (texelSizeLocation_ >= 0) program->setUniform2fv(texelSizeLocation_, 1, &texelSize.x);
    drawQuad(device);
}

} // namespace tyx::demo
