#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "io/InputBuf.h"

namespace tyx::io {

// Field encoding of every stream: little-endian fixed-width integers and IEEE
// floats, bools as one byte (any non-zero byte reads as true), counts and
// lengths as unsigned 64-bit, strings and byte arrays as a count and the bytes.
// Every function reports failure through the stream's state and returns
// whether the stream is still free of errors.

template <class T>
concept Scalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

namespace detail {
template <class T>
void toLittleEndian(unsigned char* bytes) {
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
}
} // namespace detail

template <Scalar T>
bool writeValue(std::ostream& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        const char byte = value ? 1 : 0;
        out.write(&byte, 1);
    } else {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        detail::toLittleEndian<T>(bytes);
        out.write(reinterpret_cast<const char*>(bytes), sizeof(T));
    }
    return !out.fail();
}

// Reads `count` bytes straight from the stream's buffer. Object streams read
// millions of small values: this skips the sentry and the count bookkeeping
// of istream::read (nothing here uses gcount), and a stream attached to an
// InputBuf gives bytes already buffered without a virtual call. A short read
// sets eof and fail as read does; a stream already in error reads nothing.
bool readExact(std::istream& in, char* bytes, std::streamsize count);

// The value whose encoding starts at `bytes` (sizeof(T) bytes).
template <Scalar T>
void decodeValue(const unsigned char* bytes, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        value = bytes[0] != 0;
    } else {
        unsigned char copy[sizeof(T)];
        std::memcpy(copy, bytes, sizeof(T));
        detail::toLittleEndian<T>(copy);
        std::memcpy(&value, copy, sizeof(T));
    }
}

template <Scalar T>
bool readValue(std::istream& in, T& value) {
    unsigned char bytes[sizeof(T)];
    if (!readExact(in, reinterpret_cast<char*>(bytes), sizeof(T))) return false;
    decodeValue(bytes, value);
    return true;
}

// Reads several values stored one after the other with one call into the
// stream (their bytes are taken together). On failure no value is set.
template <Scalar... T>
bool readValues(std::istream& in, T&... values) {
    unsigned char bytes[(sizeof(T) + ...)];
    if (!readExact(in, reinterpret_cast<char*>(bytes), std::streamsize(sizeof(bytes)))) return false;
    size_t at = 0;
    ((decodeValue(bytes + at, values), at += sizeof(T)), ...);
    return true;
}

// A count already read, then that many values of a non-bool scalar type,
// taken in bounded steps like readRawBytes: a claimed count beyond the end
// of the stream fails (and empties `items`) without a large allocation.
template <Scalar T>
    requires(!std::is_same_v<T, bool>)
bool readValueArray(std::istream& in, uint64_t count, std::vector<T>& items) {
    constexpr uint64_t stepItems = (uint64_t(1) << 20) / sizeof(T);
    items.clear();
    while (items.size() < count) {
        const size_t done = items.size();
        const size_t step = size_t(std::min<uint64_t>(stepItems, count - done));
        items.resize(done + step);
        if (!readExact(in, reinterpret_cast<char*>(items.data() + done), std::streamsize(step * sizeof(T)))) {
            items.clear();
            return false;
        }
    }
    if constexpr (std::endian::native == std::endian::big)
        for (T& item : items) decodeValue(reinterpret_cast<const unsigned char*>(&item), item);
    return true;
}

// Counts come from the file: callers must not reserve storage for a count
// before the items have been read. readString and readBytes grow their
// storage in bounded steps as the bytes arrive, so a claimed length beyond
// the end of the stream fails without a large allocation.
bool readString(std::istream& in, std::string& text);
bool writeString(std::ostream& out, std::string_view text);
bool readBytes(std::istream& in, std::vector<uint8_t>& bytes);
bool writeBytes(std::ostream& out, std::span<const uint8_t> bytes);

// Reads `count` raw bytes into `target` (resized to fit) in bounded steps.
bool readRawBytes(std::istream& in, uint64_t count, std::string& target);
bool readRawBytes(std::istream& in, uint64_t count, std::vector<uint8_t>& target);

} // namespace tyx::io
