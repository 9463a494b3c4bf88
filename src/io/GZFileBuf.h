#pragma once

#include <cstdint>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "io/InputBuf.h"

namespace tyx::io {

// Stream buffer over a zlib file. Reading also takes uncompressed files
// (zlib reads them transparently). Positions cannot be told or set: every
// seek answers -1.
class GZFileBuf : public InputBuf {
public:
    static constexpr std::streamsize defaultBufferSize = 512;
    // Reading stops (end of file, with a log line) after this many inflated
    // bytes, so that a small compressed file cannot stand for an unbounded
    // one. Real demos are far smaller.
    static constexpr uint64_t defaultReadLimit = uint64_t(1) << 30;

    GZFileBuf();
    ~GZFileBuf() override;
    GZFileBuf(const GZFileBuf&) = delete;
    GZFileBuf& operator=(const GZFileBuf&) = delete;

    // Opens `path` for reading (std::ios::in, mode "r") or writing (std::ios::out,
    // mode "wb"). Fails when already open. Returns this buffer, or nullptr.
    GZFileBuf* open(const std::string& path, std::ios::openmode mode);
    // Flushes pending output and closes the file. Returns this buffer, or
    // nullptr when it was not open or zlib reported an error.
    GZFileBuf* close();
    bool isOpen() const { return open_; }
    // The most bytes reading gives; readLimitHit() tells that it cut a file.
    void setReadLimit(uint64_t bytes) { readLimit_ = bytes; }
    bool readLimitHit() const { return readLimitHit_; }
    // zlib's complaint when reading stopped at a damaged stream (a wrong
    // check value, a stream cut before its trailer); empty otherwise. A
    // reader that stops before the end of the stream never meets the
    // trailer: reading on to the end of file checks it.
    const std::string& streamError() const { return streamError_; }

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize showmanyc() override;
    std::streambuf* setbuf(char_type* buffer, std::streamsize size) override;
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(off_type(-1)); }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(off_type(-1)); }

private:
    bool flushOutput();
    void prepareBuffer();
    void noteStreamError();

    void* file_ = nullptr; // gzFile
    std::ios::openmode mode_ = {};
    bool open_ = false;
    char* buffer_ = nullptr;
    std::streamsize bufferSize_ = defaultBufferSize;
    std::unique_ptr<char[]> ownedBuffer_;
    uint64_t readLimit_ = defaultReadLimit;
    uint64_t bytesRead_ = 0;
    bool readLimitHit_ = false;
    std::string streamError_;
};

// Input stream over a GZFileBuf, attached to it for fast field reads. A failed open sets the fail flag, so every
// read fails.
class GZInputStream : public std::istream {
public:
    explicit GZInputStream(const std::string& path);
    GZFileBuf* rdbuf() { return &buffer_; }

private:
    GZFileBuf buffer_;
};

// Output stream that writes a gzip file. close() (or destruction) finishes it;
// close() reports whether everything reached the file.
class GZOutputStream : public std::ostream {
public:
    explicit GZOutputStream(const std::string& path);
    ~GZOutputStream() override;
    bool close();

private:
    GZFileBuf buffer_;
};

} // namespace tyx::io
