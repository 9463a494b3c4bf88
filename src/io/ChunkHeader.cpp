/*
 * Reads, writes and checks the 6-byte chunk headers that open stream blocks. A failed check
 * records the wanted and found headers in a per-thread HeaderMismatch. It also logs the header's
 * file offset and both headers. A caller can note mismatch.count before a load and pass it to
 * withHeaderMismatch afterwards to complete the failure line it reports. Writing and decoding
 * share one byte order: the four code characters, then the version low byte first.
 */
#include "io/ChunkHeader.h"

#include <istream>
#include <ostream>

#include "core/Log.h"
#include "io/Field.h"

namespace tyx::io {

namespace {

// Takes exactly storedSize bytes through readExact, so a short stream fails before decoding and
// leaves `header` untouched.
bool readRaw(std::istream& in, ChunkHeader& header) {
    unsigned char bytes[ChunkHeader::storedSize];
    if (!readExact(in, reinterpret_cast<char*>(bytes), ChunkHeader::storedSize)) return false;
    header = ChunkHeader::decode(bytes);
    return true;
}

// thread_local, so loads on different threads each see only their own last mismatch.
thread_local HeaderMismatch mismatch;

void noteMismatch(const ChunkHeader& wanted, const ChunkHeader& found, bool codeOnly) {
    mismatch.wanted = wanted;
    mismatch.found = found;
    mismatch.codeOnly = codeOnly;
    // count only grows; withHeaderMismatch compares it with a value taken earlier to learn whether
    // a mismatch happened since.
    ++mismatch.count;
}

std::string headerText(const ChunkHeader& header, bool codeOnly) {
    // The code has no terminator, so its four characters are copied by length.
    std::string text(header.code, 4);
    if (!codeOnly) text += " v" + std::to_string(header.major()) + "." + std::to_string(header.minor());
    return text;
}

void logOffset(std::istream& in) {
    // A stream that cannot tell its position (gzip) answers -1: the line then
    // carries no usable offset.
    auto pos = static_cast<long long>(in.tellg());
    // The header's 6 bytes were already read, so subtracting 6 gives the header's start; a tellg
    // of 0x106 logs 0x100.
    core::Log::instance().print("IO: file offset 0x%X", unsigned(pos - 6));
}

} // namespace

bool writeChunkHeader(std::ostream& out, const ChunkHeader& header) {
    const char bytes[6] = {header.code[0], header.code[1], header.code[2], header.code[3],
                           char(header.version & 0xff), char(header.version >> 8)};
    out.write(bytes, 6);
    return !out.fail();
}

bool readChunkHeader(std::istream& in, const ChunkHeader& expected) {
    ChunkHeader found;
    return readRaw(in, found) && checkChunkHeader(in, expected, found);
}

bool checkChunkHeader(std::istream& in, const ChunkHeader& expected, const ChunkHeader& found) {
    if (found == expected) return true;
    noteMismatch(expected, found, false);
    auto& log = core::Log::instance();
    logOffset(in);
    log.print("IO: Wanted Header -> %c%c%c%c v%d.%d (%d)", expected.code[0], expected.code[1], expected.code[2],
              expected.code[3], expected.major(), expected.minor(), expected.reserved);
    log.print("IO: Found Header -> %c%c%c%c v%d.%d (%d)", found.code[0], found.code[1], found.code[2], found.code[3],
              found.major(), found.minor(), found.reserved);
    return false;
}

bool readChunkCode(std::istream& in, const ChunkHeader& expected, ChunkHeader& found) {
    return readRaw(in, found) && checkChunkCode(in, expected, found);
}

bool checkChunkCode(std::istream& in, const ChunkHeader& expected, const ChunkHeader& found) {
    // Only the four code characters count; any version passes and stays in `found` for the caller.
    if (found.sameCode(expected)) return true;
    noteMismatch(expected, found, true);
    auto& log = core::Log::instance();
    logOffset(in);
    log.print("IO: Wanted Header -> %c%c%c%c", expected.code[0], expected.code[1], expected.code[2], expected.code[3]);
    log.print("IO: Found Header -> %c%c%c%c", found.code[0], found.code[1], found.code[2], found.code[3]);
    return false;
}

std::string HeaderMismatch::text() const {
    return "wanted " + wantedText() + ", found " + headerText(found, codeOnly);
}

std::string HeaderMismatch::wantedText() const { return headerText(wanted, codeOnly); }

const HeaderMismatch& lastHeaderMismatch() { return mismatch; }

std::string withHeaderMismatch(std::string reason, uint64_t mismatchesBefore) {
    // An empty reason, or a count unchanged since mismatchesBefore, means no mismatch came after
    // that point, so the line is returned as it was.
    if (reason.empty() || mismatch.count == mismatchesBefore) return reason;
    // For example, "IO: Found Header -> XXXX v1.1" becomes "IO: Found Header -> XXXX v1.1 (wanted
    // RNDS v1.1)", adding the half the log's last line lacks.
    if (reason.rfind("IO: Found Header -> ", 0) == 0) return reason + " (wanted " + mismatch.wantedText() + ")";
    if (reason.rfind("IO: Wanted Header -> ", 0) == 0)
        return reason + " (found " + headerText(mismatch.found, mismatch.codeOnly) + ")";
    return reason + " (a block header: " + mismatch.text() + ")";
}

} // namespace tyx::io
