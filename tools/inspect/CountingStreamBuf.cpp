/*
 * Counts the bytes a reader takes: underflow refills a fixed buffer from the source and adds the
 * size of the previous fill to base_, while seekoff answers only a current-position query with
 * that count.
 */
#include "CountingStreamBuf.h"

namespace tyx::tools {

CountingStreamBuf::int_type CountingStreamBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // The previous fill has been read through entirely, so its full size moves into base_. After
    // two full refills, base_ is 8192.
    base_ += uint64_t(egptr() - eback());
    const std::streamsize n = source_.sgetn(buffer_, sizeof buffer_);
    if (n <= 0) {
        // An empty get area keeps position() equal to base_ at end of stream.
        setg(buffer_, buffer_, buffer_);
        return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
}

CountingStreamBuf::pos_type CountingStreamBuf::seekoff(off_type offset, std::ios::seekdir direction,
                                                       std::ios::openmode mode) {
    // Only the tellg form, offset 0 from the current position in input mode, gets an answer.
    if (offset != 0 || direction != std::ios::cur || !(mode & std::ios::in)) return pos_type(off_type(-1));
    return pos_type(off_type(position()));
}

} // namespace tyx::tools
