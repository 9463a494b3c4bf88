#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace tyx::tess {

// Append-only array of trivially copyable values stored in chunks of
// 2^chunkShift values. Growth never copies what is stored (a vector doubling
// a large list briefly holds three times its size), values keep their
// addresses until clear(), and clear() keeps the chunks so that a warm array
// appends without allocating.
template <class T, unsigned chunkShift = 14> class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr size_t chunkSize = size_t(1) << chunkShift;

    ChunkedArray() = default;
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](size_t i) {
        assert(i < size_);
        return chunks_[i >> chunkShift][i & (chunkSize - 1)];
    }
    const T& operator[](size_t i) const {
        assert(i < size_);
        return chunks_[i >> chunkShift][i & (chunkSize - 1)];
    }

    // May throw std::bad_alloc when a new chunk is needed; the array is then
    // unchanged.
    void push_back(const T& value) {
        if (cursor_ == chunkEnd_) [[unlikely]]
            nextChunk();
        *cursor_++ = value;
        ++size_;
    }

    void clear() {
        size_ = 0;
        cursor_ = chunkEnd_ = nullptr;
    }

    // Gives every chunk back.
    void releaseChunks() {
        clear();
        chunks_.clear();
        chunks_.shrink_to_fit();
    }

    // Memory of the chunks the current values occupy.
    size_t bytesInUse() const { return ((size_ + chunkSize - 1) >> chunkShift) * chunkSize * sizeof(T); }

    // Copies the values to `out[0, size())` (which the caller has sized).
    // With `release`, each chunk is freed once copied, so that a large list
    // is never held twice in full; the array is then empty and owns nothing.
    void moveTo(T* out, bool release) {
        size_t left = size_;
        for (size_t c = 0; left > 0; ++c) {
            const size_t n = left < chunkSize ? left : chunkSize;
            std::copy_n(chunks_[c].get(), n, out);
            out += n;
            left -= n;
            if (release) chunks_[c].reset();
        }
        if (release) releaseChunks();
    }

private:
    // Moves the cursor to the chunk that value size_ goes to, allocating it
    // when it is new.
    [[gnu::noinline]] void nextChunk() {
        const size_t c = size_ >> chunkShift;
        if (c == chunks_.size()) {
            chunks_.reserve(c + 1);
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(chunkSize));
        }
        cursor_ = chunks_[c].get();
        chunkEnd_ = cursor_ + chunkSize;
    }

    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t size_ = 0;
    T* cursor_ = nullptr; // where the next value goes, in the last chunk in use
    T* chunkEnd_ = nullptr;
};

} // namespace tyx::tess
