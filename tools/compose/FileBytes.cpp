/*
 * Reads a whole file into a string or a byte vector through one template. It refuses paths that
 * are missing, unreadable, not regular files or larger than maxBytes, and on failure it fills
 * error with a short phrase that follows the file name.
 */
#include "compose/FileBytes.h"

#include <filesystem>
#include <fstream>

namespace tyx::compose {
namespace {

// The size is taken before reading and the read asks for that many bytes
// only, so a file growing meanwhile cannot pass the bound either.
template <typename Bytes>
bool readBounded(const std::string& file, uint64_t maxBytes, Bytes& bytes, std::string& error) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(file, failed);
    if (failed || !std::filesystem::exists(status)) {
        error = "does not exist or cannot be read";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "is not a regular file";
        return false;
    }
    const uint64_t length = std::filesystem::file_size(file, failed);
    if (failed) {
        error = "does not exist or cannot be read";
        return false;
    }
    if (length > maxBytes) {
        // Whole MiB limits are printed in MiB: a limit of 8 MiB gives "is larger than 8 MiB",
        // while a limit of 1000 gives "is larger than 1000 bytes".
        error = maxBytes >= (uint64_t(1) << 20) && maxBytes % (uint64_t(1) << 20) == 0
                    ? "is larger than " + std::to_string(maxBytes >> 20) + " MiB"
                    : "is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    // The buffer is sized to the measured length before reading; a failed or short read empties
    // it, so the caller never sees a partial file.
    bytes.resize(size_t(length));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length))) {
        bytes.clear();
        error = "does not exist or cannot be read";
        return false;
    }
    return true;
}

} // namespace

bool readFileBytes(const std::string& file, uint64_t maxBytes, std::string& bytes, std::string& error) {
    return readBounded(file, maxBytes, bytes, error);
}

bool readFileBytes(const std::string& file, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& error) {
    return readBounded(file, maxBytes, bytes, error);
}

} // namespace tyx::compose
