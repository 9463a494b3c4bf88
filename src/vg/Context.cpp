/*
 * Drives a GPU device to draw 2D vector content onto a fixed 1280 x 720 surface. Paths become
 * cached triangle geometry and are drawn one at a time with their paint's shader variant. Images
 * and bitmap glyphs are queued in the image batcher and drawn together by flushImages, which every
 * other draw or state change calls first, so output keeps call order. initiate builds the
 * profilers, the eight paint samplers and the caches, and each frame then runs beginFrame, the
 * draws and endFrame. The colour clear and the stencil clear are deferred through clearPending_
 * and stencilStale_ until a draw or a mask needs them. Scissor masks write one stencil bit between
 * beginScissorMask and endScissorMask, and enableScissor then limits drawing to the samples where
 * that bit is set.
 */
#include "vg/Context.h"

#include <algorithm>

#include "core/Log.h"

namespace tyx::vg {

namespace {

using rend::BlendFactor;
using rend::BlendOp;

// One row per blend mode, indexed by mode number; enabled false turns blending off, so the source
// simply replaces the destination.
struct BlendRow {
    bool enabled;
    BlendOp equation;
    BlendFactor srcColor;
    BlendFactor dstColor;
};

// Alpha factors are Zero in every row: alpha blends with the colour factors.
constexpr BlendRow blendRows[Context::blendModeCount] = {
    {false, BlendOp::Add, BlendFactor::One, BlendFactor::Zero},                              // 0 replace
    {true, BlendOp::Add, BlendFactor::One, BlendFactor::OneMinusSrcAlpha},                   // 1 source over
    {true, BlendOp::Add, BlendFactor::OneMinusDstAlpha, BlendFactor::One},                   // 2 destination over
    {true, BlendOp::Add, BlendFactor::DstAlpha, BlendFactor::Zero},                          // 3 source in
    {true, BlendOp::Add, BlendFactor::Zero, BlendFactor::SrcAlpha},                          // 4 destination in
    {true, BlendOp::Add, BlendFactor::Zero, BlendFactor::Zero},                              // 5 clear
    {true, BlendOp::Add, BlendFactor::Zero, BlendFactor::One},                               // 6 keep destination
    {true, BlendOp::Add, BlendFactor::OneMinusDstAlpha, BlendFactor::Zero},                  // 7 source out
    {true, BlendOp::Add, BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha},                  // 8 destination out
    {true, BlendOp::Add, BlendFactor::DstAlpha, BlendFactor::OneMinusSrcAlpha},              // 9 source atop
    {true, BlendOp::Add, BlendFactor::OneMinusDstAlpha, BlendFactor::SrcAlpha},              // 10 destination atop
    {true, BlendOp::Add, BlendFactor::OneMinusDstAlpha, BlendFactor::OneMinusSrcAlpha},      // 11 exclusive or
    {true, BlendOp::Add, BlendFactor::DstColor, BlendFactor::Zero},                          // 12 multiply
    {true, BlendOp::Add, BlendFactor::One, BlendFactor::OneMinusSrcColor},                   // 13 screen
    {true, BlendOp::Subtract, BlendFactor::OneMinusDstAlpha, BlendFactor::OneMinusSrcAlpha}, // 14 subtract
    {true, BlendOp::ReverseSubtract, BlendFactor::OneMinusDstAlpha, BlendFactor::OneMinusSrcAlpha}, // 15
    {true, BlendOp::Add, BlendFactor::SrcAlpha, BlendFactor::One}, // 16 additive, straight
    {true, BlendOp::Add, BlendFactor::One, BlendFactor::One},      // 17 additive
    {true, BlendOp::Min, BlendFactor::SrcAlpha, BlendFactor::One}, // 18 minimum
};

// Sampler slot: wrap mode (clamp-to-border, clamp-to-edge, repeat, mirrored
// repeat) times two, plus one for linear filtering.
int samplerSlot(TextureWrapMode wrap, bool linear) {
    // Two slots per wrap mode, even for nearest and odd for linear: Repeat with linear filtering
    // gives 2 x 2 + 1 = 5, and the eight slots 0 to 7 match the eight samplers createPaintSamplers
    // builds.
    int w = 0;
    switch (wrap) {
    case TextureWrapMode::ClampToBorder: w = 0; break;
    case TextureWrapMode::ClampToEdge: w = 1; break;
    case TextureWrapMode::Repeat: w = 2; break;
    case TextureWrapMode::MirroredRepeat: w = 3; break;
    }
    return w * 2 + (linear ? 1 : 0);
}

// Depth and stencil tests off with Keep operations everywhere: the state outside mask definition
// and clipping, restored by beginFrame, beginOverlay, endScissorMask and disableScissor.
rend::DepthStencilState plainDepthStencil() {
    rend::DepthStencilState s;
    s.depthTest = false;
    s.depthWrite = false;
    s.stencilTest = false;
    s.stencilRef = 0;
    s.stencilMask = 0xFFFFFFFFu;
    s.stencilFunc = rend::CompareFunc::Always;
    s.stencilFail = s.depthFail = s.depthPass = rend::StencilOp::Keep;
    return s;
}

} // namespace

// Example: MoveTo (0, 0), LineTo (1280, 0), (1280, 720), (0, 720), ClosePath under the identity
// yields four corners that all turn the same way, and every surface corner lies on an edge, so the
// result is true.
bool quadCoversSurface(const Path& path, const math::Mat3& userToSurface) {
    // The corners of one subpath of straight lines (absolute or relative).
    const std::vector<uint8_t>& commands = path.commands();
    const std::vector<float>& c = path.coordinates();
    std::array<math::Vec2, 5> corners{};
    size_t count = 0, at = 0;
    math::Vec2 pen;
    for (size_t i = 0; i < commands.size(); ++i) {
        // The masked bits give the segment type; the Relative flag makes its coordinates offsets
        // from the current pen.
        const uint8_t segment = commands[i] & Path::segmentMask;
        const bool relative = commands[i] & Path::Relative;
        const math::Vec2 base = relative ? pen : math::Vec2{};
        if (segment == Path::ClosePath) {
            // A ClosePath followed by more commands means a second subpath, so the test gives up.
            if (i + 1 != commands.size()) return false;
            break;
        }
        // The first command must be a MoveTo and no later command may be one, which keeps the path
        // to a single subpath.
        if ((segment == Path::MoveTo) != (i == 0)) return false;
        if (segment == Path::MoveTo || segment == Path::LineTo) {
            // When the coordinates run short of what the commands need, the test gives up rather
            // than read past the array.
            if (at + 2 > c.size()) return false;
            pen = base + math::Vec2{c[at], c[at + 1]};
            at += 2;
        } else if (segment == Path::HLineTo || segment == Path::VLineTo) {
            if (at + 1 > c.size()) return false;
            // A horizontal or vertical line changes one coordinate of the pen and keeps the other.
            if (segment == Path::HLineTo) pen.x = (relative ? pen.x : 0.0f) + c[at];
            else pen.y = (relative ? pen.y : 0.0f) + c[at];
            at += 1;
        } else {
            // Curves and any other segment cannot be checked as straight edges.
            return false;
        }
        // A sixth corner means more than a quadrilateral, even before a closing duplicate is
        // dropped.
        if (count == corners.size()) return false;
        corners[count++] = pen;
    }
    // A closing corner on the first one adds nothing.
    if (count == 5 && corners[4].x == corners[0].x && corners[4].y == corners[0].y) count = 4;
    // The shader takes the third row as depth: only (0, 0, 1) keeps every
    // point inside the clip volume.
    const math::Mat3& m = userToSurface;
    // Fewer than four corners, such as a line or a triangle, also fail here.
    if (count != 4 || m.m[2][0] != 0 || m.m[2][1] != 0 || m.m[2][2] != 1) return false;
    for (math::Vec2& p : corners)
        p = userToSurface.transformPoint(p);
    // Convex: every turn the same way; then each surface corner lies on the
    // inner side of every edge (on an edge counts: no sample lies there).
    auto cross = [](math::Vec2 o, math::Vec2 a, math::Vec2 b) {
        // Computed in double so that products of large surface coordinates keep their precision;
        // the sign tells which side of the line o to a the point b lies on.
        return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
    };
    // Holds the previous corner's turn; it is 0 only before the first corner is checked.
    double turn = 0;
    for (size_t i = 0; i < 4; ++i) {
        const double t = cross(corners[i], corners[(i + 1) % 4], corners[(i + 2) % 4]);
        // A zero turn (three corners on one line) or a NaN fails the first test; a sign change
        // between consecutive turns means a concave or self-crossing quad.
        if (!(t != 0) || (turn != 0 && (t > 0) != (turn > 0))) return false;
        turn = t;
    }
    const math::Vec2 surface[4] = {{0, 0},
                                   {float(Context::surfaceWidth), 0},
                                   {float(Context::surfaceWidth), float(Context::surfaceHeight)},
                                   {0, float(Context::surfaceHeight)}};
    for (const math::Vec2& s : surface)
        for (size_t i = 0; i < 4; ++i) {
            // For a point inside a convex quad, every edge gives a cross product with the same
            // sign as turn.
            const double side = cross(corners[i], corners[(i + 1) % 4], s);
            if (!(side == 0 || (side > 0) == (turn > 0))) return false;
        }
    return true;
}

rend::BlendState blendStateOfMode(uint8_t mode) {
    // Modes above 18 are clamped to the last row, so mode 200 blends as mode 18.
    const BlendRow& row = blendRows[std::min<int>(mode, Context::blendModeCount - 1)];
    rend::BlendState s;
    s.enabled = row.enabled;
    s.equation = row.equation;
    s.srcColor = row.srcColor;
    // Alpha factors are Zero whatever the row; the write masks stay at the BlendState defaults.
    s.srcAlpha = BlendFactor::Zero;
    s.dstColor = row.dstColor;
    s.dstAlpha = BlendFactor::Zero;
    return s;
}

Context::Context() = default;

Context::~Context() { terminate(); }

// Returns false without a device. If any later step fails, terminate undoes what was built and
// resets device_, so the entry points that test device_ return early.
bool Context::initiate(rend::Device* device) {
    if (!device) return false;
    // Both profilers are created before device_ is set, so beginFrame and endFrame can dereference
    // them after checking only the device.
    cpuProfiler_ = new core::ProfilerWithStatistics<core::CPUProfiler>("VG");
    gpuProfiler_ = new core::ProfilerWithStatistics<rend::GPUProfiler>("VG");
    device_ = device;
    uploader_.setDevice(device);
    // Mode 1 (source over) is the starting blend mode, matching blendMode_'s default.
    blendMode_ = 1;
    blendState_ = blendStateOfMode(1);
    depthStencilState_ = rend::DepthStencilState{};
    rasterizerState_ = rend::RasterizerState{};
    rasterizerState_.cullEnabled = false;
    rasterizerState_.cullMode = rend::CullMode::Front;
    frameCounter_ = 0;
    scissorDefining_ = false;
    scissorActive_ = false;
    resetProjection();
    // The steps run in order and stop at the first failure; only a failure of the path cache is
    // logged here.
    bool ok = shaderCache_.initiate(7) && createPaintSamplers() && rectangles_.initiate();
    if (ok && !pathCache_.initiate()) {
        core::Log::instance().write("ERROR: Failed to initiate VG path cache");
        ok = false;
    }
    if (!ok || !batcher_.initiate()) {
        terminate();
        return false;
    }
    // The default paint exists only after every step has succeeded; fillPaint_ and strokePaint_
    // share it until setPaint changes them.
    defaultPaint_ = new Paint();
    defaultPaint_->setColor({1, 1, 1, 1});
    fillPaint_ = strokePaint_ = defaultPaint_;
    pathUserToSurface = imageUserToSurface = fillPaintMatrix = strokePaintMatrix = glyphUserToSurface =
        math::Mat3::identity();
    resetProjection();
    return true;
}

// One sampler for each wrap and filter pair, stored at samplerSlot's index; returns false at the
// first sampler that fails to initiate.
bool Context::createPaintSamplers() {
    static constexpr TextureWrapMode wraps[] = {TextureWrapMode::ClampToBorder, TextureWrapMode::ClampToEdge,
                                                TextureWrapMode::Repeat, TextureWrapMode::MirroredRepeat};
    for (TextureWrapMode wrap : wraps)
        for (bool linear : {false, true}) {
            core::Ref<rend::Sampler> sampler(new rend::Sampler);
            if (!sampler->initiate()) return false;
            rend::SamplerState state;
            state.magFilter = state.minFilter = linear ? rend::TextureFilter::Linear : rend::TextureFilter::Nearest;
            // The cast carries the TextureWrapMode value across to rend::TextureWrap unchanged.
            state.wrapS = state.wrapT = state.wrapR = rend::TextureWrap(wrap);
            state.minLod = -1000.0f;
            state.maxLod = 1000.0f;
            // Transparent black border: with clamp-to-border, a ramp or pattern read outside its
            // texture is fully transparent.
            state.borderColor = {0, 0, 0, 0};
            sampler->setSamplerState(state);
            paintSamplers_[size_t(samplerSlot(wrap, linear))] = sampler;
        }
    return true;
}

rend::Sampler* Context::paintSampler(TextureWrapMode wrap, bool linear) const {
    // Uses the same slot formula as createPaintSamplers, so each wrap and filter pair finds the
    // sampler built for it.
    return paintSamplers_[size_t(samplerSlot(wrap, linear))].get();
}

// Also run by the destructor and by a failed initiate; it logs the frame-time statistics gathered
// by endFrame before the profilers are released.
void Context::terminate() {
    fillPaint_ = strokePaint_ = defaultPaint_;
    core::Log& log = core::Log::instance();
    if (cpuProfiler_) {
        const core::Statistics& s = cpuProfiler_->statistics();
        log.print("CPU: avg:%f var:%f med:%f", s.mean(), s.deviation(), s.median());
        cpuProfiler_.reset();
    }
    if (gpuProfiler_) {
        const core::Statistics& s = gpuProfiler_->statistics();
        log.print("GPU: avg:%f var:%f med:%f", s.mean(), s.deviation(), s.median());
        gpuProfiler_.reset();
    }
    fillPaint_.reset();
    strokePaint_.reset();
    defaultPaint_.reset();
    batcher_.terminate();
    pathCache_.terminate();
    rectangles_.terminate();
    for (auto& sampler : paintSamplers_)
        sampler.reset();
    shaderCache_.terminate();
    uploader_.setDevice(nullptr);
    // device_ is released last, after the caches, batchers and samplers built against it.
    device_.reset();
}

void Context::resetProjection() {
    // The viewport follows the target's pixel size, while the projection stays in surface units.
    viewport_ = {0, 0, targetWidth_, targetHeight_};
    // Maps surface units to clip space: x = 0 gives -1 and x = 1280 gives 1280 x 0.0015625 - 1 =
    // 1; y = 0 gives 1 and y = 720 gives -1, so the origin is top left with y down.
    projection_ = math::Mat4{{{0.0015625f, 0, 0, -1}, {0, -0.0027777778f, 0, 1}, {0, 0, -1, 0}, {0, 0, 0, 1}}};
    modelView_ = math::Mat4::identity();
    modelViewProjection_ = projection_ * modelView_;
}

void Context::setTargetSize(int width, int height) {
    // A size of 0 or below becomes 1. Example: at 1920 x 1080 both ratios are 1.5; at 1920 x 720
    // they are 1.5 and 1, and the larger, 1.5, becomes targetScale_.
    targetWidth_ = std::max(width, 1);
    targetHeight_ = std::max(height, 1);
    // The projection maps the surface onto the viewport, so only the
    // viewport and the flattening scale follow the target's pixels.
    targetScale_ = std::max(float(targetWidth_) / float(surfaceWidth), float(targetHeight_) / float(surfaceHeight));
    viewport_ = {0, 0, targetWidth_, targetHeight_};
}

void Context::resetCaches() {
    batcher_.drop();
    pathCache_.clear();
}

void Context::beginFrame() {
    // Without a device the frame does nothing, and endFrame returns early the same way.
    if (!device_) return;
    rend::Device& d = *device_;
    cpuProfiler_->profiler().tick();
    gpuProfiler_->profiler().begin();
    ++frameCounter_;
    // A mask left open by the last frame (its final scissor node began one
    // and nothing ended it) would keep colour writes off for good: every
    // frame starts outside mask definition and without clipping.
    if (scissorDefining_) {
        scissorDefining_ = false;
        rectangles_.drop();
        // Rebuilt from the mode, discarding the colour write masks that beginScissorMask had
        // turned off.
        blendState_ = blendStateOfMode(blendMode_);
    }
    // The scissor rectangle covers the viewport, while the scissor test itself stays disabled.
    d.setScissor(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    rasterizerState_.scissorTest = false;
    d.setRasterizerState(rasterizerState_);
    d.setViewport(0, 0, viewport_[2], viewport_[3]);
    // A framebuffer target defers its clears to applyPendingClear and freshenStencil. The window
    // target is cleared here at once, after depth 1 and stencil 0 are set, so nothing is left
    // pending.
    if (d.currentFramebuffer()) {
        // Cleared before the first draw, unless that draw covers every
        // sample of the target with opaque colour.
        clearPending_ = clearColorEnabled;
        // Only masks read the stencil (depth is never tested): it is
        // cleared when the frame first uses one.
        stencilStale_ = true;
    } else {
        clearPending_ = false;
        stencilStale_ = false;
        d.setClearColor(clearColor.x, clearColor.y, clearColor.z, clearColor.w);
        d.setClearDepth(1.0);
        d.setClearStencil(0);
        d.clear(clearColorEnabled);
    }
    // Every state and matrix the draws rely on is set anew here, not assumed from the previous
    // frame.
    d.setBlendState(blendState_);
    depthStencilState_ = plainDepthStencil();
    d.setDepthStencilState(depthStencilState_);
    d.setRasterizerState(rasterizerState_);
    d.matrices[rend::Device::Projection] = projection_;
    d.matrices[rend::Device::ModelView] = modelView_;
    d.matrices[rend::Device::ModelViewProjection] = modelViewProjection_;
    // Clipping never carries over into a new frame.
    scissorActive_ = false;
}

void Context::endFrame() {
    if (!device_) return;
    // Queued images are drawn first; a frame with no draws at all still gets its deferred clear
    // here.
    flushImages();
    applyPendingClear();
    // A GPU sample is added only when end reports a result; a CPU sample is added every frame.
    if (gpuProfiler_->profiler().end()) gpuProfiler_->statistics().addSample(double(gpuProfiler_->profiler().result()));
    cpuProfiler_->statistics().addSample(cpuProfiler_->profiler().tick());
}

void Context::beginOverlay(int x, int y, int width, int height) {
    if (!device_) return;
    // The deferred clear of the frame is made now, before the overlay draws, so it cannot wipe
    // them later.
    applyPendingClear();
    rend::Device& d = *device_;
    if (scissorDefining_) {
        scissorDefining_ = false;
        rectangles_.drop();
    }
    // Rebuilt from the current mode, discarding any write masks a mask left open had changed.
    blendState_ = blendStateOfMode(blendMode_);
    d.setScissor(x, y, width, height);
    rasterizerState_.scissorTest = false;
    d.setRasterizerState(rasterizerState_);
    // Viewport and scissor take the caller's pixel rectangle, so the full-surface projection lands
    // inside it.
    d.setViewport(x, y, width, height);
    d.setBlendState(blendState_);
    depthStencilState_ = plainDepthStencil();
    d.setDepthStencilState(depthStencilState_);
    d.matrices[rend::Device::Projection] = projection_;
    d.matrices[rend::Device::ModelView] = modelView_;
    d.matrices[rend::Device::ModelViewProjection] = modelViewProjection_;
    scissorActive_ = false;
}

void Context::endOverlay() {
    // Only flushes images; the next beginFrame or beginOverlay resets the state.
    if (device_) flushImages();
}

void Context::setBlendMode(uint8_t mode) {
    // Ignored during mask definition, where blendState_ holds the colour writes off that a rebuilt
    // state would undo; also ignored when the mode is unchanged or there is no device.
    if (scissorDefining_ || mode == blendMode_ || !device_) return;
    // Queued images are drawn first, so they blend in the mode they were queued under.
    if (batcher_.pending()) flushImages();
    blendState_ = blendStateOfMode(mode);
    blendMode_ = mode;
    device_->setBlendState(blendState_);
}

void Context::setPaint(int modes, Paint* paint) {
    // A null paint selects the default paint; one call sets both fill and stroke when modes has
    // both bits.
    Paint* p = paint ? paint : defaultPaint_.get();
    if (modes & FillMode) fillPaint_ = p;
    if (modes & StrokeMode) strokePaint_ = p;
}

// Sends the member state as it stands, so callers change depthStencilState_ first.
void Context::applyDepthStencil() { device_->setDepthStencilState(depthStencilState_); }

void Context::bindPaintSampler(int unit, rend::Sampler* sampler, int& rememberedUnit) {
    // A negative unit means the variant has no such sampler uniform. The unit is remembered so
    // that unbindPaintSamplers can detach the sampler after the draw.
    if (unit < 0 || !sampler) return;
    device_->setSamplerObject(unit, sampler);
    rememberedUnit = unit;
}

void Context::unbindPaintSamplers() {
    // Detaches the samplers bound for the last draw and marks both units unused, so a later
    // variant without a ramp or pattern inherits none.
    for (int* unit : {&rampUnit_, &patternUnit_}) {
        if (*unit >= 0) device_->setSamplerObject(*unit, nullptr);
        *unit = -1;
    }
}

bool Context::bindPaintUniforms(const VariantUniforms& u, Paint& paint, const math::Mat3& surfaceToPaint) {
    // Sets only the uniforms the variant has and always returns true; gradient points and radius
    // are in paint space, and surfaceToPaint carries surface positions there.
    rend::Program& program = *u.program;
    using S = VariantUniforms;
    if (u.has(S::Color)) program.setUniform4fv(u[S::Color], 1, &paint.premultipliedColor().x);
    const Paint::Gradient gradient = Paint::gradientOf(paint.paintType());
    if (gradient != Paint::NoGradient) {
        const math::Vec2 start = paint.start(), end = paint.end();
        if (gradient == Paint::Linear) {
            if (u.has(S::Start)) program.setUniform2f(u[S::Start], start.x, start.y);
            if (u.has(S::Stop)) program.setUniform2f(u[S::Stop], end.x, end.y);
        } else {
            if (u.has(S::Centre)) program.setUniform2f(u[S::Centre], start.x, start.y);
            if (gradient == Paint::Radial && u.has(S::Focus)) program.setUniform2f(u[S::Focus], end.x, end.y);
            if (gradient != Paint::Conical && u.has(S::Radius)) program.setUniform1f(u[S::Radius], paint.radius());
        }
        if (u.has(S::SurfaceToPaint)) program.setUniformMatrix3fv(u[S::SurfaceToPaint], 1, &surfaceToPaint.m[0][0]);
        if (u.has(S::Offset)) program.setUniform1f(u[S::Offset], paint.rampOffset());
        // The ramp is bound through the uploader, and its sampler follows the ramp's own wrap mode
        // and filter.
        if (ColorRamp* ramp = paint.colorRamp().get(); ramp && u.has(S::ColorRampUnit)) {
            if (rend::Texture2D* texture = asTexture2D(ramp->bind(uploader_))) {
                device_->setSampler(u[S::ColorRampUnit], texture);
                bindPaintSampler(u[S::ColorRampUnit], paintSampler(ramp->wrapMode(), ramp->linearFilter()), rampUnit_);
            }
        }
    }
    if (u.has(S::PatternUnit)) {
        Image* image = paint.pattern().get();
        rend::Texture2D* texture = image ? asTexture2D(image->prepareTexture(uploader_)) : nullptr;
        // A missing texture or a zero-sized image leaves the pattern unit unbound, which also
        // keeps the scale below from dividing by zero.
        if (texture && image->width() > 0 && image->height() > 0) {
            device_->setSampler(u[S::PatternUnit], texture);
            // Dividing by the image size turns pattern pixels into texture coordinates: in a 256 x
            // 128 image, pattern pixel (128, 64) maps to (0.5, 0.5).
            const math::Mat3 s = math::Mat3::scaling(1.0f / float(image->width()), 1.0f / float(image->height()));
            // Applied right to left: surface to paint, then the paint's pattern transform, then
            // the pixel-to-texture scale.
            const math::Mat3 toPattern = s * paint.patternTransform() * surfaceToPaint;
            if (u.has(S::SurfaceToPattern)) program.setUniformMatrix3fv(u[S::SurfaceToPattern], 1, &toPattern.m[0][0]);
            // Image filters at or above the linear threshold sample linearly; the rest sample
            // nearest.
            const bool linear = image->imageFilter() >= Image::linearImageFilter;
            bindPaintSampler(u[S::PatternUnit], paintSampler(paint.patternWrapMode(), linear), patternUnit_);
        }
    }
    return true;
}

void Context::setColorTransformUniforms(const VariantUniforms& u, const ColorTransform& transform) {
    // A disabled transform sets nothing; both callers choose the variant by the same enabled flag.
    if (!transform.enabled) return;
    if (u.has(VariantUniforms::ColorXformScale))
        u.program->setUniform4fv(u[VariantUniforms::ColorXformScale], 1, &transform.scale.x);
    if (u.has(VariantUniforms::ColorXformBias))
        u.program->setUniform4fv(u[VariantUniforms::ColorXformBias], 1, &transform.bias.x);
}

bool Context::bindPaintProgram(Paint& paint, const math::Mat3& userToSurface, const math::Mat3& surfaceToPaint) {
    // Paths use the ImageMode::None variant of the paint type, with or without the colour
    // transform as colorXformEnabled says.
    const VariantUniforms& u = shaderCache_.getVariant(paint.paintType(), ImageMode::None, colorXformEnabled);
    // Without a program for this variant the path is not drawn.
    if (!u.program) return false;
    device_->setProgram(u.program.get());
    bindPaintUniforms(u, paint, surfaceToPaint);
    setColorTransformUniforms(u, colorTransform());
    if (u.has(VariantUniforms::UserToSurface))
        u.program->setUniformMatrix3fv(u[VariantUniforms::UserToSurface], 1, &userToSurface.m[0][0]);
    return true;
}

bool Context::coversDestination(const Paint& paint) const {
    const uint8_t type = paint.paintType();
    // Only source over (mode 1) outside mask definition can drop blending. Patterns are never
    // counted as opaque, since their alpha is not checked here, and a type whose variantBits is 0
    // is ruled out as well.
    if (scissorDefining_ || blendMode_ != 1 || Paint::variantBits(type) == 0 || Paint::hasPattern(type)) return false;
    // A flat colour is its alpha; a gradient multiplies its ramp into white,
    // or into the colour when tinted. The ramp was bound (baked and
    // uploaded) for this draw.
    float alpha = 1.0f;
    // Example: a flat colour with premultiplied alpha 0.5 keeps blending on; untinted gradients
    // keep alpha 1 and depend on the ramp alone.
    if (type == 0 || Paint::isTinted(type)) alpha = paint.premultipliedColor().w;
    if (Paint::gradientOf(type) != Paint::NoGradient) {
        const ColorRamp* ramp = paint.colorRamp().get();
        // A ramp that is absent, has no texture or is not reported opaque keeps blending on.
        if (!ramp || !ramp->opaque() || !ramp->texture()) return false;
    }
    // A transform that keeps alpha 1 at 1: 1 x scale + bias rounds alike
    // whether or not the shader fuses the multiply and the add.
    return alpha == 1.0f && (!colorXformEnabled || colorXformScale.w + colorXformBias.w == 1.0f);
}

void Context::drawGeometry(Path& path, cache::GeometryKind kind, const math::Mat3& paintMatrix, Paint& paint) {
    // Geometry is fetched at the drawing scale of the current transform times targetScale_;
    // missing or empty geometry draws nothing.
    cache::PathGeometry* g = pathCache_.getGeometryAtScale(path, kind, cache::drawingScale(pathUserToSurface) * targetScale_);
    if (!g || g->indexCount == 0) return;
    // The paint matrix maps paint space into the path's user space, so paint
    // moves with the path: paint -> user -> surface, inverted.
    const math::Mat3 surfaceToPaint = (pathUserToSurface * paintMatrix).inverse(1e-20f);
    if (!bindPaintProgram(paint, pathUserToSurface, surfaceToPaint)) return;
    // Source over an opaque colour keeps nothing of the destination: blending
    // off gives the same pixels, and a software rasteriser then need not
    // read the target's samples.
    const bool opaque = coversDestination(paint);
    // The blend state is set on every path, so the opaque state never outlasts the draw that chose
    // it.
    device_->setBlendState(opaque ? opaqueBlendState_ : blendState_);
    // A frame's first draw that replaces every sample makes its clear
    // needless (a full-surface background).
    if (clearPending_ && opaque && kind == cache::GeometryKind::Fill && !scissorActive_ &&
        quadCoversSurface(path, pathUserToSurface))
        clearPending_ = false;
    // A clear still due must reach the target before this draw, or it would erase the draw.
    applyPendingClear();
    device_->setVertexBuffer(g->vertexBuffer.get());
    device_->setIndexBuffer(g->indexBuffer.get());
    device_->drawElements(GL_TRIANGLES, GLsizei(g->indexCount));
    // The paint samplers of this draw are detached so they are not left bound for the next
    // program.
    unbindPaintSamplers();
}

void Context::drawPath(Path* path, int modes) {
    // Queued images are drawn first so the path lands on top of them; the fill is drawn before the
    // stroke so the stroke lies over it.
    if (!path || !device_) return;
    if (batcher_.pending()) flushImages();
    if (modes & FillMode) drawGeometry(*path, cache::GeometryKind::Fill, fillPaintMatrix, *fillPaint_);
    if (modes & StrokeMode) drawGeometry(*path, cache::GeometryKind::Stroke, strokePaintMatrix, *strokePaint_);
}

void Context::precachePath(Path* path, int modes, float scale) {
    if (!path) return;
    for (cache::GeometryKind kind : {cache::GeometryKind::Fill, cache::GeometryKind::Stroke}) {
        // Each kind is tested against modes by its integer value.
        if (!(modes & int(kind))) continue;
        // A scale of 0 or below falls back to the current pathUserToSurface, as drawPath uses.
        if (scale > 0)
            pathCache_.getGeometryAtScale(*path, kind, scale * targetScale_);
        else
            pathCache_.getGeometryAtScale(*path, kind, cache::drawingScale(pathUserToSurface) * targetScale_);
    }
}

void Context::evictPath(Path* path) {
    // Removes the path from all three tables, whatever modes it was drawn with.
    if (!path) return;
    for (auto table : {cache::PathCache::EvenOddFills, cache::PathCache::NonZeroFills, cache::PathCache::Strokes})
        pathCache_.evict(*path, table);
}

void Context::drawImage(Image* image, Paint* paint, ImageMode mode, const math::Mat3& userToSurface,
                        const math::Mat3& paintMatrix, const ColorTransform& colorTransform) {
    if (!image || !device_) return;
    // Only a full batch is flushed here; otherwise the image joins the queue and is drawn at the
    // next flush.
    if (batcher_.full()) flushImages();
    // Worked out at queue time and stored by value in the record, so later changes to the scene's
    // matrices do not affect queued images.
    const math::Mat3 surfaceToPaint = (userToSurface * paintMatrix).inverse(1e-20f);
    batcher_.add(*image, paint ? *paint : *defaultPaint_, mode, userToSurface, surfaceToPaint, colorTransform);
}

void Context::flushImages() {
    if (!batcher_.pending() || !device_) return;
    // drawGeometry may have left the opaque blend state on the device, so the mode's state is set
    // again before the images.
    device_->setBlendState(blendState_);
    applyPendingClear();
    // All queued vertices go up in one upload before any record is drawn from that buffer.
    batcher_.upload(*device_);
    for (const ImageBatcher::Record& r : batcher_.records()) {
        // Each record picks its own variant by paint type, image mode and transform flag; a record
        // whose variant has no program is skipped.
        const VariantUniforms& u = shaderCache_.getVariant(r.paint->paintType(), r.mode, r.colorTransform.enabled);
        if (!u.program) continue;
        device_->setProgram(u.program.get());
        bindPaintUniforms(u, *r.paint, r.surfaceToPaint);
        setColorTransformUniforms(u, r.colorTransform);
        if (u.has(VariantUniforms::UserToSurface))
            u.program->setUniformMatrix3fv(u[VariantUniforms::UserToSurface], 1, &r.userToSurface.m[0][0]);
        const int imageUnit = u[VariantUniforms::ImageUnit];
        if (imageUnit >= 0) device_->setSampler(imageUnit, asTexture2D(r.image->prepareTexture(uploader_)));
        device_->setVertexBuffer(batcher_.currentBuffer());
        device_->setIndexBuffer(batcher_.indexBuffer());
        // Each record draws its own index range of the shared buffers, starting at firstIndex.
        device_->drawElements(GL_TRIANGLES, GLsizei(r.indexCount), r.firstIndex);
        unbindPaintSamplers();
        if (imageUnit >= 0) device_->clearSampler(imageUnit);
    }
    // Empties the queue and moves on to the next vertex buffer for the next batch.
    batcher_.advance();
}

void Context::drawGlyphAt(const Glyph& glyph, const math::Mat3& glyphToSurface, int modes) {
    // Bitmap glyphs go through the image batcher; outline glyphs are drawn as paths.
    if (glyph.image) {
        if (batcher_.full()) flushImages();
        // With the fill bit set, the bitmap is multiplied by the fill paint; without it, it draws
        // in ImageNormal mode with the default paint.
        const bool tinted = modes & FillMode;
        drawImage(glyph.image.get(), tinted ? fillPaint_.get() : defaultPaint_.get(),
                  tinted ? ImageMultiply : ImageNormal, glyphToSurface, fillPaintMatrix, colorTransform());
    } else if (glyph.path) {
        // pathUserToSurface is swapped for the glyph's placement only around this draw, so the
        // scene's path transform is unchanged afterwards.
        const math::Mat3 saved = pathUserToSurface;
        pathUserToSurface = glyphToSurface;
        drawPath(glyph.path.get(), modes);
        pathUserToSurface = saved;
    }
}

void Context::drawGlyph(const Font* font, int32_t code, int modes) {
    if (!font) return;
    const Glyph* glyph = font->findGlyph(code);
    if (!glyph) return;
    // Shifts by the negative bearing so the glyph's origin lands on the origin of
    // glyphUserToSurface.
    drawGlyphAt(*glyph, glyphUserToSurface * math::Mat3::translation(-glyph->bearing.x, -glyph->bearing.y), modes);
}

void Context::drawGlyphs(const Font* font, std::span<const int32_t> codes, int modes) {
    if (!font) return;
    math::Vec2 pen;
    for (int32_t code : codes) {
        const Glyph* glyph = font->findGlyph(code);
        // A code with no glyph ends the run, and later codes are not drawn.
        if (!glyph) break;
        // Example: pen (10, 0) and bearing (1, 8) place the glyph at (9, -8); the pen then moves
        // on by the glyph's advance.
        const math::Vec2 at = pen - glyph->bearing;
        drawGlyphAt(*glyph, glyphUserToSurface * math::Mat3::translation(at.x, at.y), modes);
        pen = pen + glyph->advance;
    }
}

void Context::clearScissorMask() {
    // Ignored during mask definition. Queued images and the pending colour clear go first, so they
    // are not lost or reordered behind this clear.
    if (scissorDefining_ || !device_) return;
    if (batcher_.pending()) flushImages();
    applyPendingClear();
    if (device_->currentFramebuffer()) {
        device_->clearDepthStencilBuffer(1.0f, 0);
    } else {
        device_->clear(true);
    }
    // Marks the stencil fresh, so freshenStencil does not clear it again this frame.
    stencilStale_ = false;
}

void Context::applyPendingClear() {
    // The flag drops before the clear, so the clear is made at most once per frame.
    if (!clearPending_) return;
    clearPending_ = false;
    // Clears colour only; depth and stencil are left to freshenStencil or clearScissorMask.
    device_->clearColorBuffer(clearColor.x, clearColor.y, clearColor.z, clearColor.w);
}

void Context::freshenStencil() {
    if (!stencilStale_) return;
    // The scissor test is off and every stencil write mask in use covers
    // the mask bit, so this clears what the masks read.
    device_->clearDepthStencilBuffer(1.0f, 0);
    stencilStale_ = false;
}

void Context::beginScissorMask() {
    // A second begin while a mask is being defined is ignored.
    if (scissorDefining_ || !device_) return;
    // Images queued before the mask are drawn into colour now, not into the mask.
    if (batcher_.pending()) flushImages();
    applyPendingClear();
    // Mask bits left by an earlier frame are cleared before new ones are written.
    freshenStencil();
    scissorDefining_ = true;
    // Colour writes go off, so every draw until endScissorMask marks the stencil only.
    blendState_.writeRed = blendState_.writeGreen = blendState_.writeBlue = blendState_.writeAlpha = false;
    device_->setBlendState(blendState_);
    depthStencilState_.depthWrite = false;
    depthStencilState_.stencilTest = true;
    depthStencilState_.stencilRef = 1;
    depthStencilState_.stencilMask = 1;
    // Always passes, and Replace writes ref 1 into mask bit 1 for every sample a draw touches.
    depthStencilState_.stencilFunc = rend::CompareFunc::Always;
    depthStencilState_.stencilFail = depthStencilState_.depthFail = depthStencilState_.depthPass =
        rend::StencilOp::Replace;
    applyDepthStencil();
}

void Context::endScissorMask() {
    if (!scissorDefining_ || !device_) return;
    // The queued rectangles are drawn first, then the queued images, both while colour writes are
    // off and the stencil still replaces.
    rectangles_.draw(*device_, shaderCache_.getScissorProgram());
    if (batcher_.pending()) flushImages();
    scissorDefining_ = false;
    // Colour writes come back on, and blendState_ keeps the mode it had before the mask.
    blendState_.writeRed = blendState_.writeGreen = blendState_.writeBlue = blendState_.writeAlpha = true;
    device_->setBlendState(blendState_);
    depthStencilState_ = plainDepthStencil();
    applyDepthStencil();
}

void Context::enableScissor() {
    // Ignored while a mask is being defined or when clipping is already on.
    if (scissorDefining_ || scissorActive_ || !device_) return;
    // Images queued before clipping are drawn unclipped first.
    if (batcher_.pending()) flushImages();
    applyPendingClear();
    freshenStencil();
    scissorActive_ = true;
    depthStencilState_.depthFunc = rend::CompareFunc::Less;
    // The depth test stays off, so only the stencil test clips.
    depthStencilState_.depthTest = false;
    depthStencilState_.depthWrite = false;
    depthStencilState_.stencilTest = true;
    depthStencilState_.stencilRef = 1;
    depthStencilState_.stencilMask = 1;
    // Equal with ref 1 and mask 1 passes only the samples whose mask bit beginScissorMask set;
    // Keep leaves the mask unchanged by clipped draws.
    depthStencilState_.stencilFunc = rend::CompareFunc::Equal;
    depthStencilState_.stencilFail = depthStencilState_.depthFail = depthStencilState_.depthPass =
        rend::StencilOp::Keep;
    applyDepthStencil();
}

void Context::disableScissor() {
    if (scissorDefining_ || !scissorActive_ || !device_) return;
    // Images queued under the clip are drawn before it is lifted, so they stay clipped.
    if (batcher_.pending()) flushImages();
    scissorActive_ = false;
    depthStencilState_ = plainDepthStencil();
    applyDepthStencil();
}

} // namespace tyx::vg
