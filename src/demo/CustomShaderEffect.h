#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/Object.h"
#include "math/Vec.h"

namespace tyx::demo {

// A post effect scripted by the demo file: GLSL sources, up to eight vec4
// parameters ("Param1".."Param8") and up to eight textures ("tex1".."tex8"),
// drawn from a source framebuffer into a target framebuffer.
//
// Stream: "CUSH" v1.1 (any version is read); name, vertex source, fragment
// source, parameter count (at most 8) and the parameters, target and source
// framebuffer names, eight texture names (empty = none), and two further
// lists of eight names that are kept and written back.
class CustomShaderEffect : public core::Object {
public:
    static constexpr size_t slotCount = 8;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

    std::string name;
    std::string vertexSource;
    std::string fragmentSource;
    std::vector<math::Vec4> parameters; // at most slotCount
    std::string targetName;
    std::string sourceName;
    std::array<std::string, slotCount> textureNames;
    std::array<std::string, slotCount> extraNamesA;
    std::array<std::string, slotCount> extraNamesB;
};

} // namespace tyx::demo
