#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>

#include "core/NameTable.h"
#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::rend {

enum class BufferKind : uint8_t {
    Array,
    ElementArray,
    Uniform,
    TransformFeedback,
    Texture,
    DrawIndirect,
    DispatchIndirect,
    AtomicCounter,
    ShaderStorage,
    Query,
    PixelPack,
    PixelUnpack,
    CopyRead,
    CopyWrite
};
enum class BufferUsage : uint8_t {
    StreamDraw,
    StreamRead,
    StreamCopy,
    StaticDraw,
    StaticRead,
    StaticCopy,
    DynamicDraw,
    DynamicRead,
    DynamicCopy
};
enum class MapAccess : uint8_t { ReadOnly, WriteOnly, ReadWrite, None };

// Vertex attribute meaning; its name is the vertex-shader input that receives
// it ("POSITION", ...). Unknown marks an empty layout slot.
enum class VertexSemantic : uint8_t { Position, Normal, Color, Tangent, Texcoord, BoneIndex, BoneWeight, Unknown };
const char* semanticName(VertexSemantic semantic);

GLenum toGL(BufferKind kind);
GLenum toGL(BufferUsage usage);

// One GL buffer name. Usable between initiate and terminate; uploads act on
// the buffer bound to its target, so callers bind first.
class BufferObject : public core::Object {
public:
    explicit BufferObject(BufferKind kind = BufferKind::Array) : kind_(kind) {}
    ~BufferObject() override;

    // glCreateBuffers when no name exists yet. Returns whether a name exists.
    bool initiate();
    void terminate();
    void bind();
    void unbind();
    void unbindBase(GLuint bindingIndex);
    // Re-specifies the store: records `usage` and `byteSize`. `data` may be null.
    void bufferData(int64_t byteSize, const void* data, BufferUsage usage);
    void bufferSubData(int64_t offset, int64_t byteSize, const void* data);
    // Re-specifies the store by the buffer's name (direct state access): no
    // binding changes. Records `usage` and `byteSize`; `data` may be null.
    void store(int64_t byteSize, const void* data, BufferUsage usage);
    // Replaces the whole content: in place when the size is unchanged,
    // otherwise re-specified with the new size and usage. Works by the
    // buffer's name, so no binding changes: the element-array binding
    // belongs to the bound vertex array, and the device skips rebinding a
    // buffer it believes is still bound.
    void refill(int64_t byteSize, const void* data, BufferUsage usage);
    // Maps with the access set by setMapAccess; null on failure.
    void* map();
    bool unmap();

    BufferKind kind() const { return kind_; }
    GLenum target() const { return toGL(kind_); }
    GLuint name() const { return name_; }
    int64_t size() const { return size_; }
    BufferUsage usage() const { return usage_; }
    MapAccess mapAccess() const { return mapAccess_; }
    void setMapAccess(MapAccess access) { mapAccess_ = access; }

private:
    BufferKind kind_;
    MapAccess mapAccess_ = MapAccess::None;
    BufferUsage usage_ = BufferUsage::StaticDraw;
    GLuint name_ = 0;
    int64_t size_ = 0;
};

// A vertex buffer and the layout that Device::setVertexBuffer matches against
// the bound program's attributes by semantic name.
class VertexBuffer : public BufferObject {
public:
    static constexpr int maxAttributes = 7;

    struct Attribute {
        VertexSemantic semantic = VertexSemantic::Unknown;
        int32_t offset = 0; // bytes from the start of a vertex
        int32_t components = 0;
        int32_t byteSize = 0;
    };

    VertexBuffer() : BufferObject(BufferKind::Array) {}
    // A new, initiated buffer; null when GL gave no name.
    static VertexBuffer* create();

    // Fills the next free slot; a full layout ignores further attributes.
    void addAttribute(VertexSemantic semantic, int32_t offset, int32_t components, int32_t byteSize);
    void setStride(int64_t bytes) { stride_ = bytes; }

    int64_t attributeCount() const { return attributeCount_; }
    const Attribute& attribute(int i) const { return attributes_[size_t(i)]; }
    int64_t stride() const { return stride_; }

private:
    std::array<Attribute, maxAttributes> attributes_{};
    int64_t attributeCount_ = 0;
    int64_t stride_ = 0;
};

class IndexBuffer : public BufferObject {
public:
    explicit IndexBuffer(uint8_t indexSize = 2) : BufferObject(BufferKind::ElementArray), indexSize_(indexSize) {}
    // A new, initiated buffer of 1-, 2- or 4-byte indices; null when GL gave no name.
    static IndexBuffer* create(uint8_t indexSize);

    uint8_t indexSize() const { return indexSize_; }

private:
    uint8_t indexSize_;
};

// Process-wide store of named meshes (vertex and index buffers), made and
// released by the device. Nothing in the player stores entries.
class MeshManager : public core::Object {
public:
    MeshManager() : vertexBuffers_(64), indexBuffers_(64) {}

    static MeshManager* instance();
    static void install(MeshManager* manager);

    bool insert(const std::string& name, VertexBuffer* buffer);
    bool insert(const std::string& name, IndexBuffer* buffer);
    VertexBuffer* findVertexBuffer(const std::string& name);
    IndexBuffer* findIndexBuffer(const std::string& name);

private:
    core::NameTable<core::Ref<VertexBuffer>> vertexBuffers_;
    core::NameTable<core::Ref<IndexBuffer>> indexBuffers_;
};

} // namespace tyx::rend
