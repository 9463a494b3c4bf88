/*
 * Handles low-level payload reads and writes. Exact reads take an InputBuf's buffered bytes when
 * it holds them whole. Strings and byte arrays are stored as a 64-bit count followed by the raw
 * bytes. Counted payloads are read in steps of at most 1 MiB, so a count larger than the stream
 * holds fails after allocating in proportion to the bytes actually present, not to the claimed
 * count.
 */
#include "io/Field.h"

#include <algorithm>

namespace tyx::io {

namespace {

// Largest piece of a payload read (and allocated) at once.
constexpr uint64_t readStep = uint64_t(1) << 20;

template <class Container>
bool readInSteps(std::istream& in, uint64_t count, Container& target) {
    // The target is emptied before reading and again on failure, so a failed read never leaves
    // partial bytes in it.
    target.clear();
    uint64_t done = 0;
    while (done < count) {
        const uint64_t step = std::min(readStep, count - done);
        // Grow geometrically so that many steps stay linear in cost.
        if (target.capacity() < done + step) target.reserve(std::max<size_t>(done + step, target.capacity() * 2));
        target.resize(done + step);
        if (!readExact(in, reinterpret_cast<char*>(target.data() + done), std::streamsize(step))) {
            target.clear();
            return false;
        }
        done += step;
    }
    return true;
}

} // namespace

bool readExact(std::istream& in, char* bytes, std::streamsize count) {
    // A stream already in error or at its end reads nothing and is marked failed, so a chain of
    // reads can be tested once at its end.
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    if (InputBuf* buffer = InputBuf::of(in); buffer && buffer->take(bytes, size_t(count))) return true;
    if (in.rdbuf()->sgetn(bytes, count) == count) return true;
    // A short read marks both end and failure, as a short istream::read does.
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
}

bool readRawBytes(std::istream& in, uint64_t count, std::string& target) { return readInSteps(in, count, target); }

bool readRawBytes(std::istream& in, uint64_t count, std::vector<uint8_t>& target) {
    return readInSteps(in, count, target);
}

bool readString(std::istream& in, std::string& text) {
    uint64_t count = 0;
    if (!readValue(in, count)) return false;
    return readRawBytes(in, count, text);
}

bool writeString(std::ostream& out, std::string_view text) {
    if (!writeValue(out, uint64_t(text.size()))) return false;
    // An empty text writes only its count of zero.
    if (!text.empty()) out.write(text.data(), std::streamsize(text.size()));
    return !out.fail();
}

bool readBytes(std::istream& in, std::vector<uint8_t>& bytes) {
    uint64_t count = 0;
    if (!readValue(in, count)) return false;
    return readRawBytes(in, count, bytes);
}

bool writeBytes(std::ostream& out, std::span<const uint8_t> bytes) {
    if (!writeValue(out, uint64_t(bytes.size()))) return false;
    if (!bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return !out.fail();
}

} // namespace tyx::io
