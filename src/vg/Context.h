#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/CPUProfiler.h"
#include "core/Object.h"
#include "core/ProfilerWithStatistics.h"
#include "core/Ref.h"
#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Vec.h"
#include "rend/Device.h"
#include "rend/GPUProfiler.h"
#include "rend/RenderState.h"
#include "rend/Sampler.h"
#include "vg/DeviceTextureUploader.h"
#include "vg/Font.h"
#include "vg/Image.h"
#include "vg/Paint.h"
#include "vg/Path.h"
#include "vg/PathCache.h"
#include "vg/ShaderCache.h"

namespace tyx::vg {

// The colour transform applied last by the ColorXform variants:
// colour x scale + bias, in premultiplied colour.
struct ColorTransform {
    math::Vec4 scale{1, 1, 1, 1};
    math::Vec4 bias{0, 0, 0, 0};
    bool enabled = false;
};

// The 19 blend modes (premultiplied colours). Numbers above 18 act as 18.
rend::BlendState blendStateOfMode(uint8_t mode);

// Whether `path` is one convex quadrilateral of straight lines that, placed
// by `userToSurface`, holds the whole 1280 x 720 surface: its fill then
// covers every sample of the target.
bool quadCoversSurface(const Path& path, const math::Mat3& userToSurface);

// Queues textured rectangles and draws them in batches: up to 1024 quads of
// 16-byte vertices (position, texture coordinate) per batch, uploaded with one
// buffer call into the next of four vertex buffers in turn, so a buffer is
// not rewritten while the GPU may still read the previous batch from it.
class ImageBatcher {
public:
    static constexpr int quadCapacity = 1024;
    static constexpr int vertexCapacity = quadCapacity * 4;
    static constexpr int indexCapacity = quadCapacity * 6;
    static constexpr int bufferCount = 4;
    static constexpr int64_t vertexBufferBytes = 65536;

    struct Vertex {
        math::Vec2 position;
        math::Vec2 texcoord;
    };
    struct Record {
        math::Mat3 userToSurface;
        math::Mat3 surfaceToPaint;
        ColorTransform colorTransform;
        core::Ref<Image> image;
        core::Ref<Paint> paint;
        ImageMode mode = ImageMode::Normal;
        int32_t firstIndex = 0;
        int32_t indexCount = 6;
    };

    bool initiate();
    void terminate();

    bool full() const { return records_.size() >= size_t(quadCapacity) || indexCount_ + 6 > indexCapacity; }
    bool pending() const { return !records_.empty(); }
    size_t pendingCount() const { return records_.size(); }
    void add(Image& image, Paint& paint, ImageMode mode, const math::Mat3& userToSurface,
             const math::Mat3& surfaceToPaint, const ColorTransform& colorTransform);
    // Drops the pending records without drawing them.
    void drop();

    const std::vector<Record>& records() const { return records_; }
    std::span<const Vertex> vertices() const { return {vertices_.data(), size_t(vertexCount_)}; }
    rend::VertexBuffer* currentBuffer() const { return buffers_[size_t(next_)].get(); }
    int currentBufferIndex() const { return next_; }
    rend::IndexBuffer* indexBuffer() const { return indexBuffer_.get(); }
    // Uploads the pending vertices into the current buffer.
    void upload(rend::Device& device);
    // Empties the queue and moves on to the next buffer.
    void advance();

private:
    core::Ref<rend::IndexBuffer> indexBuffer_;
    std::array<core::Ref<rend::VertexBuffer>, bufferCount> buffers_;
    int next_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<Record> records_;
    int32_t vertexCount_ = 0;
    int32_t indexCount_ = 0;
};

// Quads of surface positions drawn into the stencil buffer with the Scissor
// program while a scissor mask is defined.
class RectangleRenderer {
public:
    static constexpr int quadCapacity = 1024;
    static constexpr int vertexCapacity = 4096;

    bool initiate();
    void terminate();
    // Queues the four corners of a quad (surface units); ignored when full.
    void addQuad(math::Vec2 a, math::Vec2 b, math::Vec2 c, math::Vec2 d);
    bool empty() const { return vertices_.empty(); }
    // Empties the queue without drawing it.
    void drop() { vertices_.clear(); }
    // Draws and empties the queue; nothing without the program.
    void draw(rend::Device& device, rend::Program* scissorProgram);

private:
    core::Ref<rend::VertexBuffer> vertexBuffer_;
    core::Ref<rend::IndexBuffer> indexBuffer_;
    std::vector<math::Vec2> vertices_;
};

// The vector renderer the scene draws through: paths from the path cache
// with the paint's shader variant, images in batches, glyphs, blend modes,
// colour transforms and scissor masks in the stencil buffer. The surface is
// 1280 x 720 units, origin top left, y down, whatever the pixel size of the
// target it is drawn into (setTargetSize).
//
// Use: initiate once with the device (a GL context current), then per frame
// beginFrame, the draws, endFrame; terminate at shutdown. Pending images are
// flushed before any other draw or state change, so everything reaches the
// target in call order. Paths and paints drawn must outlive the frame; the
// path cache keeps a reference to every path it holds until evicted.
class Context : public core::Object {
public:
    static constexpr int surfaceWidth = 1280;
    static constexpr int surfaceHeight = 720;
    static constexpr uint8_t blendModeCount = 19;
    enum DrawModes : int { FillMode = 1, StrokeMode = 2 };
    static constexpr ImageMode ImageNormal = ImageMode::Normal;
    static constexpr ImageMode ImageMultiply = ImageMode::Multiply;
    static constexpr ImageMode ImageStencil = ImageMode::Stencil;

    Context();
    ~Context() override;

    bool initiate(rend::Device* device);
    void terminate();
    void resetProjection();
    // Pixel size of the target the surface is drawn into (1280 x 720 by
    // default): the viewport covers it, and paths are flattened for the
    // larger of its two surface-to-target scales. Sizes below 1 count as 1.
    void setTargetSize(int width, int height);
    int targetWidth() const { return targetWidth_; }
    int targetHeight() const { return targetHeight_; }
    // Target pixels per surface unit (the larger of the two axes); 1 at
    // 1280 x 720. Path geometry is built at the drawing scale times this.
    float targetScale() const { return targetScale_; }
    void beginFrame();
    void endFrame();
    // Draws over what the current target already holds, into its rectangle
    // (x, y, width, height) in pixels, with the surface's 1280 x 720 units
    // mapped onto it: nothing is cleared and the frame's profilers are left
    // alone. The draws go between the two calls, after endFrame.
    void beginOverlay(int x, int y, int width, int height);
    void endOverlay();
    // Drops pending images undrawn and clears the path cache.
    void resetCaches();

    void setBlendMode(uint8_t mode);
    uint8_t blendMode() const { return blendMode_; }
    const rend::BlendState& blendState() const { return blendState_; }
    // modes bit 1: the fill paint, bit 2: the stroke paint; null selects the
    // default (opaque white) paint.
    void setPaint(int modes, Paint* paint);
    Paint* fillPaint() const { return fillPaint_.get(); }
    Paint* strokePaint() const { return strokePaint_.get(); }
    Paint* defaultPaint() const { return defaultPaint_.get(); }

    void drawPath(Path* path, int modes);
    // Builds the geometry without drawing: at `scale` when above 0, otherwise
    // at the scale of pathUserToSurface; either times targetScale(), as
    // drawPath builds it.
    void precachePath(Path* path, int modes, float scale);
    void evictPath(Path* path);

    void drawImage(Image* image, Paint* paint, ImageMode mode, const math::Mat3& userToSurface,
                   const math::Mat3& paintMatrix, const ColorTransform& colorTransform);
    void flushImages();

    void drawGlyph(const Font* font, int32_t code, int modes);
    void drawGlyphs(const Font* font, std::span<const int32_t> codes, int modes);

    // The stencil of a framebuffer target is cleared when a frame first uses
    // a mask (begin or enable), not at beginFrame: frames without masks
    // leave depth and stencil untouched. The window's are cleared with its
    // colour at beginFrame.
    void clearScissorMask();
    void beginScissorMask();
    void endScissorMask();
    void enableScissor();
    void disableScissor();
    bool scissorActive() const { return scissorActive_; }
    bool scissorDefining() const { return scissorDefining_; }
    RectangleRenderer& rectangleRenderer() { return rectangles_; }

    // The current colour transform, as the image records take it.
    ColorTransform colorTransform() const { return {colorXformScale, colorXformBias, colorXformEnabled}; }

    cache::PathCache& pathCache() { return pathCache_; }
    ShaderCache& shaderCache() { return shaderCache_; }
    ImageBatcher& imageBatcher() { return batcher_; }
    DeviceTextureUploader& textureUploader() { return uploader_; }
    rend::Device* device() const { return device_.get(); }
    uint64_t frameCounter() const { return frameCounter_; }
    const math::Mat4& projection() const { return projection_; }
    const core::ProfilerWithStatistics<core::CPUProfiler>* cpuProfiler() const { return cpuProfiler_.get(); }
    const core::ProfilerWithStatistics<rend::GPUProfiler>* gpuProfiler() const { return gpuProfiler_.get(); }
    // Paint sampler of a wrap mode (TextureWrapMode numbering) and filter.
    rend::Sampler* paintSampler(TextureWrapMode wrap, bool linear) const;

    // Set by the scene before a draw; kept until changed.
    math::Mat3 pathUserToSurface;
    math::Mat3 imageUserToSurface;
    // Paint space to the user space of what is drawn: a paint moves, turns
    // and scales with its path or image.
    math::Mat3 fillPaintMatrix;
    math::Mat3 strokePaintMatrix;
    math::Mat3 glyphUserToSurface;
    math::Vec4 colorXformBias{0, 0, 0, 0};
    math::Vec4 colorXformScale{1, 1, 1, 1};
    bool colorXformEnabled = false;
    // Cleared at frame start (premultiplied), when clearColorEnabled.
    math::Vec4 clearColor{0, 0, 0, 0};
    math::Vec4 backgroundColor{0, 0, 0, 0};
    bool clearColorEnabled = true;

private:
    bool createPaintSamplers();
    bool bindPaintProgram(Paint& paint, const math::Mat3& userToSurface, const math::Mat3& surfaceToPaint);
    bool bindPaintUniforms(const VariantUniforms& u, Paint& paint, const math::Mat3& surfaceToPaint);
    void setColorTransformUniforms(const VariantUniforms& u, const ColorTransform& transform);
    void bindPaintSampler(int unit, rend::Sampler* sampler, int& rememberedUnit);
    void unbindPaintSamplers();
    void drawGeometry(Path& path, cache::GeometryKind kind, const math::Mat3& paintMatrix, Paint& paint);
    // Whether a path in `paint` replaces what lies under it in the current
    // blend mode (source over an opaque flat colour, colour transform
    // included), so that it can be drawn with blending off.
    bool coversDestination(const Paint& paint) const;
    void drawGlyphAt(const Glyph& glyph, const math::Mat3& glyphToSurface, int modes);
    void applyDepthStencil();
    // Clears the stencil when it still holds an earlier frame's masks.
    void freshenStencil();
    // The frame's colour clear, when beginFrame left it to the first draw.
    void applyPendingClear();

    core::Ref<rend::Device> device_;
    rend::DepthStencilState depthStencilState_;
    rend::RasterizerState rasterizerState_;
    cache::PathCache pathCache_;
    ImageBatcher batcher_;
    RectangleRenderer rectangles_;
    bool scissorActive_ = false;
    ShaderCache shaderCache_;
    DeviceTextureUploader uploader_;
    std::array<core::Ref<rend::Sampler>, 8> paintSamplers_;
    int rampUnit_ = -1;
    int patternUnit_ = -1;
    rend::BlendState blendState_;
    // Blending off, every channel written: opaque paths in source-over mode.
    const rend::BlendState opaqueBlendState_ = blendStateOfMode(0);
    uint8_t blendMode_ = 1;
    bool scissorDefining_ = false;
    // The stencil still holds what an earlier frame left in it.
    bool stencilStale_ = false;
    // beginFrame's colour clear is still to be made.
    bool clearPending_ = false;
    math::Mat4 projection_;
    math::Mat4 modelView_;
    math::Mat4 modelViewProjection_;
    core::Ref<Paint> defaultPaint_;
    core::Ref<Paint> fillPaint_;
    core::Ref<Paint> strokePaint_;
    std::array<int, 4> viewport_{0, 0, surfaceWidth, surfaceHeight};
    int targetWidth_ = surfaceWidth;
    int targetHeight_ = surfaceHeight;
    float targetScale_ = 1.0f;
    uint64_t frameCounter_ = 0;
    core::Ref<core::ProfilerWithStatistics<core::CPUProfiler>> cpuProfiler_;
    core::Ref<core::ProfilerWithStatistics<rend::GPUProfiler>> gpuProfiler_;
};

} // namespace tyx::vg
