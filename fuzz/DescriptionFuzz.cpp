// Any text read as a timeline description must end in a demo or in error
// messages: never a crash, a hang, a leak or an unbounded allocation. The
// description lies in a folder of its own beside a small SVG file and an
// effect shader, which descriptions may name.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compose/Compose.h"
#include "compose/Diagnostics.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"

namespace {

// The folder, made on first use and removed when the process ends.
struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tyx-fuzz-description-" + std::to_string(::getpid()));
    Folder() {
        std::filesystem::create_directories(path);
        std::ofstream(path / "art.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="a" d="M0 0 L10 0 L5 8 Z"/>
<rect id="b" width="4" height="4" fill="red"/></svg>)";
        std::ofstream(path / "fx.vert") << "in vec2 POSITION; void main() { gl_Position = vec4(POSITION, 0, 1); }";
        std::ofstream(path / "fx.frag") << "out vec4 c; void main() { c = vec4(1); }";
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& folder() {
    static const Folder made;
    return made.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path description = folder() / "demo.json";
    {
        std::ofstream out(description, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    tyx::demo::DemoConfig config;
    tyx::demo::DemoPlayer player(&config);
    tyx::compose::Diagnostics diagnostics;
    std::vector<std::string> dependencies;
    tyx::compose::buildDemo(description.string(), player, diagnostics, dependencies);
    player.reset();
    player.clearEffects();
    return 0;
}
