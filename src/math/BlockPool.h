#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ObjectPool.h"

namespace tyx::math {

// Fixed-size block allocator over one contiguous buffer. Each block is a
// 64-bit state tag, a link and the payload; free blocks form a list.
// Payloads are 8-byte aligned and hold trivially copyable records.
// A default pool owns no buffer and hands out nothing.
namespace detail {
// Gives a buffer of `bytes` bytes back to the object pool.
struct PoolRelease {
    size_t bytes = 0;
    void operator()(std::byte* buffer) const { core::ObjectPool::release(buffer, bytes); }
};
} // namespace detail

class BlockPool {
public:
    static constexpr uint64_t freeTag = 0xBA5CE700CA5E0001ull;
    static constexpr uint64_t usedTag = 0xBA5CE700CA5E0002ull;

    explicit BlockPool(size_t payloadSize = 8, bool zeroFill = false);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Frees the old buffer and allocates room for `blocks` blocks, all free.
    void reserve(size_t blocks);
    // Chains every block into the free list in address order.
    void reset();
    // A payload, or nullptr when no block is free.
    void* allocate();
    // Returns a payload obtained from allocate() to the free list.
    void release(void* payload);

    bool hasFree() const { return freeList_ != nullptr; }
    size_t blockCount() const { return blockCount_; }
    size_t payloadSize() const { return payloadSize_; }
    // The tag of the block that holds `payload` (for checks and tests).
    static uint64_t tagOf(const void* payload);

private:
    struct Header {
        uint64_t tag;
        Header* next;
    };

    // The buffer comes from the object pool: envelopes read from a file
    // each hold a small one.
    std::unique_ptr<std::byte[], detail::PoolRelease> buffer_;
    size_t blockCount_ = 0;
    size_t payloadSize_;
    size_t blockSize_;
    bool zeroFill_;
    Header* freeList_ = nullptr;
};

} // namespace tyx::math
