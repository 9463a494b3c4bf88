#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>

#include "core/ObjectPool.h"

namespace tyx::core {

// Base of every reference-counted, streamable class.
//
// A new object has reference count 0 and belongs to the first Ref that takes
// it; the drop that brings the count back to 0 destroys it. Counts are plain
// integers: objects live on the one program thread.
//
// Every constructor adds 1 to a process-wide live-object count and every
// destructor subtracts 1, so a balanced program reports the same count at
// start and at exit.
class Object {
public:
    Object();
    Object(const Object& other);
    Object& operator=(const Object& other);
    virtual ~Object();

    // Objects are made and freed through the size-class pool (ObjectPool);
    // the virtual destructor hands delete the size of the whole object.
    static void* operator new(size_t size) { return ObjectPool::allocate(size); }
    static void operator delete(void* storage, size_t size) { ObjectPool::release(storage, size); }
    // Classes aligned beyond the pool's granule use the general heap.
    static void* operator new(size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* storage, size_t, std::align_val_t align) { ::operator delete(storage, align); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Reads the object's own fields. The base reads nothing and reports whether
    // the stream is still free of errors.
    virtual bool readFromStream(std::istream& in);
    // Writes the object's own fields. The base writes nothing.
    virtual bool writeToStream(std::ostream& out) const;

    uint64_t refCount() const { return refCount_; }
    void addRef() { ++refCount_; }
    // Drops one reference; destroys the object when it was the last one.
    void release();

    // Whether the factory may write this object.
    bool isStreamable() const { return streamable_; }
    void setStreamable(bool streamable) { streamable_ = streamable; }

    static uint64_t liveCount();

private:
    uint64_t refCount_ = 0;
    bool streamable_ = true;
};

} // namespace tyx::core
