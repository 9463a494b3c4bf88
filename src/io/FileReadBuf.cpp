/*
 * Reads a file through a get area that fread fills in pieces of a fixed size, with the C library's
 * own buffering turned off, and keeps pieceStart_ as the file offset of that area so tell and seek
 * give absolute byte offsets. Seeks within the held piece only move the get pointer; seeks outside
 * it move the file and empty the get area, so the next read refills from the new offset.
 * FileInputStream sets itself up over its own buffer and attaches it, so field reads can take
 * bytes straight from the get area.
 */
#include "io/FileReadBuf.h"

#include <algorithm>

namespace tyx::io {

// A piece size of 0 becomes 1, so fread always asks for at least one byte.
FileReadBuf::FileReadBuf(size_t pieceSize) : pieceSize_(std::max<size_t>(pieceSize, 1)) {}

FileReadBuf::~FileReadBuf() { close(); }

FileReadBuf* FileReadBuf::open(const std::string& path) {
    if (file_) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return nullptr;
    // Pieces go from the file into our buffer directly.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // The piece is allocated on the first open and kept through close and later opens.
    if (!piece_) piece_.reset(new char[pieceSize_]);
    file_ = file;
    pieceStart_ = 0;
    // An empty get area makes the first read call underflow.
    setg(piece_.get(), piece_.get(), piece_.get());
    return this;
}

void FileReadBuf::close() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    setg(nullptr, nullptr, nullptr);
}

FileReadBuf::int_type FileReadBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!file_) return traits_type::eof();
    // The offset moves past the piece just used, e.g. from 0 to 262144 after a first full piece;
    // after a seek outside the piece the area is empty and nothing is added.
    pieceStart_ += egptr() - eback();
    const size_t n = std::fread(piece_.get(), 1, pieceSize_, file_);
    setg(piece_.get(), piece_.get(), piece_.get() + n);
    // A read of 0 bytes ends input, whether at end of file or on a read error.
    if (n == 0) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

std::streamsize FileReadBuf::showmanyc() { return file_ ? egptr() - gptr() : -1; }

FileReadBuf::pos_type FileReadBuf::seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode mode) {
    if (!file_ || !(mode & std::ios::in)) return pos_type(off_type(-1));
    // The absolute offset of the next byte to be read.
    const off_type here = pieceStart_ + (gptr() - eback());
    if (dir == std::ios::cur && offset == 0) return pos_type(here);
    off_type target = offset;
    if (dir == std::ios::cur) {
        target = here + offset;
    } else if (dir == std::ios::end) {
        // The file stays where the held piece ends, so that the piece stays valid.
        const long pieceEnd = long(pieceStart_ + (egptr() - eback()));
        if (std::fseek(file_, 0, SEEK_END) != 0) return pos_type(off_type(-1));
        target = off_type(std::ftell(file_)) + offset;
        if (std::fseek(file_, pieceEnd, SEEK_SET) != 0) return pos_type(off_type(-1));
    }
    return seekpos(pos_type(target), mode);
}

FileReadBuf::pos_type FileReadBuf::seekpos(pos_type position, std::ios::openmode mode) {
    const off_type target = off_type(position);
    if (!file_ || !(mode & std::ios::in) || target < 0) return pos_type(off_type(-1));
    // Within the piece held: move in the get area.
    if (target >= pieceStart_ && target <= pieceStart_ + (egptr() - eback())) {
        setg(eback(), eback() + (target - pieceStart_), egptr());
        return position;
    }
    // pieceStart_ takes the target and the get area is emptied, so the next underflow reads from
    // the target and counts from it.
    if (std::fseek(file_, long(target), SEEK_SET) != 0) return pos_type(off_type(-1));
    pieceStart_ = target;
    setg(piece_.get(), piece_.get(), piece_.get());
    return position;
}

FileInputStream::FileInputStream(const std::string& path, size_t pieceSize)
    : std::istream(nullptr), buffer_(pieceSize) {
    // The buffer is installed before attach and open, so a failed open is recorded on a stream
    // that already has its buffer.
    init(&buffer_);
    buffer_.attach(*this);
    if (!buffer_.open(path)) setstate(std::ios::failbit);
}

} // namespace tyx::io
