/*
 * Wraps OpenGL buffer objects, with lookup tables that turn the engine's kind, usage, access and
 * semantic enums into GL values or names, falling back to a default when out of range. A
 * BufferObject gets its GL name in initiate and deletes it in terminate, which the destructor also
 * runs. bufferData, bufferSubData, map and unmap act on whatever buffer is bound to target(), so
 * bind must come first; store and refill address the buffer by name. The VertexBuffer and
 * IndexBuffer factories return nullptr when no name can be made. MeshManager keeps named vertex
 * and index buffers in hash-keyed tables behind one installable shared instance.
 */
#include "rend/BufferObject.h"

#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {

constexpr const char* sourceName = "rend\\BufferObject";

constexpr GLenum bufferTargets[] = {
    GL_ARRAY_BUFFER,          GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER,           GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_TEXTURE_BUFFER,        GL_DRAW_INDIRECT_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_QUERY_BUFFER,         GL_PIXEL_PACK_BUFFER,        GL_PIXEL_UNPACK_BUFFER,
    GL_COPY_READ_BUFFER,      GL_COPY_WRITE_BUFFER};
constexpr GLenum bufferUsages[] = {GL_STREAM_DRAW, GL_STREAM_READ,  GL_STREAM_COPY,  GL_STATIC_DRAW, GL_STATIC_READ,
                                   GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY};
// The trailing 0 is the entry map falls back to for any access value of 3 or more.
constexpr GLenum mapAccesses[] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE, 0};
constexpr const char* semanticNames[] = {"POSITION", "NORMAL",     "COLOR",       "TANGENT",
                                         "TEXCOORD", "BONE_INDEX", "BONE_WEIGHT", "UNKNOWN"};

// A function-local static is built on first use, which avoids depending on static initialisation
// order across files.
core::Ref<MeshManager>& meshManager() {
    static core::Ref<MeshManager> manager;
    return manager;
}

} // namespace

// Out-of-range values give "UNKNOWN", the same text as the table's last entry.
const char* semanticName(VertexSemantic semantic) {
    size_t i = size_t(semantic);
    return i < std::size(semanticNames) ? semanticNames[i] : "UNKNOWN";
}

GLenum toGL(BufferKind kind) {
    size_t i = size_t(kind);
    return i < std::size(bufferTargets) ? bufferTargets[i] : GL_ARRAY_BUFFER;
}

GLenum toGL(BufferUsage usage) {
    size_t i = size_t(usage);
    return i < std::size(bufferUsages) ? bufferUsages[i] : GL_STATIC_DRAW;
}

BufferObject::~BufferObject() { terminate(); }

bool BufferObject::initiate() {
    if (name_ == 0) {
        glCreateBuffers(1, &name_); // created now, so that uploads by name work before any bind
        TYX_CHECK_GL("tyx::rend::BufferObject::initiate");
    }
    // A second call keeps the existing name; the result is false only when glCreateBuffers left
    // the name at 0.
    return name_ != 0;
}

void BufferObject::terminate() {
    if (name_ != 0) {
        glDeleteBuffers(1, &name_);
        TYX_CHECK_GL("tyx::rend::BufferObject::terminate");
    }
    // The size is reset even when there was no name, so a terminated buffer reports 0 bytes until
    // it stores again.
    name_ = 0;
    size_ = 0;
}

void BufferObject::bind() {
    glBindBuffer(target(), name_);
    TYX_CHECK_GL("tyx::rend::BufferObject::bind");
}

void BufferObject::unbind() {
    glBindBuffer(target(), 0);
    TYX_CHECK_GL("tyx::rend::BufferObject::unbind");
}

void BufferObject::unbindBase(GLuint bindingIndex) {
    glBindBufferBase(target(), bindingIndex, 0);
    TYX_CHECK_GL("tyx::rend::BufferObject::unbindBase");
}

// Replaces the whole store of the buffer bound to target(); size_ records the new byte size that
// refill compares against.
void BufferObject::bufferData(int64_t byteSize, const void* data, BufferUsage usage) {
    usage_ = usage;
    glBufferData(target(), GLsizeiptr(byteSize), data, toGL(usage));
    TYX_CHECK_GL("tyx::rend::BufferObject::bufferData");
    size_ = byteSize;
}

// Writes into the existing store and leaves size_ unchanged, so offset plus byteSize must fit
// within the current size.
void BufferObject::bufferSubData(int64_t offset, int64_t byteSize, const void* data) {
    glBufferSubData(target(), GLintptr(offset), GLsizeiptr(byteSize), data);
    TYX_CHECK_GL("tyx::rend::BufferObject::bufferSubData");
}

void BufferObject::store(int64_t byteSize, const void* data, BufferUsage usage) {
    usage_ = usage;
    glNamedBufferData(name_, GLsizeiptr(byteSize), data, toGL(usage));
    TYX_CHECK_GL("tyx::rend::BufferObject::store");
    size_ = byteSize;
}

// The buffer is reallocated only when the size differs. With equal sizes it is overwritten from
// offset 0 and keeps the usage from the last store. Example: a 256-byte buffer refilled with 256
// bytes is updated in place; refilled with 512 bytes, it is reallocated through store.
void BufferObject::refill(int64_t byteSize, const void* data, BufferUsage usage) {
    if (byteSize != size_) {
        store(byteSize, data, usage);
        return;
    }
    glNamedBufferSubData(name_, 0, GLsizeiptr(byteSize), data);
    TYX_CHECK_GL("tyx::rend::BufferObject::refill");
}

void* BufferObject::map() {
    void* p = glMapBuffer(target(), mapAccesses[size_t(mapAccess_) < 4 ? size_t(mapAccess_) : 3]);
    TYX_CHECK_GL("tyx::rend::BufferObject::map");
    return p;
}

bool BufferObject::unmap() {
    GLboolean ok = glUnmapBuffer(target());
    TYX_CHECK_GL("tyx::rend::BufferObject::unmap");
    // glUnmapBuffer returns false when the mapped contents became undefined while mapped, so the
    // data has to be uploaded again.
    return ok == GL_TRUE;
}

// Because the factory deletes the buffer when initiate fails, every non-null result holds a GL
// name.
VertexBuffer* VertexBuffer::create() {
    auto* buffer = new VertexBuffer;
    if (!buffer->initiate()) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

void VertexBuffer::addAttribute(VertexSemantic semantic, int32_t offset, int32_t components, int32_t byteSize) {
    // Attributes beyond maxAttributes are dropped without any report.
    if (attributeCount_ >= maxAttributes) return;
    attributes_[size_t(attributeCount_++)] = Attribute{semantic, offset, components, byteSize};
}

IndexBuffer* IndexBuffer::create(uint8_t indexSize) {
    auto* buffer = new IndexBuffer(indexSize);
    if (!buffer->initiate()) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

MeshManager* MeshManager::instance() { return meshManager().get(); }
void MeshManager::install(MeshManager* manager) { meshManager() = manager; }

// The buffer is wrapped in a Ref before insertion; the result reports whether the table's insert
// returned an entry.
bool MeshManager::insert(const std::string& name, VertexBuffer* buffer) {
    return vertexBuffers_.insert(core::hashName(name), name, core::Ref<VertexBuffer>(buffer)) != nullptr;
}
bool MeshManager::insert(const std::string& name, IndexBuffer* buffer) {
    return indexBuffers_.insert(core::hashName(name), name, core::Ref<IndexBuffer>(buffer)) != nullptr;
}
// The lookup uses only the name's hash, so two names with equal hashes reach the same entry.
VertexBuffer* MeshManager::findVertexBuffer(const std::string& name) {
    auto* ref = vertexBuffers_.find(core::hashName(name));
    return ref ? ref->get() : nullptr;
}
IndexBuffer* MeshManager::findIndexBuffer(const std::string& name) {
    auto* ref = indexBuffers_.find(core::hashName(name));
    return ref ? ref->get() : nullptr;
}

} // namespace tyx::rend
