#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tyx::compose {

// Files a description or an SVG file names are read whole, and a path is
// whatever the author (or an attacker) wrote: a device (/dev/zero), a pipe
// or a huge file would block the build or fill memory. These readers take
// only a regular file of at most `maxBytes`; otherwise they return false
// with `error` saying why ("does not exist or cannot be read", "is not a
// regular file", "is larger than 64 MiB"), to follow the file's name in a
// message.
bool readFileBytes(const std::string& file, uint64_t maxBytes, std::string& bytes, std::string& error);
bool readFileBytes(const std::string& file, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error);

} // namespace tyx::compose
