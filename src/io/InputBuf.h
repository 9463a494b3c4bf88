#pragma once

#include <cstddef>
#include <cstring>
#include <istream>
#include <streambuf>

namespace tyx::io {

// Base of the stream buffers that object streams are read through. Object
// streams read millions of small fields; a field whose bytes already sit in
// the get area is copied from there by an inline call (take), without the
// virtual sgetn of every std::streambuf. Reading past the get area, and
// every stream whose buffer is not an InputBuf, goes through sgetn as before,
// so both read the same bytes and keep one position.
//
// A stream is marked as reading through an InputBuf with attach(); of()
// finds it again. Derived buffers fill the get area in underflow() as any
// std::streambuf does.
class InputBuf : public std::streambuf {
public:
    // Copies `count` bytes when the get area holds them all and moves past
    // them; otherwise takes nothing and returns false.
    bool take(char* bytes, size_t count) {
        if (size_t(egptr() - gptr()) < count) return false;
        std::memcpy(bytes, gptr(), count);
        // The get area is filled in pieces far below INT_MAX.
        gbump(int(count));
        return true;
    }

    // Bytes held in the get area, ready to be taken.
    size_t available() const { return size_t(egptr() - gptr()); }

    // The next `count` bytes in place when the get area holds them all, and
    // moves past them (they stay valid until the next read); otherwise takes
    // nothing and returns nullptr.
    const char* takeSpan(size_t count) {
        if (available() < count) return nullptr;
        const char* bytes = gptr();
        gbump(int(count));
        return bytes;
    }

    // Marks `in` as reading through this buffer (kept in one of the stream's
    // storage words).
    void attach(std::istream& in) { in.pword(slot()) = this; }

    // The buffer `in` was attached to, when the stream still reads through
    // it; nullptr otherwise.
    static InputBuf* of(std::istream& in) {
        auto* buffer = static_cast<InputBuf*>(in.pword(slot()));
        return buffer && in.rdbuf() == buffer ? buffer : nullptr;
    }

private:
    // Taken on first use, so that streams read during static initialisation
    // find it too.
    static int slot() {
        static const int index = std::ios_base::xalloc();
        return index;
    }
};

} // namespace tyx::io
