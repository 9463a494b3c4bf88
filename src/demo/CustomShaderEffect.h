#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "demo/Effect.h"
#include "math/Vec.h"
#include "rend/Texture.h"

namespace tyx::svg {
class System;
}

namespace tyx::demo {

// A post effect scripted by the demo file: GLSL sources, up to eight vec4
// parameters ("Param1".."Param8") and up to eight textures ("tex1".."tex8"),
// drawn from a source framebuffer into a target framebuffer; the program also
// gets "TextureSize" (the target's size in surface pixels: 1280 x 720 for the
// player's targets at any resolution, so that steps of TexelSize keep their
// size on the picture) and "TexelSize" (its reciprocal). gl_FragCoord counts
// the target's own pixels.
//
// Stream: "CUSH" v1.1 (any version is read); name, vertex source, fragment
// source, parameter count (at most 8) and the parameters, target and source
// framebuffer names, eight texture names (empty = none), and two further
// lists of eight names that are kept and written back. Reading is data only;
// setUp() makes the GPU side once a device exists.
class CustomShaderEffect : public Effect {
public:
    static constexpr size_t slotCount = 8;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

    // The GPU side from the names read: framebuffers from the framebuffer
    // manager, initiate, texture slot 0 = "vg_color" unless named otherwise,
    // named textures from the texture manager or else from `system`'s image
    // table, then the program. False when the program cannot be built.
    bool setUp(rend::Device& device, const svg::System* system);
    // Effect part, and texture slot 0 = "vg_color". Builds no program.
    bool initiate(rend::Device& device, rend::Framebuffer* source, rend::Framebuffer* target) override;
    void terminate() override;
    // Program from the sources; sampler units and uniform locations; texture
    // and texel sizes from the target (1 x 1 without one).
    bool buildProgram();
    // Texture and texel sizes from the target's size over the frame scale
    // (targets::frameScale); the player calls it when its targets change size.
    void fitTarget();
    // Nothing without a program (an effect that failed to build or was never
    // set up).
    void apply(rend::Device& device) override;

    std::string name;
    std::string vertexSource;
    std::string fragmentSource;
    std::vector<math::Vec4> parameters; // at most slotCount
    std::string targetName;
    std::string sourceName;
    std::array<std::string, slotCount> textureNames;
    std::array<std::string, slotCount> extraNamesA;
    std::array<std::string, slotCount> extraNamesB;

    core::Ref<rend::Program> program;
    std::array<core::Ref<rend::Texture>, slotCount> textures{};
    math::Vec2 textureSize{1, 1};
    math::Vec2 texelSize{1, 1};

private:
    std::array<int32_t, slotCount> units_{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int32_t, slotCount> paramLocations_{-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t textureSizeLocation_ = -1;
    int32_t texelSizeLocation_ = -1;
};

} // namespace tyx::demo
