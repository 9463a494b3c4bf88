#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tyx::rend {

// Fixed-function state records shared by the device, the drawing context and
// the post effects. Enumerations are indices into the GL tables below; the
// records compare field by field.

enum class CompareFunc : uint8_t { Always, Less, LessEqual, Equal, NotEqual, GreaterEqual, Greater, Never };
enum class BlendFactor : uint8_t {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    DstColor,
    OneMinusDstColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstAlpha,
    OneMinusDstAlpha,
    ConstantColor,
    OneMinusConstantColor,
    ConstantAlpha,
    OneMinusConstantAlpha,
    SrcAlphaSaturate
};
enum class BlendOp : uint8_t { Add, Min, Max, Subtract, ReverseSubtract };
enum class StencilOp : uint8_t { Zero, Keep, Replace, Incr, Decr, Invert, IncrWrap, DecrWrap };
enum class FrontFace : uint8_t { Clockwise, CounterClockwise };
enum class CullMode : uint8_t { Front, Back, FrontAndBack };
enum class PolygonOffsetMode : uint8_t { Fill, Line, Point };

GLenum toGL(CompareFunc v);
GLenum toGL(BlendFactor v);
GLenum toGL(BlendOp v);
GLenum toGL(StencilOp v);
GLenum toGL(FrontFace v);
GLenum toGL(CullMode v);
// The enable capability of the offset mode (GL_POLYGON_OFFSET_FILL, ...).
GLenum toGL(PolygonOffsetMode v);

// Both alpha factors Zero means "alpha blends with the colour factors": the
// device then issues glBlendFunc instead of glBlendFuncSeparate.
struct BlendState {
    bool enabled = false;
    BlendOp equation = BlendOp::Add;
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor srcAlpha = BlendFactor::Zero;
    BlendFactor dstColor = BlendFactor::Zero;
    BlendFactor dstAlpha = BlendFactor::Zero;
    bool writeRed = true;
    bool writeGreen = true;
    bool writeBlue = true;
    bool writeAlpha = true;

    bool operator==(const BlendState&) const = default;
};

struct DepthStencilState {
    bool depthTest = false;
    bool depthWrite = true;
    bool depthClamp = false;
    float depthNear = 0.0f; // depth range bounds, applied when clamping turns on
    float depthFar = 1.0f;
    CompareFunc depthFunc = CompareFunc::Less;
    bool stencilTest = false;
    int32_t stencilRef = 0;
    uint32_t stencilMask = 0xFFFFFFFFu; // both the write mask and the stencil-function mask
    CompareFunc stencilFunc = CompareFunc::Always;
    StencilOp stencilFail = StencilOp::Keep;
    StencilOp depthFail = StencilOp::Keep;
    StencilOp depthPass = StencilOp::Keep;

    bool operator==(const DepthStencilState&) const = default;
};

struct RasterizerState {
    float pointSize = 1.0f; // changes below 0.1 are not issued
    float lineWidth = 1.0f; // changes below 0.1 are not issued
    bool cullEnabled = true;
    FrontFace frontFace = FrontFace::CounterClockwise;
    CullMode cullMode = CullMode::Back;
    bool scissorTest = false;
    bool clampReadColor = true;
    bool polygonOffset = false;
    PolygonOffsetMode polygonOffsetMode = PolygonOffsetMode::Fill;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;

    bool operator==(const RasterizerState&) const = default;
};

// One GL state call, recorded by the transition rules and issued by the
// device. Keeping the rules free of GL lets them be checked without a context.
enum class StateOp : uint8_t {
    Enable,            // e0 capability
    Disable,           // e0 capability
    Disablei,          // e0 capability, e1 draw-buffer index
    BlendFunc,         // e0 src, e1 dst
    BlendFuncSeparate, // e0 srcRGB, e1 dstRGB, e2 srcAlpha, e3 dstAlpha
    BlendEquation,     // e0 mode
    ColorMask,         // e0..e3 red, green, blue, alpha (0 or 1)
    DepthFunc,         // e0 func
    DepthMask,         // e0 flag
    DepthRange,        // f0 near, f1 far
    StencilOp,         // e0 sfail, e1 dpfail, e2 dppass
    StencilMask,       // e0 mask
    StencilFunc,       // e0 func, e1 reference (two's complement), e2 mask
    FrontFace,         // e0 mode
    CullFace,          // e0 mode
    PointSize,         // f0
    LineWidth,         // f0
    ClampColor,        // e0 target, e1 value
    PolygonOffset,     // f0 factor, f1 units
};

struct StateCommand {
    StateOp op = StateOp::Enable;
    std::array<uint32_t, 4> e{};
    std::array<float, 2> f{};

    bool operator==(const StateCommand&) const = default;
};

// Fixed-capacity list of state calls; a transition never needs more than the
// full default set (about 30), so appending never allocates.
class StateCommandList {
public:
    static constexpr size_t capacity = 48;

    void clear() { size_ = 0; }
    void push(const StateCommand& c) {
        if (size_ < capacity) items_[size_++] = c;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const StateCommand& operator[](size_t i) const { return items_[i]; }
    const StateCommand* begin() const { return items_.data(); }
    const StateCommand* end() const { return items_.data() + size_; }

private:
    std::array<StateCommand, capacity> items_{};
    size_t size_ = 0;
};

// The cached fixed-function state and its transition rules: each setter
// compares the request with the cache, appends only the calls for the parts
// that differ and updates the cache as if the calls succeeded.
class RenderStateCache {
public:
    static constexpr int blendSlotCount = 8;

    struct BlendSlot {
        BlendState state;
        int index = 0; // the draw buffer the slot belongs to
    };

    RenderStateCache() { resetToDefaults(); }

    // Caches the defaults without issuing anything (slot i keeps index i).
    void resetToDefaults();
    // The calls that put GL into the state the defaults describe.
    static void defaultCommands(StateCommandList& out);

    void setBlendState(const BlendState& s, StateCommandList& out);
    void resetBlendMulti(StateCommandList& out);
    void setDepthStencilState(const DepthStencilState& s, StateCommandList& out);
    void setRasterizerState(const RasterizerState& s, StateCommandList& out);
    const BlendState& blendState() const { return blendSlots_[0].state; }
    const BlendSlot& blendSlot(int i) const { return blendSlots_[size_t(i)]; }
    int activeBlendStates() const { return activeBlendStates_; }
    const DepthStencilState& depthStencilState() const { return depthStencil_; }
    const RasterizerState& rasterizerState() const { return rasterizer_; }

private:
    std::array<BlendSlot, blendSlotCount> blendSlots_{};
    int activeBlendStates_ = 1;
    DepthStencilState depthStencil_;
    RasterizerState rasterizer_;
};

} // namespace tyx::rend
