#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ProbeTable.h"
#include "core/Ref.h"
#include "rend/Program.h"
#include "rend/Shader.h"

namespace tyx::vg {

// Variant bits: what a generated vector-graphics program draws.
namespace variant {
constexpr uint64_t Color = 0x1;
constexpr uint64_t LinearGradient = 0x2;
constexpr uint64_t RadialGradient = 0x4;
constexpr uint64_t ConicalGradient = 0x8;
constexpr uint64_t SphericalGradient = 0x10;
constexpr uint64_t Pattern = 0x20;
constexpr uint64_t ImageNormal = 0x100;
constexpr uint64_t ImageMultiply = 0x200;
constexpr uint64_t ImageStencil = 0x400;
constexpr uint64_t Tinted = 0x100000;
constexpr uint64_t ColorXform = 0x200000;
constexpr uint64_t Scissor = 0x400000;
constexpr uint64_t Masking = 0x800000;

constexpr uint64_t gradients = 0x1e;
constexpr uint64_t paints = 0x3f;
constexpr uint64_t images = 0x700;
} // namespace variant

// How an image is drawn: its texture as it is, multiplied by the paint, or
// as a stencil of the paint (colour channels only); None for paths.
enum class ImageMode : uint8_t { None = 0, Normal = 1, Multiply = 2, Stencil = 3 };

// Bits of a paint kind (Paint::variantBits), an image mode and the colour
// transform.
uint64_t variantBits(uint8_t paintType, ImageMode imageMode, bool colorTransform);
// "RadialGradientTintedColorXform" and the like.
std::string variantName(uint64_t bits);
// The generated GLSL of a variant.
std::string variantVertexSource(uint64_t bits);
std::string variantFragmentSource(uint64_t bits);

extern const char* const scissorVertexSource;
extern const char* const scissorFragmentSource;
extern const char* const maskingVertexSource;
extern const char* const maskingFragmentSource;

// The program of one variant and its uniform locations and sampler units
// (-1 when the program lacks the name), looked up once after linking.
struct VariantUniforms {
    enum Slot : int {
        Color,
        Start,
        Stop,
        Centre,
        Focus,
        Radius,
        Offset,
        ColorXformScale,
        ColorXformBias,
        ColorRampUnit,
        PatternUnit,
        ImageUnit,
        UserToSurface,
        SurfaceToPaint,
        SurfaceToPattern,
        slotCount
    };
    static const char* const names[slotCount];

    std::array<int32_t, slotCount> slots;
    core::Ref<rend::Program> program;
    uint8_t paintType = 0;
    ImageMode imageMode = ImageMode::None;

    VariantUniforms() { slots.fill(-1); }
    int32_t operator[](Slot s) const { return slots[size_t(s)]; }
    bool has(Slot s) const { return slots[size_t(s)] >= 0; }
};

// The programs of the vector renderer keyed by variant bits: 512 slots on
// the shared probe (core/ProbeTable.h; start slot key & 511 rounded down to
// a multiple of 8, at most 16 probes), keyed by bits x 0x9E3779B97F4A7C15,
// filled with the 58 common programs at initiate and on demand afterwards.
// Nothing is ever evicted.
class ShaderCache {
public:
    static constexpr size_t tableCapacity = 512;
    static constexpr uint64_t indexMask = tableCapacity - 1;
    static constexpr uint64_t startMask = 0xFFFFFFFFFFFFFFF8ull;
    static constexpr int probeLimit = 16;
    static constexpr uint64_t emptyKey = ~uint64_t(0);
    static constexpr uint64_t keyMultiplier = 0x9E3779B97F4A7C15ull;

    // `versionIndex`: the loader's "#version" line (ShaderLoader::versionLine).
    bool initiate(int versionIndex = 7);
    void terminate();

    // The program of a paint kind, image mode and colour transform, compiled
    // and stored on a miss; an empty record (no program) when compiling or
    // storing fails.
    const VariantUniforms& getVariant(uint8_t paintType, ImageMode imageMode, bool colorTransform);
    // A cached variant or null, without compiling.
    const VariantUniforms* findVariant(uint64_t bits) const;
    rend::Program* getScissorProgram();
    rend::Program* getMaskingProgram();

    uint32_t usedSlots() const { return uint32_t(slots_.size()); }

private:
    using Table = core::ProbeTable<VariantUniforms, probeLimit>;
    static_assert(Table::emptyHash == emptyKey);

    core::Ref<rend::Program> compile(const std::string& name, const std::string& vertex,
                                     const std::string& fragment) const;
    const VariantUniforms* store(uint64_t key, VariantUniforms&& uniforms);
    rend::Program* special(uint64_t bits, const char* vertex, const char* fragment);

    Table slots_;
    rend::ShaderLoader loader_;
    VariantUniforms empty_;
};

} // namespace tyx::vg
