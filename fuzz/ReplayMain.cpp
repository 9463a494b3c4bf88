// Runs a fuzz target over files and directories of inputs, for compilers
// without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by whichever fuzz target is linked with this runner.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this a vector built from the whole stream rather than a function
    // declaration; a file that cannot be opened reaches the target as zero bytes.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        // Directories are walked recursively and only their regular files run; any other argument
        // is run as a file.
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file()) runFile(entry.path()), ++count;
        } else {
            runFile(path), ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    // Exits with 1 when nothing was replayed, as with no arguments or only empty directories.
    return count ? 0 : 1;
}
