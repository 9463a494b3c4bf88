#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "core/NameTable.h"
#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::rend {

// One GL vertex array object. The device keeps a default one bound so that
// all attribute state lives in it.
class VertexArrayObject : public core::Object {
public:
    ~VertexArrayObject() override;

    bool initiate();
    void terminate();
    void bind();
    void unbind();

    GLuint name() const { return name_; }

private:
    GLuint name_ = 0;
};

// Process-wide cache of vertex arrays keyed by 64-bit identifiers (for
// example a hash of a program and a buffer), made and released by the
// device. Nothing in the player stores entries.
class VAOCache : public core::Object {
public:
    VAOCache() : byProgram_(64), byMesh_(64) {}

    static VAOCache* instance();
    static void install(VAOCache* cache);

    bool insertForProgram(uint64_t id, VertexArrayObject* vao);
    bool insertForMesh(uint64_t id, VertexArrayObject* vao);
    VertexArrayObject* findForProgram(uint64_t id);
    VertexArrayObject* findForMesh(uint64_t id);

private:
    core::NameTable<core::Ref<VertexArrayObject>, uint64_t> byProgram_;
    core::NameTable<core::Ref<VertexArrayObject>, uint64_t> byMesh_;
};

} // namespace tyx::rend
