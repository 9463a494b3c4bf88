/*
 * Gives every full-screen effect its common machinery: one process-wide unit-square vertex buffer,
 * fixed render states, pass-count clamping, and helpers for building programs and finding samplers
 * and uniforms. initiate records the two framebuffers, turns blending, depth and culling off,
 * builds the shared quad if no effect holds it, and counts this effect as a user once. terminate
 * drops the references and, for the last user, the shared quad. applyStates and drawQuad are the
 * protected steps a derived apply can use to set those states and draw the quad as a four-vertex
 * triangle strip.
 */
#include "demo/Effect.h"

#include <cmath>

#include "core/Log.h"
#include "rend/Device.h"
#include "rend/Shader.h"

namespace tyx::demo {

namespace {

// The quad every effect draws, made by the first initiate and released when
// its last user terminates.
struct SharedQuad {
    core::Ref<rend::VertexBuffer> buffer;
    int users = 0;
};

// A function-local static, so the quad state is created on first use and is the same object for
// every effect.
SharedQuad& sharedQuadState() {
    static SharedQuad quad;
    return quad;
}

} // namespace

// Maps the unit square onto clip space as POSITION*2-1: corner (0, 0) lands at (-1, -1) and (1, 1)
// at (1, 1), while uv keeps the [0, 1] value.
const char* const Effect::vertexShader = "#version 460 core\n"
                                         "layout (location = 0) in vec2 POSITION;\n"
                                         "out vec2 uv;\n"
                                         "void main()\n"
                                         "{\n"
                                         "    uv = POSITION;\n"
                                         "    gl_Position = vec4(POSITION*2.0 - vec2(1.0), 0.0, 1.0);\n"
                                         "}\n";

// holdsQuad_ is cleared by the first terminate, so running it again here leaves the user count
// alone.
Effect::~Effect() { terminate(); }

rend::VertexBuffer* Effect::sharedQuad() { return sharedQuadState().buffer.get(); }

bool Effect::initiate(rend::Device&, rend::Framebuffer* sourceFramebuffer, rend::Framebuffer* targetFramebuffer) {
    source = sourceFramebuffer;
    target = targetFramebuffer;
    blendState.enabled = false;
    depthStencilState.depthTest = false;
    depthStencilState.depthWrite = false;
    rasterizerState.cullEnabled = false;

    SharedQuad& shared = sharedQuadState();
    // If the buffer fails to initiate, the return comes before holdsQuad_ is set, so the user
    // count is not raised for an effect that got no quad.
    if (!shared.buffer) {
        // Corners in strip order: (1, 1), (0, 1), (1, 0), (0, 0).
        static const float corners[8] = {1, 1, 0, 1, 1, 0, 0, 0};
        core::Ref<rend::VertexBuffer> buffer(new rend::VertexBuffer);
        buffer->addAttribute(rend::VertexSemantic::Position, 0, 2, 8);
        // Two floats make 8 bytes a vertex, so the 32-byte corner table gives the four vertices
        // drawQuad draws.
        buffer->setStride(8);
        if (!buffer->initiate()) return false;
        buffer->refill(sizeof(corners), corners, rend::BufferUsage::StaticDraw);
        shared.buffer = buffer;
    }
    // A second initiate on the same effect reuses its hold instead of counting it twice.
    if (!holdsQuad_) {
        holdsQuad_ = true;
        ++shared.users;
    }
    quad = shared.buffer;
    return true;
}

void Effect::terminate() {
    source.reset();
    target.reset();
    quad.reset();
    if (!holdsQuad_) return;
    holdsQuad_ = false;
    SharedQuad& shared = sharedQuadState();
    // With no user left the shared reference is dropped, and the next initiate builds a new
    // buffer.
    if (--shared.users == 0) shared.buffer.reset();
}

void Effect::setPasses(int32_t count) {
    // Example: with minPasses 1 and maxPasses 4, a count of 9 gives 4 and a count of 0 gives 1.
    passes = count < minPasses ? minPasses : count > maxPasses ? maxPasses : count;
}

void Effect::setPasses(double value) {
    const double floored = std::floor(value);
    // The negated test is also true for NaN. Comparing in double before the cast keeps huge values
    // from an out-of-range conversion: 2.7 floors to 2, while 1e300 gives maxPasses.
    if (!(floored >= double(minPasses)))
        passes = minPasses;
    else if (floored >= double(maxPasses))
        passes = maxPasses;
    else
        passes = int32_t(floored);
}

void Effect::applyStates(rend::Device& device) {
    device.setBlendState(blendState);
    device.setDepthStencilState(depthStencilState);
    device.setRasterizerState(rasterizerState);
}

void Effect::drawQuad(rend::Device& device) {
    device.setVertexBuffer(quad.get());
    device.drawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

core::Ref<rend::Program> Effect::buildProgram(const std::string& name, const std::string& vertexSource,
                                              const std::string& fragmentSource) {
    rend::ShaderLoader loader;
    loader.versionIndex = 7;
    core::Ref<rend::Program> program(new rend::Program(name));
    rend::Shader* vs = loader.loadFromString(vertexSource, rend::ShaderStage::Vertex, "");
    rend::Shader* fs = loader.loadFromString(fragmentSource, rend::ShaderStage::Fragment, "");
    // Both stages are handed over (and owned) even when one of them is null.
    const bool haveStages = program->setShader(vs) & program->setShader(fs);
    if (haveStages && program->compile()) return program;
    core::Log::instance().print("DEMO: effect program \"%s\" failed", name.c_str());
    return nullptr;
}

int32_t Effect::samplerUnit(const rend::Program& program, const std::string& name) {
    const rend::Program::SamplerInfo* info = program.findSampler(name);
    return info ? info->unit : -1;
}

int32_t Effect::uniformLocation(const rend::Program& program, const std::string& name) {
    const rend::Program::UniformInfo* info = program.findUniform(name);
    // A uniform that lives in a block (blockIndex 0 or more) has no default-block location, so it
    // reports -1 like a missing one.
    return info && info->blockIndex < 0 ? info->location : -1;
}

// Example: a size of 512 gives 0.001953125; a size of 0 or -1e-30 gives 1 instead of dividing by
// (nearly) zero.
float Effect::reciprocal(double size) { return std::fabs(size) < 1e-20 ? 1.0f : float(1.0 / size); }

} // namespace tyx::demo
