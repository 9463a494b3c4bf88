/*
 * Carves one buffer from the object pool into equal blocks, each a Header followed by the payload
 * rounded up to 8 bytes, and threads the free blocks into a list through Header::next. reserve
 * replaces the buffer and calls reset; allocate and release pop and push the head of that list and
 * switch the block's tag between freeTag and usedTag.
 */
#include "math/BlockPool.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <new>

namespace tyx::math {

BlockPool::BlockPool(size_t payloadSize, bool zeroFill)
    : payloadSize_(payloadSize), blockSize_(sizeof(Header) + (payloadSize + 7) / 8 * 8), zeroFill_(zeroFill) {}

void BlockPool::reserve(size_t blocks) {
    // Throws rather than letting blocks times blockSize_ wrap.
    if (blocks > std::numeric_limits<size_t>::max() / blockSize_) throw std::bad_alloc();
    const size_t bytes = blocks * blockSize_;
    buffer_ = std::unique_ptr<std::byte[], detail::PoolRelease>(
        blocks ? static_cast<std::byte*>(core::ObjectPool::allocate(bytes)) : nullptr, detail::PoolRelease{bytes});
    blockCount_ = blocks;
    reset();
}

void BlockPool::reset() {
    freeList_ = nullptr;
    // Walking from the last block back and pushing each leaves the lowest address at the head.
    for (size_t i = blockCount_; i-- > 0;) {
        auto* header = reinterpret_cast<Header*>(buffer_.get() + i * blockSize_);
        header->tag = freeTag;
        header->next = freeList_;
        freeList_ = header;
    }
}

void* BlockPool::allocate() {
    Header* header = freeList_;
    if (!header) return nullptr;
    freeList_ = header->next;
    header->tag = usedTag;
    header->next = nullptr;
    void* payload = header + 1;
    // With zeroFill_ set, every allocation clears its payload, not only the first use of a block.
    if (zeroFill_) std::memset(payload, 0, payloadSize_);
    return payload;
}

void BlockPool::release(void* payload) {
    if (!payload) return;
    // The header sits directly before the payload, one Header back.
    Header* header = static_cast<Header*>(payload) - 1;
    assert(header->tag == usedTag);
    header->tag = freeTag;
    header->next = freeList_;
    freeList_ = header;
}

uint64_t BlockPool::tagOf(const void* payload) { return (static_cast<const Header*>(payload) - 1)->tag; }

} // namespace tyx::math
