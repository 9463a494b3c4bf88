/*
 * Computes MurmurHash64A over a byte buffer, reading its 8-byte blocks in little-endian order
 * whatever the host's order.
 */
#include "core/MurmurHash.h"

namespace tyx::core {

namespace {

uint64_t loadLittleEndian64(const unsigned char* p) {
    uint64_t v = 0;
    // Byte 0 ends lowest, so bytes 01 02 … 08 load as 0x0807060504030201.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

} // namespace

uint64_t murmurHash64A(const void* data, size_t length, uint64_t seed) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr int r = 47;
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t h = seed ^ (uint64_t(length) * m);

    const size_t blocks = length / 8;
    for (size_t i = 0; i < blocks; ++i) {
        uint64_t k = loadLittleEndian64(bytes + i * 8);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    const unsigned char* tail = bytes + blocks * 8;
    // This covers the bytes after the last full block. For length 11 there is one block, and cases
    // 3, 2 and 1 mix the three tail bytes.
    switch (length & 7) {
    case 7: h ^= uint64_t(tail[6]) << 48; [[fallthrough]];
    case 6: h ^= uint64_t(tail[5]) << 40; [[fallthrough]];
    case 5: h ^= uint64_t(tail[4]) << 32; [[fallthrough]];
    case 4: h ^= uint64_t(tail[3]) << 24; [[fallthrough]];
    case 3: h ^= uint64_t(tail[2]) << 16; [[fallthrough]];
    case 2: h ^= uint64_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        h ^= uint64_t(tail[0]);
        h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint64_t hashIdentifier(uint64_t id) {
    unsigned char bytes[8];
    // The low byte comes first, so the hash is the same on any host.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(id >> (8 * i));
    return murmurHash64A(bytes, 8);
}

} // namespace tyx::core
