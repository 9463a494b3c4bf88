#pragma once

#include <cstdint>
#include <string>

#include "core/Object.h"
#include "core/Ref.h"
#include "rend/BufferObject.h"
#include "rend/Framebuffer.h"
#include "rend/Program.h"
#include "rend/RenderState.h"

namespace tyx::rend {
class Device;
}

namespace tyx::demo {

// A full-screen pass: a program drawn over the unit quad from a source
// framebuffer into a target framebuffer (null target: the window, for the
// effects that allow it). Every effect draws with blending, depth testing,
// depth writes and culling off.
//
// GPU objects: initiate needs a current GL context and an initiated device;
// terminate (also run by the destructor) releases the program, textures and
// this effect's hold on the shared quad.
class Effect : public core::Object {
public:
    // The vertex stage of every effect: uv = POSITION in [0, 1]^2.
    static const char* const vertexShader;

    ~Effect() override;

    virtual bool initiate(rend::Device& device, rend::Framebuffer* source, rend::Framebuffer* target);
    virtual void terminate();
    virtual void apply(rend::Device& device) = 0;

    // Pass count, kept within [minPasses, maxPasses] by setPasses.
    void setPasses(int32_t count);
    // The same from a channel's value, floored; out-of-range values (1e300,
    // infinities) are clamped before any conversion, NaN gives minPasses.
    void setPasses(double value);

    core::Ref<rend::Framebuffer> source;
    core::Ref<rend::Framebuffer> target;
    core::Ref<rend::VertexBuffer> quad;
    rend::BlendState blendState;
    rend::DepthStencilState depthStencilState;
    rend::RasterizerState rasterizerState;
    int32_t passes = 1;
    int32_t minPasses = 1;
    int32_t maxPasses = 1;

    // The process-wide quad while any effect holds it, else null (for tests).
    static rend::VertexBuffer* sharedQuad();

protected:
    void applyStates(rend::Device& device);
    void drawQuad(rend::Device& device);
    // Compiles and links a program from the two sources (shader version 4.60,
    // no preamble); null with the log lines of the loader on failure.
    static core::Ref<rend::Program> buildProgram(const std::string& name, const std::string& vertexSource,
                                                 const std::string& fragmentSource);
    // A sampler's unit, or -1 when the program has no such sampler.
    static int32_t samplerUnit(const rend::Program& program, const std::string& name);
    // A default-block uniform's location, or -1.
    static int32_t uniformLocation(const rend::Program& program, const std::string& name);
    // 1 / size, or 1 when the size is (nearly) zero.
    static float reciprocal(double size);

private:
    bool holdsQuad_ = false;
};

} // namespace tyx::demo
