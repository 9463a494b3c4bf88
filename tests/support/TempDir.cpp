/*
 * Makes a uniquely named temporary directory by retrying random names until create_directory
 * reports that it made a new one. The whole tree is removed on destruction, with errors swallowed
 * so the destructor cannot throw. Also provides whole-file binary read and write.
 */
#include "support/TempDir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace tyx::test {

TempDir::TempDir() {
    std::random_device device;
    for (;;) {
        path_ = std::filesystem::temp_directory_path() / ("tyx-test-" + std::to_string(device()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace tyx::test
