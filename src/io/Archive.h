#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "io/ChunkHeader.h"
#include "io/Field.h"
#include "io/InputBuf.h"

namespace tyx::io {

// One description of a stream layout, walked by a reader and by a writer.
//
// A class describes its fields once:
//
//     template <class Self, class Ar>
//     static bool fields(Self& self, Ar& ar) {
//         return ar.header(kHeader) && ar(self.width, self.name, self.flags);
//     }
//
// and calls it with a Reader from readFromStream and with a Writer (Self
// const) from writeToStream, so the two cannot drift. `Ar::reading` lets the
// few asymmetric fields branch. Each call stops at the first failure.
//
// Chunk headers: `header` takes one exact version, `chunk` checks the code
// and accepts any version, `code` also hands the version found to the
// description (for layouts that differ between versions).
//
// Plain records of a higher layer join in by a free function found by
// argument-dependent lookup: `template <class Ar, class V> bool fields(Ar&, V&)`.
// Bytes of the encoding of a T when they are the same for every value,
// known at compile time; 0 otherwise. Scalars, arrays of such, and records
// that state `static constexpr size_t encodedSize` (which their field
// description must read exactly). Runs of such fields are taken from the
// stream in one piece.
template <class T>
constexpr size_t fixedSize() {
    if constexpr (Scalar<T>) {
        return sizeof(T);
    } else if constexpr (requires { T::encodedSize; }) {
        return T::encodedSize;
    } else if constexpr (requires { std::tuple_size<T>::value; typename T::value_type; }) {
        if constexpr (std::is_same_v<T, std::array<typename T::value_type, std::tuple_size<T>::value>>)
            return fixedSize<typename T::value_type>() * std::tuple_size<T>::value;
        else
            return 0;
    } else {
        return 0;
    }
}

// Decodes fields of a fixed size (fixedSize) from bytes already taken from
// the stream, without checks: the caller took exactly their size.
class FixedDecoder {
public:
    static constexpr bool reading = true;

    explicit FixedDecoder(const unsigned char* bytes) : at_(bytes) {}

    template <class... T>
    bool operator()(T&... values) {
        (field(values), ...);
        return true;
    }
    template <Scalar T>
    bool field(T& v) {
        decodeValue(at_, v);
        at_ += sizeof(T);
        return true;
    }
    template <class T, size_t N>
    bool field(std::array<T, N>& a) {
        for (T& v : a) field(v);
        return true;
    }
    template <class T>
    bool field(T& record) {
        return fields(*this, record);
    }
    const unsigned char* at() const { return at_; }

private:
    const unsigned char* at_;
};

class Reader {
public:
    static constexpr bool reading = true;

    // The stream must keep its buffer while the reader reads.
    explicit Reader(std::istream& in) : in_(in), buffer_(InputBuf::of(in)) {}
    std::istream& stream() { return in_; }
    bool ok() const { return !in_.fail(); }

    // A chunk header that must equal `expected` whole.
    bool header(const ChunkHeader& expected) {
        ChunkHeader found;
        return rawHeader(found) && checkChunkHeader(in_, expected, found);
    }
    // A chunk header whose code must match; its version lands in `found`.
    bool code(const ChunkHeader& expected, ChunkHeader& found) {
        return rawHeader(found) && checkChunkCode(in_, expected, found);
    }
    // A chunk header whose code must match; any version is accepted.
    bool chunk(const ChunkHeader& expected) {
        ChunkHeader found;
        return code(expected, found);
    }

    // Runs of fixed-size fields (scalars, vectors, matrices) are taken from
    // the stream in one read.
    template <class... T>
    bool operator()(T&... values) {
        if constexpr (((fixedSize<T>() > 0) && ...) && (sizeof...(T) > 1 || !(Scalar<T> && ...))) {
            return fixedRun(values...);
        } else {
            return (field(values) && ...);
        }
    }

    template <Scalar T>
    bool field(T& v) {
        unsigned char bytes[sizeof(T)];
        if (!take(bytes, sizeof(T))) return false;
        decodeValue(bytes, v);
        return true;
    }
    bool field(std::string& s) { return text(s); }
    bool field(std::vector<uint8_t>& b) { return text(b); }

    // A string seen in place when the buffer holds it whole (`view` is then
    // valid until the next read), else read into `storage`, which `view`
    // then shows. For short texts that are only looked at (class names).
    bool textView(std::string_view& view, std::string& storage) {
        uint64_t count = 0;
        if (!field(count)) return false;
        if (const char* bytes = buffered(count, 1)) {
            view = std::string_view(bytes, size_t(count));
            return true;
        }
        if (!readRawBytes(in_, count, storage)) return false;
        view = storage;
        return true;
    }

    template <class T, size_t N>
    bool field(std::array<T, N>& a) {
        if constexpr (Scalar<T>) {
            unsigned char bytes[sizeof(T) * N];
            if (!take(bytes, sizeof(bytes))) return false;
            for (size_t i = 0; i < N; ++i) decodeValue(bytes + i * sizeof(T), a[i]);
            return true;
        } else {
            for (T& v : a)
                if (!field(v)) return false;
            return true;
        }
    }
    template <class T>
    bool field(T& record) {
        if constexpr (fixedSize<T>() > 0)
            return fixedRun(record);
        else
            return fields(*this, record);
    }

    // A count, then that many items. Items are appended as they arrive, so a
    // count larger than the stream holds fails without reserving for it.
    template <class T>
    bool list(std::vector<T>& items) {
        uint64_t count = 0;
        if (!field(count)) return false;
        if constexpr (Scalar<T> && !std::is_same_v<T, bool>) {
            // Items already buffered are taken at once: the count is then
            // known to be backed by bytes.
            if (const char* bytes = buffered(count, sizeof(T))) {
                items.resize(size_t(count));
                std::memcpy(items.data(), bytes, size_t(count) * sizeof(T));
                if constexpr (std::endian::native == std::endian::big)
                    for (T& item : items) decodeValue(reinterpret_cast<const unsigned char*>(&item), item);
                return true;
            }
            return readValueArray(in_, count, items);
        }
        items.clear();
        for (uint64_t i = 0; i < count; ++i)
            if (!field(items.emplace_back())) return false;
        return true;
    }

    // A count, then that many records of type Record standing for the items
    // of a container whose items are not records themselves (names resolved
    // to objects, indices to references). Reading hands each record to
    // `fromRecord(Record&&)`, which stores it and returns false to refuse
    // it; writing fills a record from each item with `toRecord(item,
    // Record&)`. Both sides are given at one call, so the layout is said once;
    // `fromRecord` is compiled for the writer too, so a body that changes the
    // owner sits under `if constexpr (Ar::reading)`.
    template <class Record, class Items, class ToRecord, class FromRecord>
    bool sequence(Items&, ToRecord&&, FromRecord&& fromRecord) {
        uint64_t count = 0;
        if (!field(count)) return false;
        for (uint64_t i = 0; i < count; ++i) {
            Record record{};
            if (!field(record) || !fromRecord(std::move(record))) return false;
        }
        return true;
    }

private:
    template <class... T>
    bool fixedRun(T&... values) {
        constexpr size_t size = (fixedSize<T>() + ...);
        unsigned char bytes[size];
        if (!take(bytes, size)) return false;
        FixedDecoder decoder(bytes);
        return decoder(values...);
    }
    // `count` bytes, from the buffered bytes when they hold them all (an
    // inline copy of a size known at compile time), else through the
    // stream. Reads nothing from a stream in error.
    bool take(void* bytes, size_t count) {
        if (buffer_ && in_.rdstate() == std::ios::goodbit && buffer_->take(static_cast<char*>(bytes), count))
            return true;
        return readExact(in_, static_cast<char*>(bytes), std::streamsize(count));
    }
    // `count` items of `size` bytes in place when the buffer holds them all
    // and the stream is free of errors, moved past; nullptr otherwise.
    const char* buffered(uint64_t count, size_t size) {
        if (!buffer_ || in_.rdstate() != std::ios::goodbit || count > buffer_->available() / size) return nullptr;
        return buffer_->takeSpan(size_t(count) * size);
    }
    bool rawHeader(ChunkHeader& found) {
        unsigned char bytes[ChunkHeader::storedSize];
        if (!take(bytes, sizeof(bytes))) return false;
        found = ChunkHeader::decode(bytes);
        return true;
    }
    // A string or byte array: a count and the bytes.
    template <class Bytes>
    bool text(Bytes& target) {
        uint64_t count = 0;
        if (!field(count)) return false;
        if (const char* bytes = buffered(count, 1)) {
            target.assign(reinterpret_cast<const typename Bytes::value_type*>(bytes),
                          reinterpret_cast<const typename Bytes::value_type*>(bytes) + count);
            return true;
        }
        return readRawBytes(in_, count, target);
    }

    std::istream& in_;
    InputBuf* buffer_;
};

class Writer {
public:
    static constexpr bool reading = false;

    explicit Writer(std::ostream& out) : out_(out) {}
    std::ostream& stream() { return out_; }
    bool ok() const { return !out_.fail(); }

    bool header(const ChunkHeader& header) { return writeChunkHeader(out_, header); }
    bool code(const ChunkHeader& header, const ChunkHeader&) { return writeChunkHeader(out_, header); }
    bool chunk(const ChunkHeader& header) { return writeChunkHeader(out_, header); }

    template <class... T>
    bool operator()(const T&... values) {
        return (field(values) && ...);
    }

    template <Scalar T>
    bool field(const T& v) {
        return writeValue(out_, v);
    }
    bool field(const std::string& s) { return writeString(out_, s); }
    bool field(const std::vector<uint8_t>& b) { return writeBytes(out_, b); }
    template <class T, size_t N>
    bool field(const std::array<T, N>& a) {
        for (const T& v : a)
            if (!field(v)) return false;
        return true;
    }
    template <class T>
    bool field(const T& record) {
        return fields(*this, record);
    }

    template <class T>
    bool list(const std::vector<T>& items) {
        if (!field(uint64_t(items.size()))) return false;
        for (const T& item : items)
            if (!field(item)) return false;
        return true;
    }

    template <class Record, class Items, class ToRecord, class FromRecord>
    bool sequence(const Items& items, ToRecord&& toRecord, FromRecord&&) {
        if (!field(uint64_t(std::size(items)))) return false;
        for (const auto& item : items) {
            Record record{};
            if (!toRecord(item, record) || !field(record)) return false;
        }
        return true;
    }

private:
    std::ostream& out_;
};

} // namespace tyx::io
