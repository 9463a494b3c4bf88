#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace tyx::io {

// The header that starts every block of a stream: a four-character code and a
// version (major in the high byte). Stored as 6 bytes: the code, then the
// version little-endian. `reserved` is not stored and is always 0.
struct ChunkHeader {
    static constexpr size_t storedSize = 6;

    char code[4] = {};
    uint16_t version = 0;
    uint16_t reserved = 0;

    constexpr ChunkHeader() = default;
    constexpr ChunkHeader(const char (&c)[5], uint8_t major, uint8_t minor)
        : code{c[0], c[1], c[2], c[3]}, version(uint16_t(major << 8 | minor)) {}

    // The header stored in `bytes` (storedSize of them).
    static constexpr ChunkHeader decode(const unsigned char* bytes) {
        ChunkHeader header;
        for (int i = 0; i < 4; ++i) header.code[i] = char(bytes[i]);
        header.version = uint16_t(bytes[4] | bytes[5] << 8);
        return header;
    }

    constexpr int major() const { return version >> 8; }
    constexpr int minor() const { return version & 0xff; }
    constexpr bool sameCode(const ChunkHeader& o) const {
        return code[0] == o.code[0] && code[1] == o.code[1] && code[2] == o.code[2] && code[3] == o.code[3];
    }
    constexpr bool operator==(const ChunkHeader& o) const {
        return sameCode(o) && version == o.version && reserved == o.reserved;
    }
};

bool writeChunkHeader(std::ostream& out, const ChunkHeader& header);

// Reads a header and compares it whole with `expected`. A stream error returns
// false silently; a mismatch logs the offset, the wanted and the found header.
bool readChunkHeader(std::istream& in, const ChunkHeader& expected);

// Reads a header into `found` and compares only the code, for blocks that
// accept several versions. Logs a mismatch like readChunkHeader.
bool readChunkCode(std::istream& in, const ChunkHeader& expected, ChunkHeader& found);

// The checks of the two readers above on a header already read: true when
// it matches, else the mismatch is logged (the stream stands just past the
// header) and false returned. For readers that take the header's bytes
// themselves.
bool checkChunkHeader(std::istream& in, const ChunkHeader& expected, const ChunkHeader& found);
bool checkChunkCode(std::istream& in, const ChunkHeader& expected, const ChunkHeader& found);

// The last header mismatch the readers above logged on this thread, so that
// a failed load can say what was wanted where the log's last line names only
// what was found. `count` grows with every mismatch (0: none yet).
struct HeaderMismatch {
    uint64_t count = 0;
    ChunkHeader wanted, found;
    bool codeOnly = false; // only the codes were compared

    // "wanted RNDS v1.1, found XXXX v1.1" (codes only: "wanted RNDS, found XXXX").
    std::string text() const;
    // "RNDS v1.1", or "RNDS" for a code-only check.
    std::string wantedText() const;
};
const HeaderMismatch& lastHeaderMismatch();
// `reason` (a failure's log line) with the header mismatch that came after
// `mismatchesBefore`, when there is one, completed: the wanted header after
// the "Found Header" line, the found one after the "Wanted Header" line,
// both after any other line.
std::string withHeaderMismatch(std::string reason, uint64_t mismatchesBefore);

} // namespace tyx::io
