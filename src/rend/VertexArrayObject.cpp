/*
 * Wraps a GL vertex array object with repeatable creation and deletion. It also keeps a
 * process-wide cache, reached through instance and replaced through install, that stores vertex
 * arrays by program id and by mesh id in two separate tables.
 */
#include "rend/VertexArrayObject.h"

#include "core/MurmurHash.h"
#include "rend/DeviceError.h"

namespace tyx::rend {

namespace {

constexpr const char* sourceName = "rend\\VertexArrayObject";

core::Ref<VAOCache>& vaoCache() {
    // A function-local static, so the reference exists on first use; it stays empty until install
    // is called.
    static core::Ref<VAOCache> cache;
    return cache;
}

} // namespace

VertexArrayObject::~VertexArrayObject() { terminate(); }

bool VertexArrayObject::initiate() {
    // A second call keeps the existing name.
    if (name_ == 0) {
        glGenVertexArrays(1, &name_);
        TYX_CHECK_GL("tyx::rend::VertexArrayObject::initiate");
    }
    return name_ != 0;
}

void VertexArrayObject::terminate() {
    if (name_ == 0) return;
    glDeleteVertexArrays(1, &name_);
    TYX_CHECK_GL("tyx::rend::VertexArrayObject::terminate");
    // Reset so that the destructor after an explicit terminate deletes nothing.
    name_ = 0;
}

void VertexArrayObject::bind() {
    glBindVertexArray(name_);
    TYX_CHECK_GL("tyx::rend::VertexArrayObject::bind");
}

void VertexArrayObject::unbind() {
    glBindVertexArray(0);
    TYX_CHECK_GL("tyx::rend::VertexArrayObject::unbind");
}

VAOCache* VAOCache::instance() { return vaoCache().get(); }
void VAOCache::install(VAOCache* cache) { vaoCache() = cache; }

bool VAOCache::insertForProgram(uint64_t id, VertexArrayObject* vao) {
    // The entry is keyed by the id's hash with the id stored alongside; true when the table
    // returns the new entry.
    return byProgram_.insert(core::hashIdentifier(id), id, core::Ref<VertexArrayObject>(vao)) != nullptr;
}
bool VAOCache::insertForMesh(uint64_t id, VertexArrayObject* vao) {
    return byMesh_.insert(core::hashIdentifier(id), id, core::Ref<VertexArrayObject>(vao)) != nullptr;
}
VertexArrayObject* VAOCache::findForProgram(uint64_t id) {
    auto* ref = byProgram_.find(core::hashIdentifier(id));
    return ref ? ref->get() : nullptr;
}
VertexArrayObject* VAOCache::findForMesh(uint64_t id) {
    auto* ref = byMesh_.find(core::hashIdentifier(id));
    return ref ? ref->get() : nullptr;
}

} // namespace tyx::rend
