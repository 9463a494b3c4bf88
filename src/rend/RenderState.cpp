/*
 * Maps the engine's state enumerations to GL enums through fixed tables and works out the fewest
 * GL state calls needed to reach a requested state. RenderStateCache keeps the blend slots, the
 * depth-stencil record and the rasterizer record as last requested. Each setter compares a request
 * with that copy, appends StateCommands only for the parts that differ, and then updates the copy.
 * defaultCommands lists calls whose values equal the default records, so issuing them alongside
 * resetToDefaults keeps the cache and GL in agreement.
 */
#include "rend/RenderState.h"

#include <cmath>

namespace tyx::rend {

namespace {

// Casts the enumerator to an index into a table kept in enum order. An index past the end yields
// the first entry, so a CompareFunc of 9 comes back as GL_ALWAYS.
template <class E, size_t N> GLenum lookup(const GLenum (&table)[N], E v) {
    size_t i = size_t(v);
    return i < N ? table[i] : table[0];
}

// Indexed by CompareFunc, Always through Never, in declaration order.
constexpr GLenum compareFuncs[] = {GL_ALWAYS,   GL_LESS,   GL_LEQUAL,  GL_EQUAL,
                                   GL_NOTEQUAL, GL_GEQUAL, GL_GREATER, GL_NEVER};
// Indexed by BlendFactor; inserting a factor means inserting its GL enum at the same position.
constexpr GLenum blendFactors[] = {GL_ZERO,
                                   GL_ONE,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_CONSTANT_COLOR,
                                   GL_ONE_MINUS_CONSTANT_COLOR,
                                   GL_CONSTANT_ALPHA,
                                   GL_ONE_MINUS_CONSTANT_ALPHA,
                                   GL_SRC_ALPHA_SATURATE};
// Indexed by BlendOp: Add, Min, Max, Subtract, ReverseSubtract.
constexpr GLenum blendOps[] = {GL_FUNC_ADD, GL_MIN, GL_MAX, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
// Indexed by StencilOp, whose first enumerator Zero maps to GL_ZERO rather than GL_KEEP.
constexpr GLenum stencilOps[] = {GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
constexpr GLenum frontFaces[] = {GL_CW, GL_CCW};
constexpr GLenum cullModes[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
// The enable capabilities for Fill, Line and Point, used by Enable and Disable rather than by a
// mode call.
constexpr GLenum offsetModes[] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};

// Unused integer slots and both floats are zero, so two commands built with the same arguments
// compare equal under the defaulted ==.
StateCommand cmd(StateOp op, uint32_t e0 = 0, uint32_t e1 = 0, uint32_t e2 = 0, uint32_t e3 = 0) {
    return StateCommand{op, {e0, e1, e2, e3}, {0.0f, 0.0f}};
}
// The integer slots stay zero, so float commands compare only on op and floats.
StateCommand cmdf(StateOp op, float f0, float f1 = 0.0f) { return StateCommand{op, {0, 0, 0, 0}, {f0, f1}}; }
// One helper for boolean capabilities, choosing Enable or Disable from the flag.
StateCommand toggle(GLenum cap, bool on) { return cmd(on ? StateOp::Enable : StateOp::Disable, cap); }

// Point size and line width: a change below this counts as none.
constexpr float sizeTolerance = 0.1f;

} // namespace

GLenum toGL(CompareFunc v) { return lookup(compareFuncs, v); }
GLenum toGL(BlendFactor v) { return lookup(blendFactors, v); }
GLenum toGL(BlendOp v) { return lookup(blendOps, v); }
GLenum toGL(StencilOp v) { return lookup(stencilOps, v); }
GLenum toGL(FrontFace v) { return lookup(frontFaces, v); }
GLenum toGL(CullMode v) { return lookup(cullModes, v); }
GLenum toGL(PolygonOffsetMode v) { return lookup(offsetModes, v); }

// Slot i gets index i so that Disablei later targets draw buffer i. Only slot 0 counts as active
// afterwards, and nothing is issued.
void RenderStateCache::resetToDefaults() {
    for (int i = 0; i < blendSlotCount; ++i)
        blendSlots_[size_t(i)] = BlendSlot{BlendState{}, i};
    activeBlendStates_ = 1;
    depthStencil_ = DepthStencilState{};
    rasterizer_ = RasterizerState{};
}

void RenderStateCache::defaultCommands(StateCommandList& out) {
    // The blend factors match the cached default (One, Zero; alpha with the
    // colour factors), so that enabling blending with the default state blends
    // as the cache says it does.
    out.push(cmd(StateOp::Disable, GL_BLEND));
    out.push(cmd(StateOp::BlendFuncSeparate, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO));
    out.push(cmd(StateOp::BlendFunc, GL_ONE, GL_ZERO));
    out.push(cmd(StateOp::BlendEquation, GL_FUNC_ADD));
    out.push(cmd(StateOp::ColorMask, 1, 1, 1, 1));
    out.push(cmd(StateOp::Disable, GL_DEPTH_TEST));
    out.push(cmd(StateOp::DepthFunc, GL_LESS));
    out.push(cmd(StateOp::DepthMask, GL_TRUE));
    out.push(cmd(StateOp::Disable, GL_DEPTH_CLAMP));
    out.push(cmdf(StateOp::DepthRange, 0.0f, 1.0f));
    out.push(cmd(StateOp::Disable, GL_STENCIL_TEST));
    out.push(cmd(StateOp::StencilOp, GL_KEEP, GL_KEEP, GL_KEEP));
    // All bits set, equal to the default stencilMask, which is used both as the write mask and as
    // the function mask.
    out.push(cmd(StateOp::StencilMask, 0xFFFFFFFFu));
    out.push(cmd(StateOp::StencilFunc, GL_ALWAYS, 0, 0xFFFFFFFFu));
    out.push(cmd(StateOp::Enable, GL_CULL_FACE));
    out.push(cmd(StateOp::FrontFace, GL_CCW));
    out.push(cmd(StateOp::CullFace, GL_BACK));
    out.push(cmd(StateOp::Disable, GL_SCISSOR_TEST));
    out.push(cmdf(StateOp::PointSize, 1.0f));
    out.push(cmdf(StateOp::LineWidth, 1.0f));
    // Equals the default clampReadColor of true.
    out.push(cmd(StateOp::ClampColor, GL_CLAMP_READ_COLOR, GL_TRUE));
    out.push(cmdf(StateOp::PolygonOffset, 0.0f, 0.0f));
    out.push(cmd(StateOp::Disable, GL_POLYGON_OFFSET_FILL));
    out.push(cmd(StateOp::Disable, GL_POLYGON_OFFSET_LINE));
    out.push(cmd(StateOp::Disable, GL_POLYGON_OFFSET_POINT));
}

// Walks only the active slots, slot 0 included. Each enabled slot gets Disablei on its own draw
// buffer and its cached flag cleared; its factors, equation and mask stay cached. With two active
// slots both enabled, two Disablei calls are pushed for buffers 0 and 1.
void RenderStateCache::resetBlendMulti(StateCommandList& out) {
    for (int i = 0; i < activeBlendStates_; ++i) {
        BlendSlot& slot = blendSlots_[size_t(i)];
        if (!slot.state.enabled) continue;
        out.push(cmd(StateOp::Disablei, GL_BLEND, uint32_t(slot.index)));
        slot.state.enabled = false;
    }
    activeBlendStates_ = 1;
}

void RenderStateCache::setBlendState(const BlendState& s, StateCommandList& out) {
    // Multi-slot blending is collapsed first so that slot 0 alone describes every buffer; after
    // this, slot 0 reads as disabled and is re-enabled below if requested.
    if (activeBlendStates_ > 1) resetBlendMulti(out);
    BlendState& c = blendSlots_[0].state;
    if (s.enabled != c.enabled) {
        out.push(toggle(GL_BLEND, s.enabled));
        c.enabled = s.enabled;
    }
    // The four factors are compared as one group, and any difference reissues all of them.
    if (s.srcColor != c.srcColor || s.srcAlpha != c.srcAlpha || s.dstColor != c.dstColor || s.dstAlpha != c.dstAlpha) {
        // For example, SrcAlpha and OneMinusSrcAlpha with both alpha factors Zero push
        // BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), which GL then applies to alpha as well.
        if (s.srcAlpha == BlendFactor::Zero && s.dstAlpha == BlendFactor::Zero)
            out.push(cmd(StateOp::BlendFunc, toGL(s.srcColor), toGL(s.dstColor)));
        else
            out.push(cmd(StateOp::BlendFuncSeparate, toGL(s.srcColor), toGL(s.dstColor), toGL(s.srcAlpha),
                         toGL(s.dstAlpha)));
        c.srcColor = s.srcColor;
        c.srcAlpha = s.srcAlpha;
        c.dstColor = s.dstColor;
        c.dstAlpha = s.dstAlpha;
    }
    if (s.equation != c.equation) {
        out.push(cmd(StateOp::BlendEquation, toGL(s.equation)));
        c.equation = s.equation;
    }
    if (s.writeRed != c.writeRed || s.writeGreen != c.writeGreen || s.writeBlue != c.writeBlue ||
        s.writeAlpha != c.writeAlpha) {
        // The bools become 0 or 1 in e0 to e3.
        out.push(cmd(StateOp::ColorMask, s.writeRed, s.writeGreen, s.writeBlue, s.writeAlpha));
        c.writeRed = s.writeRed;
        c.writeGreen = s.writeGreen;
        c.writeBlue = s.writeBlue;
        c.writeAlpha = s.writeAlpha;
    }
}

void RenderStateCache::setDepthStencilState(const DepthStencilState& s, StateCommandList& out) {
    DepthStencilState& c = depthStencil_;
    if (s.depthTest) {
        if (!c.depthTest) out.push(cmd(StateOp::Enable, GL_DEPTH_TEST));
        // The function is only tracked while testing is requested.
        if (s.depthFunc != c.depthFunc) out.push(cmd(StateOp::DepthFunc, toGL(s.depthFunc)));
        c.depthTest = true;
        // Because the function is written only in this branch, a request that turns testing off
        // keeps the last issued function, and a later re-enable compares against that.
        c.depthFunc = s.depthFunc;
    } else if (c.depthTest) {
        out.push(cmd(StateOp::Disable, GL_DEPTH_TEST));
        c.depthTest = false;
    }
    if (s.depthWrite != c.depthWrite) {
        out.push(cmd(StateOp::DepthMask, s.depthWrite ? GL_TRUE : GL_FALSE));
        c.depthWrite = s.depthWrite;
    }
    // The depth range is pushed only when clamping turns on, with the bounds ordered first. Near
    // 1.0 and far 0.2 give DepthRange(0.2, 1.0). Bounds that change while clamping stays on are
    // not compared.
    if (s.depthClamp != c.depthClamp) {
        if (s.depthClamp) {
            float lo = std::fmin(s.depthNear, s.depthFar);
            float hi = std::fmax(s.depthNear, s.depthFar);
            out.push(cmd(StateOp::Enable, GL_DEPTH_CLAMP));
            out.push(cmdf(StateOp::DepthRange, lo, hi));
            c.depthNear = lo;
            c.depthFar = hi;
        } else {
            out.push(cmd(StateOp::Disable, GL_DEPTH_CLAMP));
        }
        c.depthClamp = s.depthClamp;
    }
    // With stencil testing off, the operations, mask, reference and function are neither compared
    // nor cached. They are compared again on the next request that enables the test.
    if (!s.stencilTest) {
        if (c.stencilTest) out.push(cmd(StateOp::Disable, GL_STENCIL_TEST));
        c.stencilTest = false;
        return;
    }
    if (!c.stencilTest) out.push(cmd(StateOp::Enable, GL_STENCIL_TEST));
    c.stencilTest = true;
    if (s.stencilFail != c.stencilFail || s.depthFail != c.depthFail || s.depthPass != c.depthPass) {
        out.push(cmd(StateOp::StencilOp, toGL(s.stencilFail), toGL(s.depthFail), toGL(s.depthPass)));
        c.stencilFail = s.stencilFail;
        c.depthFail = s.depthFail;
        c.depthPass = s.depthPass;
    }
    // The one cached mask is both the last write mask and the last function
    // mask: the two are always issued together from the same field.
    bool maskChanged = s.stencilMask != c.stencilMask;
    if (maskChanged) out.push(cmd(StateOp::StencilMask, s.stencilMask));
    // A mask change also forces StencilFunc because that call carries the mask. Changing 0xFF to
    // 0x0F pushes StencilMask(0x0F) and StencilFunc(func, ref, 0x0F). A reference of -1 travels as
    // 0xFFFFFFFF.
    if (maskChanged || s.stencilRef != c.stencilRef || s.stencilFunc != c.stencilFunc)
        out.push(cmd(StateOp::StencilFunc, toGL(s.stencilFunc), uint32_t(s.stencilRef), s.stencilMask));
    c.stencilMask = s.stencilMask;
    c.stencilRef = s.stencilRef;
    c.stencilFunc = s.stencilFunc;
}

void RenderStateCache::setRasterizerState(const RasterizerState& s, StateCommandList& out) {
    RasterizerState& c = rasterizer_;
    // All four comparisons run against the old values before the cache is overwritten below.
    if (s.cullEnabled != c.cullEnabled) out.push(toggle(GL_CULL_FACE, s.cullEnabled));
    if (s.frontFace != c.frontFace) out.push(cmd(StateOp::FrontFace, toGL(s.frontFace)));
    if (s.cullMode != c.cullMode) out.push(cmd(StateOp::CullFace, toGL(s.cullMode)));
    if (s.scissorTest != c.scissorTest) out.push(toggle(GL_SCISSOR_TEST, s.scissorTest));
    c.cullEnabled = s.cullEnabled;
    c.frontFace = s.frontFace;
    c.cullMode = s.cullMode;
    c.scissorTest = s.scissorTest;

    // With 1.0 cached, a request of 1.05 pushes nothing and leaves 1.0 cached, while 1.2 pushes
    // PointSize(1.2).
    if (std::fabs(s.pointSize - c.pointSize) >= sizeTolerance) {
        out.push(cmdf(StateOp::PointSize, s.pointSize));
        c.pointSize = s.pointSize;
    }
    if (std::fabs(s.lineWidth - c.lineWidth) >= sizeTolerance) {
        out.push(cmdf(StateOp::LineWidth, s.lineWidth));
        c.lineWidth = s.lineWidth;
    }
    if (s.clampReadColor != c.clampReadColor) {
        out.push(cmd(StateOp::ClampColor, GL_CLAMP_READ_COLOR, s.clampReadColor ? GL_TRUE : GL_FALSE));
        c.clampReadColor = s.clampReadColor;
    }
    // While offset is requested, Enable and PolygonOffset are pushed on every call, even when
    // nothing changed. A mode change from Fill to Line first disables GL_POLYGON_OFFSET_FILL, then
    // enables GL_POLYGON_OFFSET_LINE.
    if (s.polygonOffset) {
        if (c.polygonOffsetMode != s.polygonOffsetMode) out.push(cmd(StateOp::Disable, toGL(c.polygonOffsetMode)));
        out.push(cmd(StateOp::Enable, toGL(s.polygonOffsetMode)));
        out.push(cmdf(StateOp::PolygonOffset, s.offsetFactor, s.offsetUnits));
        c.polygonOffset = true;
        c.polygonOffsetMode = s.polygonOffsetMode;
        c.offsetFactor = s.offsetFactor;
        c.offsetUnits = s.offsetUnits;
    } else if (c.polygonOffset) {
        out.push(cmd(StateOp::Disable, toGL(c.polygonOffsetMode)));
        c.polygonOffset = false;
    }
}

} // namespace tyx::rend
