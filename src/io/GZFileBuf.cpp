/*
 * Wraps a zlib file as a stream buffer that works in one direction, chosen at open: reading
 * refills the buffer with gzread, and writing collects bytes in the same buffer and hands them to
 * gzwrite when it is full, on sync and at close. Reading counts inflated bytes and ends input once
 * a refill would pass readLimit_; when a read gives no data, zlib's error text is recorded.
 * GZInputStream attaches its buffer for fast field reads, and GZOutputStream turns a failed close
 * into badbit.
 */
#include "io/GZFileBuf.h"

#include <string>

#include <zlib.h>

#include "core/Log.h"

namespace tyx::io {

namespace {
gzFile handle(void* file) { return static_cast<gzFile>(file); }
} // namespace

// The buffer starts as an owned block of defaultBufferSize bytes; setbuf can replace it.
GZFileBuf::GZFileBuf() : ownedBuffer_(new char[defaultBufferSize]) { buffer_ = ownedBuffer_.get(); }

GZFileBuf::~GZFileBuf() { close(); }

GZFileBuf* GZFileBuf::open(const std::string& path, std::ios::openmode mode) {
    if (open_) return nullptr;
    const bool reading = (mode & std::ios::in) != 0;
    const bool writing = (mode & std::ios::out) != 0;
    // A mode with both or neither of in and out is rejected.
    if (reading == writing) return nullptr;
    gzFile file = gzopen(path.c_str(), reading ? "r" : "wb");
    if (!file) return nullptr;
    file_ = file;
    mode_ = mode;
    open_ = true;
    // The per-file state is reset, so a reopened buffer starts counting again and reports no old
    // error.
    bytesRead_ = 0;
    readLimitHit_ = false;
    streamError_.clear();
    prepareBuffer();
    return this;
}

void GZFileBuf::prepareBuffer() {
    // The get area starts fully used, so the first read calls underflow; only output mode gets a
    // put area.
    setg(buffer_, buffer_ + bufferSize_, buffer_ + bufferSize_);
    if (mode_ & std::ios::out)
        setp(buffer_, buffer_ + bufferSize_);
    else
        setp(nullptr, nullptr);
}

GZFileBuf* GZFileBuf::close() {
    if (!open_) return nullptr;
    bool ok = true;
    // gzclose runs even when the last flush failed, and either failure makes close return nullptr.
    if (mode_ & std::ios::out) ok = flushOutput();
    ok = gzclose(handle(file_)) == Z_OK && ok;
    file_ = nullptr;
    open_ = false;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return ok ? this : nullptr;
}

GZFileBuf::int_type GZFileBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!open_ || !(mode_ & std::ios::in)) return traits_type::eof();
    // Once the limit has been hit, every later read ends at once without calling gzread.
    if (readLimitHit_) return traits_type::eof();
    const int n = gzread(handle(file_), buffer_, unsigned(bufferSize_));
    // 0 is the end of the data and a negative count is an error; noteStreamError tells a clean end
    // from damage through gzerror.
    if (n <= 0) {
        noteStreamError();
        return traits_type::eof();
    }
    // The refill that crosses the limit is dropped whole: with a limit of 1000, 900 bytes read and
    // n = 512, none of those 512 bytes is given out.
    if (bytesRead_ + uint64_t(n) > readLimit_) {
        readLimitHit_ = true;
        core::Log::instance().print("GZ: the file inflates past %llu bytes; reading stopped",
                                    static_cast<unsigned long long>(readLimit_));
        return traits_type::eof();
    }
    bytesRead_ += uint64_t(n);
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
}

// At the end of the data zlib has checked the trailer (CRC and length);
// a stream that ends without one is "unexpected end of file". Both are
// damage, not a short file.
void GZFileBuf::noteStreamError() {
    // Only the first error is kept and logged.
    if (!streamError_.empty()) return;
    int code = Z_OK;
    const char* message = gzerror(handle(file_), &code);
    if (code == Z_OK || code == Z_STREAM_END) return;
    // An empty message from zlib falls back to the numeric code.
    streamError_ = message && *message ? message : "zlib error " + std::to_string(code);
    core::Log::instance().print("GZ: the compressed stream is damaged: %s", streamError_.c_str());
}

bool GZFileBuf::flushOutput() {
    const std::streamsize pending = pptr() - pbase();
    // A short write returns false before the put area is reset, so the unwritten bytes stay in it.
    if (pending > 0 && gzwrite(handle(file_), pbase(), unsigned(pending)) != int(pending)) return false;
    setp(buffer_, buffer_ + bufferSize_);
    return true;
}

GZFileBuf::int_type GZFileBuf::overflow(int_type c) {
    if (!open_ || !(mode_ & std::ios::out)) return traits_type::eof();
    if (!flushOutput()) return traits_type::eof();
    // The flush has just emptied the put area, so the character always fits; an eof argument only
    // flushes.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    // not_eof turns an eof argument into success, so a plain flush through overflow does not read
    // as failure.
    return traits_type::not_eof(c);
}

int GZFileBuf::sync() {
    if (open_ && (mode_ & std::ios::out)) return flushOutput() ? 0 : -1;
    return 0;
}

std::streamsize GZFileBuf::showmanyc() {
    if (!open_ || !(mode_ & std::ios::in)) return -1;
    return egptr() - gptr();
}

// A caller's buffer is used but not owned; a null buffer or a size of zero or less gives a
// one-byte owned buffer, so every byte goes through underflow or overflow.
std::streambuf* GZFileBuf::setbuf(char_type* buffer, std::streamsize size) {
    if (buffer && size > 0) {
        ownedBuffer_.reset();
        buffer_ = buffer;
        bufferSize_ = size;
    } else {
        ownedBuffer_.reset(new char[1]);
        buffer_ = ownedBuffer_.get();
        bufferSize_ = 1;
    }
    // An open buffer gets new get and put areas over the new memory.
    if (open_) prepareBuffer();
    return this;
}

GZInputStream::GZInputStream(const std::string& path) : std::istream(nullptr) {
    init(&buffer_);
    buffer_.attach(*this);
    if (!buffer_.open(path, std::ios::in)) setstate(std::ios::failbit);
}

GZOutputStream::GZOutputStream(const std::string& path) : std::ostream(nullptr) {
    init(&buffer_);
    // Output streams are not attached: attach and of serve input only.
    if (!buffer_.open(path, std::ios::out)) setstate(std::ios::failbit);
}

GZOutputStream::~GZOutputStream() { buffer_.close(); }

bool GZOutputStream::close() {
    // Already closed: only the stream's own state is reported.
    if (!buffer_.isOpen()) return !fail();
    if (!buffer_.close()) setstate(std::ios::badbit);
    return !fail();
}

} // namespace tyx::io
