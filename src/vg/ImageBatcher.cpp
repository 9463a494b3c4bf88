/*
 * Two batchers of screen quads that share one index pattern, built by quadIndices. ImageBatcher
 * keeps a Record for each image quad, with its transforms, image, paint and index range, and
 * writes the quad's four textured vertices into a CPU array. upload() sends those vertices to the
 * vertex buffer picked by next_, and advance() drops the batch and moves on to the next of
 * bufferCount buffers. RectangleRenderer gathers position-only quads and draws them all in one
 * indexed call with the scissor program, then empties its list. initiate() must succeed before any
 * other call, and terminate() releases the device buffers.
 */
#include "vg/Context.h"

namespace tyx::vg {

namespace {

// Indices of `quads` quads: 4q, 4q+1, 4q+2 and 4q, 4q+2, 4q+3.
std::vector<uint16_t> quadIndices(int quads) {
    // For quads = 2 this gives 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7: two triangles per quad over its
    // four consecutive vertices.
    std::vector<uint16_t> indices;
    indices.reserve(size_t(quads) * 6);
    for (int q = 0; q < quads; ++q)
        for (int corner : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(4 * q + corner));
    return indices;
}

} // namespace

bool ImageBatcher::initiate() {
    // The index pattern is filled once as StaticDraw and serves every batch, because every quad
    // has the same vertex order.
    indexBuffer_ = rend::IndexBuffer::create(2);
    // An early false leaves any buffers made so far in place; terminate() resets them.
    if (!indexBuffer_) return false;
    const std::vector<uint16_t> indices = quadIndices(quadCapacity);
    indexBuffer_->refill(int64_t(indices.size() * sizeof(uint16_t)), indices.data(), rend::BufferUsage::StaticDraw);
    for (auto& buffer : buffers_) {
        buffer = rend::VertexBuffer::create();
        if (!buffer) return false;
        // Positions are read from byte 0 and texture coordinates from byte 8 of each Vertex.
        buffer->addAttribute(rend::VertexSemantic::Position, 0, 2, 8);
        buffer->addAttribute(rend::VertexSemantic::Texcoord, 8, 2, 8);
        buffer->setStride(sizeof(Vertex));
        // Only the size is set here, with no data; upload() supplies the vertices every batch.
        buffer->refill(vertexBufferBytes, nullptr, rend::BufferUsage::DynamicDraw);
    }
    // The array is sized to full capacity up front, so add() writes by index, and its size is the
    // bound that add() checks.
    vertices_.assign(size_t(vertexCapacity), Vertex{});
    records_.reserve(size_t(quadCapacity));
    next_ = 0;
    vertexCount_ = 0;
    indexCount_ = 0;
    return true;
}

void ImageBatcher::terminate() {
    // Records and counts are dropped first, so no Record outlives the buffers.
    drop();
    indexBuffer_.reset();
    for (auto& buffer : buffers_)
        buffer.reset();
    vertices_.clear();
    vertices_.shrink_to_fit();
    records_.shrink_to_fit();
}

void ImageBatcher::add(Image& image, Paint& paint, ImageMode mode, const math::Mat3& userToSurface,
                       const math::Mat3& surfaceToPaint, const ColorTransform& colorTransform) {
    // A quad that does not fit is silently skipped: when full() says so or fewer than four vertex
    // slots remain.
    if (full() || vertices_.size() < size_t(vertexCount_ + 4)) return;
    Record& r = records_.emplace_back();
    r.userToSurface = userToSurface;
    r.surfaceToPaint = surfaceToPaint;
    r.colorTransform = colorTransform;
    r.image = &image;
    r.paint = &paint;
    r.mode = mode;
    // The n-th record covers indices 6n to 6n + 5, which quadIndices points at vertices 4n to 4n +
    // 3. For n = 2, firstIndex is 12 and the indices are 8, 9, 10, 8, 10, 11.
    r.firstIndex = indexCount_;
    r.indexCount = 6;
    indexCount_ += 6;
    const auto& q = image.quad();
    // The quad is read as corner0, uv0, corner1, uv1, so these are the two opposite corners and
    // their texture coordinates.
    const math::Vec2 p0 = q[0], t0 = q[1], p1 = q[2], t1 = q[3];
    Vertex* v = &vertices_[size_t(vertexCount_)];
    // The corners go round the rectangle, (x0, y0), (x1, y0), (x1, y1), (x0, y1), so the triangles
    // 0-1-2 and 0-2-3 cover it exactly.
    v[0] = {{p0.x, p0.y}, {t0.x, t0.y}};
    v[1] = {{p1.x, p0.y}, {t1.x, t0.y}};
    v[2] = {{p1.x, p1.y}, {t1.x, t1.y}};
    v[3] = {{p0.x, p1.y}, {t0.x, t1.y}};
    vertexCount_ += 4;
}

void ImageBatcher::drop() {
    records_.clear();
    vertexCount_ = 0;
    indexCount_ = 0;
}

void ImageBatcher::upload(rend::Device& device) {
    // Only the vertexCount_ vertices written in this batch are sent, into the buffer selected by
    // next_.
    device.uploadBuffer(*currentBuffer(), int64_t(vertexCount_) * int64_t(sizeof(Vertex)), vertices_.data(),
                        rend::BufferUsage::DynamicDraw);
}

void ImageBatcher::advance() {
    drop();
    // With bufferCount = 3, next_ runs 0, 1, 2, 0, and so on; the batch is dropped before the next
    // buffer is used.
    next_ = (next_ + 1) % bufferCount;
}

bool RectangleRenderer::initiate() {
    vertexBuffer_ = rend::VertexBuffer::create();
    indexBuffer_ = rend::IndexBuffer::create(2);
    if (!vertexBuffer_ || !indexBuffer_) return false;
    vertexBuffer_->addAttribute(rend::VertexSemantic::Position, 0, 2, 8);
    vertexBuffer_->setStride(sizeof(math::Vec2));
    vertexBuffer_->refill(32768, nullptr, rend::BufferUsage::DynamicDraw);
    // This is the same pattern as ImageBatcher's, so every 4 queued vertices are drawn as two
    // triangles.
    const std::vector<uint16_t> indices = quadIndices(quadCapacity);
    indexBuffer_->refill(int64_t(indices.size() * sizeof(uint16_t)), indices.data(), rend::BufferUsage::StaticDraw);
    vertices_.reserve(size_t(vertexCapacity));
    return true;
}

void RectangleRenderer::terminate() {
    vertexBuffer_.reset();
    indexBuffer_.reset();
    vertices_.clear();
    vertices_.shrink_to_fit();
}

void RectangleRenderer::addQuad(math::Vec2 a, math::Vec2 b, math::Vec2 c, math::Vec2 d) {
    // When the capacity is reached, the whole quad is dropped; a partial quad is never added.
    if (vertices_.size() + 4 > size_t(vertexCapacity)) return;
    for (math::Vec2 p : {a, b, c, d})
        vertices_.push_back(p);
}

void RectangleRenderer::draw(rend::Device& device, rend::Program* scissorProgram) {
    if (vertices_.empty() || !vertexBuffer_) return;
    // Without the program the queued quads are thrown away, so they do not carry over into the
    // next draw.
    if (!scissorProgram) {
        vertices_.clear();
        return;
    }
    device.uploadBuffer(*vertexBuffer_, int64_t(vertices_.size() * sizeof(math::Vec2)), vertices_.data(),
                        rend::BufferUsage::DynamicDraw);
    // Six indices per four vertices: 8 queued vertices, two quads, draw 12 indices.
    const auto indexCount = GLsizei(vertices_.size() * 6 / 4);
    device.setProgram(scissorProgram);
    device.setVertexBuffer(vertexBuffer_.get());
    device.setIndexBuffer(indexBuffer_.get());
    device.drawElements(GL_TRIANGLES, indexCount);
    vertices_.clear();
}

} // namespace tyx::vg
