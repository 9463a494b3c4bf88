#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "io/ChunkHeader.h"
#include "io/Field.h"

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
class Reader {
public:
    static constexpr bool reading = true;

    explicit Reader(std::istream& in) : in_(in) {}
    std::istream& stream() { return in_; }
    bool ok() const { return !in_.fail(); }

    // A chunk header that must equal `expected` whole.
    bool header(const ChunkHeader& expected) { return readChunkHeader(in_, expected); }
    // A chunk header whose code must match; its version lands in `found`.
    bool code(const ChunkHeader& expected, ChunkHeader& found) { return readChunkCode(in_, expected, found); }
    // A chunk header whose code must match; any version is accepted.
    bool chunk(const ChunkHeader& expected) {
        ChunkHeader found;
        return readChunkCode(in_, expected, found);
    }

    // Runs of scalars are taken from the stream in one read.
    template <class... T>
    bool operator()(T&... values) {
        if constexpr (sizeof...(T) > 1 && (Scalar<T> && ...))
            return readValues(in_, values...);
        else
            return (field(values) && ...);
    }

    template <Scalar T>
    bool field(T& v) {
        return readValue(in_, v);
    }
    bool field(std::string& s) { return readString(in_, s); }
    bool field(std::vector<uint8_t>& b) { return readBytes(in_, b); }
    template <class T, size_t N>
    bool field(std::array<T, N>& a) {
        for (T& v : a)
            if (!field(v)) return false;
        return true;
    }
    template <class T>
    bool field(T& record) {
        return fields(*this, record);
    }

    // A count, then that many items. Items are appended as they arrive, so a
    // count larger than the stream holds fails without reserving for it.
    template <class T>
    bool list(std::vector<T>& items) {
        uint64_t count = 0;
        if (!field(count)) return false;
        if constexpr (Scalar<T> && !std::is_same_v<T, bool>) return readValueArray(in_, count, items);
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
    std::istream& in_;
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
