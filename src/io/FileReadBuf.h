#pragma once

#include <cstdio>
#include <ios>
#include <istream>
#include <memory>
#include <string>

#include "io/InputBuf.h"

namespace tyx::io {

// Read-only stream buffer over a file, filled in pieces of a fixed size
// straight from the file (no second buffer in the C library). Positions can
// be told and set, so that messages name byte offsets.
class FileReadBuf : public InputBuf {
public:
    static constexpr size_t defaultPieceSize = size_t(1) << 18;

    explicit FileReadBuf(size_t pieceSize = defaultPieceSize);
    ~FileReadBuf() override;
    FileReadBuf(const FileReadBuf&) = delete;
    FileReadBuf& operator=(const FileReadBuf&) = delete;

    // Opens `path` for reading. Fails when already open. Returns this
    // buffer, or nullptr.
    FileReadBuf* open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }

protected:
    int_type underflow() override;
    std::streamsize showmanyc() override;
    pos_type seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios::openmode mode) override;

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> piece_;
    size_t pieceSize_;
    // File offset of the first byte of the get area.
    off_type pieceStart_ = 0;
};

// Input stream over a FileReadBuf, attached to it for fast field reads. A
// failed open sets the fail flag, so every read fails.
class FileInputStream : public std::istream {
public:
    explicit FileInputStream(const std::string& path, size_t pieceSize = FileReadBuf::defaultPieceSize);
    FileReadBuf* rdbuf() { return &buffer_; }

private:
    FileReadBuf buffer_;
};

} // namespace tyx::io
