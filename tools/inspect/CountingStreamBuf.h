#pragma once

#include <cstdint>
#include <ios>
#include <streambuf>

namespace tyx::tools {

// Reads through another stream buffer and counts the bytes taken, so that a
// failed load can say where it stopped, also in a gzip stream (which cannot
// tell its own position). Asking for the current position (tellg) answers
// the count; every other seek fails.
class CountingStreamBuf : public std::streambuf {
public:
    explicit CountingStreamBuf(std::streambuf& source) : source_(source) {}

    // Bytes handed to the reader so far.
    uint64_t position() const { return base_ + uint64_t(gptr() - eback()); }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode mode) override;
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(off_type(-1)); }

private:
    std::streambuf& source_;
    char buffer_[4096];
    uint64_t base_ = 0; // bytes before the buffer's start
};

} // namespace tyx::tools
