#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tyx::core {

// MurmurHash64A (Austin Appleby), 8-byte blocks read little-endian.
uint64_t murmurHash64A(const void* data, size_t length, uint64_t seed = 0);

inline uint64_t hashName(std::string_view name) { return murmurHash64A(name.data(), name.size()); }

// Hash of a 64-bit identifier: its 8 bytes in little-endian order.
uint64_t hashIdentifier(uint64_t id);

} // namespace tyx::core
