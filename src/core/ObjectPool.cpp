#include "core/ObjectPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TYX_OBJECT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TYX_OBJECT_POOL 0
#endif
#endif
#ifndef TYX_OBJECT_POOL
#define TYX_OBJECT_POOL 1
#endif

namespace tyx::core {

namespace {

struct FreeSlot {
    FreeSlot* next;
};

constexpr size_t classCount = ObjectPool::largest / ObjectPool::granule;

// Plain data set to zero before any constructor runs: objects made during
// static initialisation find the pool ready.
struct PoolState {
    FreeSlot* free[classCount];
    char* cut;    // next unused byte of the current chunk
    char* cutEnd; // end of the current chunk
    size_t reserved;
};
constinit PoolState pool{};

size_t classOf(size_t size) { return size == 0 ? 0 : (size - 1) / ObjectPool::granule; }

// A new chunk aligned to its size, so that the kernel can back it with huge
// pages (asked for, not required).
char* newChunk() {
    constexpr size_t size = ObjectPool::chunkSize;
    void* mapped = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* base = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + size - 1) & ~uintptr_t(size - 1));
    if (aligned > base) munmap(base, size_t(aligned - base));
    if (char* tail = aligned + size; tail < base + 2 * size) munmap(tail, size_t(base + 2 * size - tail));
#ifdef MADV_HUGEPAGE
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
    pool.reserved += size;
    return aligned;
}

} // namespace

bool ObjectPool::enabled() { return TYX_OBJECT_POOL != 0; }

void* ObjectPool::allocate(size_t size) {
    if (!TYX_OBJECT_POOL || size > largest) return ::operator new(size);
    const size_t index = classOf(size);
    if (FreeSlot* slot = pool.free[index]) {
        pool.free[index] = slot->next;
        return slot;
    }
    const size_t rounded = (index + 1) * granule;
    if (size_t(pool.cutEnd - pool.cut) < rounded) {
        // The rest of the old chunk (less than one slot of this size) is
        // left unused.
        pool.cut = newChunk();
        pool.cutEnd = pool.cut + chunkSize;
    }
    void* slot = pool.cut;
    pool.cut += rounded;
    return slot;
}

void ObjectPool::release(void* storage, size_t size) {
    if (!storage) return;
    if (!TYX_OBJECT_POOL || size > largest) {
        ::operator delete(storage);
        return;
    }
    const size_t index = classOf(size);
    auto* slot = static_cast<FreeSlot*>(storage);
    slot->next = pool.free[index];
    pool.free[index] = slot;
}

size_t ObjectPool::reservedBytes() { return pool.reserved; }

} // namespace tyx::core
