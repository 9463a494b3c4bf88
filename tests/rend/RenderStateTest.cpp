// Transition rules of the cached fixed-function state: each change must issue
// exactly the calls for the parts that differ, in a fixed order.
#include <gtest/gtest.h>

#include <vector>

#include "rend/RenderState.h"

namespace tyx::rend {

// Readable failure messages for command lists.
void PrintTo(const StateCommand& c, std::ostream* os) {
    *os << "op" << int(c.op) << "(" << std::hex << c.e[0] << "," << c.e[1] << "," << c.e[2] << "," << c.e[3] << std::dec
        << "; " << c.f[0] << "," << c.f[1] << ")";
}

namespace {

StateCommand call(StateOp op, uint32_t e0 = 0, uint32_t e1 = 0, uint32_t e2 = 0, uint32_t e3 = 0) {
    return StateCommand{op, {e0, e1, e2, e3}, {0, 0}};
}
StateCommand callf(StateOp op, float f0, float f1 = 0) { return StateCommand{op, {}, {f0, f1}}; }

std::vector<StateCommand> toVector(const StateCommandList& list) { return {list.begin(), list.end()}; }

BlendState alphaBlend() {
    BlendState s;
    s.enabled = true;
    s.srcColor = BlendFactor::SrcAlpha;
    s.dstColor = BlendFactor::OneMinusSrcAlpha;
    return s;
}

struct BlendCase {
    const char* what;
    BlendState from;
    BlendState to;
    std::vector<StateCommand> expected;
};

TEST(RenderStateCacheTest, BlendTransitionsIssueOnlyWhatDiffers) {
    BlendState separate = alphaBlend();
    separate.srcAlpha = BlendFactor::One;
    separate.dstAlpha = BlendFactor::OneMinusSrcAlpha;
    BlendState masked = alphaBlend();
    masked.writeAlpha = false;
    BlendState minOp = alphaBlend();
    minOp.equation = BlendOp::Min;

    const BlendCase cases[] = {
        // Same state twice: nothing at all.
        {"identical", alphaBlend(), alphaBlend(), {}},
        // Turning blending on with the factors unchanged issues only the enable.
        {"enable only",
         BlendState{},
         [] {
             BlendState s;
             s.enabled = true;
             return s;
         }(),
         {call(StateOp::Enable, GL_BLEND)}},
        // Both alpha factors Zero: the short form, alpha blends like colour.
        {"colour factors",
         BlendState{},
         alphaBlend(),
         {call(StateOp::Enable, GL_BLEND), call(StateOp::BlendFunc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}},
        // A non-zero alpha factor needs the separate form (argument order rgb src, rgb dst, a src, a dst).
        {"separate alpha",
         alphaBlend(),
         separate,
         {call(StateOp::BlendFuncSeparate, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA)}},
        // Back from separate to zero alpha factors returns to the short form.
        {"separate back to short",
         separate,
         alphaBlend(),
         {call(StateOp::BlendFunc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}},
        // The write mask goes out whole when one flag changes.
        {"write mask", alphaBlend(), masked, {call(StateOp::ColorMask, 1, 1, 1, 0)}},
        // Only the equation.
        {"equation", alphaBlend(), minOp, {call(StateOp::BlendEquation, GL_MIN)}},
        // Disabling keeps the cached factors, so nothing else is issued.
        {"disable",
         alphaBlend(),
         [] {
             BlendState s = alphaBlend();
             s.enabled = false;
             return s;
         }(),
         {call(StateOp::Disable, GL_BLEND)}},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.what);
        RenderStateCache cache;
        StateCommandList out;
        cache.setBlendState(c.from, out);
        out.clear();
        cache.setBlendState(c.to, out);
        EXPECT_EQ(toVector(out), c.expected);
        EXPECT_EQ(cache.blendState(), c.to);
    }
}

TEST(RenderStateCacheTest, OnlySrcAlphaChangingSwitchesToSeparateForm) {
    RenderStateCache cache;
    StateCommandList out;
    BlendState s;
    s.srcAlpha = BlendFactor::One;
    cache.setBlendState(s, out);
    EXPECT_EQ(toVector(out), (std::vector{call(StateOp::BlendFuncSeparate, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO)}));
}

// The default calls must leave GL in the state the cache believes in:
// replaying the cached default blend state through GL's rules must give One,
// Zero for colour and alpha, else enabling blending later (which only issues
// glEnable) would blend with factors the cache does not know about.
TEST(RenderStateCacheTest, DefaultCallsAgreeWithTheCachedDefaults) {
    StateCommandList out;
    RenderStateCache::defaultCommands(out);
    uint32_t src = 0, dst = 0, srcAlpha = 0, dstAlpha = 0;
    for (const StateCommand& c : out) {
        if (c.op == StateOp::BlendFunc) src = srcAlpha = c.e[0], dst = dstAlpha = c.e[1];
        if (c.op == StateOp::BlendFuncSeparate) src = c.e[0], dst = c.e[1], srcAlpha = c.e[2], dstAlpha = c.e[3];
    }
    BlendState defaults;
    EXPECT_EQ(src, toGL(defaults.srcColor));
    EXPECT_EQ(dst, toGL(defaults.dstColor));
    // Zero alpha factors in the record mean "alpha with the colour factors".
    EXPECT_EQ(srcAlpha, toGL(defaults.srcColor));
    EXPECT_EQ(dstAlpha, toGL(defaults.dstColor));

    // And a fresh cache asked for its own defaults issues nothing.
    RenderStateCache cache;
    out.clear();
    cache.setBlendState(BlendState{}, out);
    cache.setDepthStencilState(DepthStencilState{}, out);
    cache.setRasterizerState(RasterizerState{}, out);
    EXPECT_TRUE(out.empty());
}

DepthStencilState stencilOn() {
    DepthStencilState s;
    s.stencilTest = true;
    return s;
}

struct DepthStencilCase {
    const char* what;
    std::vector<DepthStencilState> steps; // all but the last set up the cache
    std::vector<StateCommand> expected;   // the calls of the last step
};

TEST(RenderStateCacheTest, DepthStencilTransitions) {
    DepthStencilState testGreater;
    testGreater.depthTest = true;
    testGreater.depthFunc = CompareFunc::Greater;
    DepthStencilState offGreater = testGreater;
    offGreater.depthTest = false;
    DepthStencilState clampReversed;
    clampReversed.depthClamp = true;
    clampReversed.depthNear = 0.75f;
    clampReversed.depthFar = 0.25f;
    DepthStencilState mask = stencilOn();
    mask.stencilMask = 0x0F;
    DepthStencilState ref = stencilOn();
    ref.stencilRef = 3;
    ref.stencilFunc = CompareFunc::Equal;
    DepthStencilState ops = stencilOn();
    ops.depthPass = StencilOp::IncrWrap;
    DepthStencilState noWrite;
    noWrite.depthWrite = false;

    const DepthStencilCase cases[] = {
        // Depth test on with a new function: enable, then the function.
        {"depth on", {testGreater}, {call(StateOp::Enable, GL_DEPTH_TEST), call(StateOp::DepthFunc, GL_GREATER)}},
        // A function requested with the test off is neither issued nor cached ...
        {"function while off", {offGreater}, {}},
        // ... so turning the test on later with that function issues it.
        {"function after off",
         {offGreater, testGreater},
         {call(StateOp::Enable, GL_DEPTH_TEST), call(StateOp::DepthFunc, GL_GREATER)}},
        // Test off keeps the cached function: on again with the same one issues no glDepthFunc.
        {"function kept while off",
         {testGreater, DepthStencilState{}, testGreater},
         {call(StateOp::Enable, GL_DEPTH_TEST)}},
        // Depth writes alone.
        {"depth mask", {noWrite}, {call(StateOp::DepthMask, GL_FALSE)}},
        // Clamping on sets the range with the bounds ordered.
        {"clamp", {clampReversed}, {call(StateOp::Enable, GL_DEPTH_CLAMP), callf(StateOp::DepthRange, 0.25f, 0.75f)}},
        // Stencil on with default values: only the enable.
        {"stencil on", {stencilOn()}, {call(StateOp::Enable, GL_STENCIL_TEST)}},
        // Only the mask: both the write mask and the function with the new mask.
        {"stencil mask",
         {stencilOn(), mask},
         {call(StateOp::StencilMask, 0x0F), call(StateOp::StencilFunc, GL_ALWAYS, 0, 0x0F)}},
        // Reference and function: the function call only.
        {"stencil ref", {stencilOn(), ref}, {call(StateOp::StencilFunc, GL_EQUAL, 3, 0xFFFFFFFFu)}},
        // One operation: all three go out.
        {"stencil ops", {stencilOn(), ops}, {call(StateOp::StencilOp, GL_KEEP, GL_KEEP, GL_INCR_WRAP)}},
        // Stencil off ignores the other stencil fields.
        {"stencil off", {mask, DepthStencilState{}}, {call(StateOp::Disable, GL_STENCIL_TEST)}},
    };
    for (const DepthStencilCase& c : cases) {
        SCOPED_TRACE(c.what);
        RenderStateCache cache;
        StateCommandList out;
        for (const DepthStencilState& s : c.steps) {
            out.clear();
            cache.setDepthStencilState(s, out);
        }
        EXPECT_EQ(toVector(out), c.expected);
    }
}

TEST(RenderStateCacheTest, RasterizerTransitions) {
    struct Case {
        const char* what;
        RasterizerState to;
        std::vector<StateCommand> expected;
    };
    auto with = [](auto change) {
        RasterizerState s;
        change(s);
        return s;
    };
    const Case cases[] = {
        // Point size within the 0.1 tolerance counts as unchanged.
        {"point 1.05", with([](RasterizerState& s) { s.pointSize = 1.05f; }), {}},
        // At the tolerance it is issued.
        {"point 1.1", with([](RasterizerState& s) { s.pointSize = 1.1f; }), {callf(StateOp::PointSize, 1.1f)}},
        {"line width", with([](RasterizerState& s) { s.lineWidth = 3.0f; }), {callf(StateOp::LineWidth, 3.0f)}},
        // Culling fields each go out on their own.
        {"cull off", with([](RasterizerState& s) { s.cullEnabled = false; }), {call(StateOp::Disable, GL_CULL_FACE)}},
        {"front face",
         with([](RasterizerState& s) { s.frontFace = FrontFace::Clockwise; }),
         {call(StateOp::FrontFace, GL_CW)}},
        {"cull mode",
         with([](RasterizerState& s) { s.cullMode = CullMode::FrontAndBack; }),
         {call(StateOp::CullFace, GL_FRONT_AND_BACK)}},
        {"scissor", with([](RasterizerState& s) { s.scissorTest = true; }), {call(StateOp::Enable, GL_SCISSOR_TEST)}},
        {"clamp read colour",
         with([](RasterizerState& s) { s.clampReadColor = false; }),
         {call(StateOp::ClampColor, GL_CLAMP_READ_COLOR, GL_FALSE)}},
        // Polygon offset on: enable of the mode and the offset values.
        {"offset fill",
         with([](RasterizerState& s) { s.polygonOffset = true, s.offsetFactor = 2, s.offsetUnits = 1; }),
         {call(StateOp::Enable, GL_POLYGON_OFFSET_FILL), callf(StateOp::PolygonOffset, 2, 1)}},
        // Another mode first disables the cached mode's capability.
        {"offset line",
         with([](RasterizerState& s) { s.polygonOffset = true, s.polygonOffsetMode = PolygonOffsetMode::Line; }),
         {call(StateOp::Disable, GL_POLYGON_OFFSET_FILL), call(StateOp::Enable, GL_POLYGON_OFFSET_LINE),
          callf(StateOp::PolygonOffset, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderStateCache cache;
        StateCommandList out;
        cache.setRasterizerState(c.to, out);
        EXPECT_EQ(toVector(out), c.expected);
    }
}

TEST(RenderStateCacheTest, SizesWithinToleranceDoNotMoveTheCache) {
    // Creeping up in steps below the tolerance must not drift the cached size:
    // 1.0 -> 1.05 -> 1.1 compares 1.1 with 1.0 and issues it.
    RenderStateCache cache;
    StateCommandList out;
    RasterizerState s;
    s.pointSize = 1.05f;
    cache.setRasterizerState(s, out);
    EXPECT_FLOAT_EQ(cache.rasterizerState().pointSize, 1.0f);
    s.pointSize = 1.1f;
    cache.setRasterizerState(s, out);
    EXPECT_EQ(toVector(out), (std::vector{callf(StateOp::PointSize, 1.1f)}));
}

TEST(RenderStateCacheTest, PolygonOffsetOffDisablesTheCachedMode) {
    RenderStateCache cache;
    StateCommandList out;
    RasterizerState on;
    on.polygonOffset = true;
    on.polygonOffsetMode = PolygonOffsetMode::Point;
    cache.setRasterizerState(on, out);
    out.clear();
    cache.setRasterizerState(RasterizerState{}, out);
    EXPECT_EQ(toVector(out), (std::vector{call(StateOp::Disable, GL_POLYGON_OFFSET_POINT)}));
    out.clear();
    cache.setRasterizerState(RasterizerState{}, out);
    EXPECT_TRUE(out.empty());
}

TEST(RenderStateCacheTest, EnumerationTablesMapIndicesToGL) {
    // Always is index 0 (not Never); a slip here flips every depth test.
    EXPECT_EQ(toGL(CompareFunc::Always), GLenum(GL_ALWAYS));
    EXPECT_EQ(toGL(CompareFunc::Never), GLenum(GL_NEVER));
    EXPECT_EQ(toGL(StencilOp::Zero), GLenum(GL_ZERO));
    EXPECT_EQ(toGL(StencilOp::DecrWrap), GLenum(GL_DECR_WRAP));
    EXPECT_EQ(toGL(BlendFactor::SrcAlphaSaturate), GLenum(GL_SRC_ALPHA_SATURATE));
    EXPECT_EQ(toGL(BlendOp::ReverseSubtract), GLenum(GL_FUNC_REVERSE_SUBTRACT));
}

} // namespace
} // namespace tyx::rend
