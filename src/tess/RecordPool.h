#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace tyx::tess {

// Growable pool of trivially copyable records of one type. Records are handed
// out from blocks of `blockRecords` records; a block never moves, so record
// addresses stay valid until reset(). Released records go to a free list.
// reset() makes every record free again but keeps the blocks, so a pool that
// has once held N records serves N records again without allocating.
// (math::BlockPool is a single fixed buffer; the sweep needs a pool that grows
// while records are live.)
template <class T, size_t blockRecords = 512> class RecordPool {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) >= sizeof(void*));

public:
    RecordPool() = default;
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // An uninitialised record.
    T* allocate() {
        if (freeList_) {
            T* record = static_cast<T*>(freeList_);
            std::memcpy(&freeList_, static_cast<const void*>(record), sizeof(void*));
            return record;
        }
        if (cursor_ != blockEnd_) [[likely]]
            return cursor_++;
        return nextBlock();
    }

    // A released record holds the free-list link in its first bytes.
    void release(T* record) {
        std::memcpy(static_cast<void*>(record), &freeList_, sizeof(void*));
        freeList_ = record;
    }

    void reset() {
        started_ = 0;
        cursor_ = blockEnd_ = nullptr;
        freeList_ = nullptr;
    }

    // Gives the blocks back, after a run that used far more than usual.
    void releaseBlocks() {
        reset();
        blocks_.clear();
        blocks_.shrink_to_fit();
    }

    size_t blockCount() const { return blocks_.size(); }
    // Memory of the blocks handed out since the last reset (blocks kept from
    // earlier use but not reached yet do not count).
    size_t bytesInUse() const { return started_ * blockRecords * sizeof(T); }

private:
    // Starts the next block, allocating it when it is new, and hands out its
    // first record.
    [[gnu::noinline]] T* nextBlock() {
        if (started_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<T[]>(blockRecords));
        cursor_ = blocks_[started_++].get();
        blockEnd_ = cursor_ + blockRecords;
        return cursor_++;
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t started_ = 0;     // blocks handed out from since the last reset
    T* cursor_ = nullptr;   // next unused record of the last started block
    T* blockEnd_ = nullptr;
    void* freeList_ = nullptr;
};

} // namespace tyx::tess
