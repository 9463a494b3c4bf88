#pragma once

#include <string>
#include <vector>

namespace tyx::demo {
class DemoPlayer;
}

namespace tyx::tools {

class LogCapture;

// The checks of a demo that has loaded, for what the player would meet
// only later: decoding its sounds, preparing its geometry, compiling its
// effects. Each says why it failed (the first line is the summary: a
// compiler's log may follow); `notes` gathers what was checked or passed
// over.
class DemoCheck {
public:
    DemoCheck(demo::DemoPlayer& player, const LogCapture& log) : player_(player), log_(log) {}

    // The song and every sample decode in full, as the player decodes them.
    bool audio(std::string& reason);
    // Every drawn model's fill and stroke are flattened, stroked and
    // tessellated as the player prepares them after a load, and none hits
    // its budget (each hit is logged by the geometry code).
    bool geometry(std::string& reason);
    // Every custom effect's program compiles and links in an offscreen
    // OpenGL context; when none can be made the check is passed over with a
    // note.
    bool shaders(std::string& reason);

    const std::vector<std::string>& notes() const { return notes_; }

private:
    demo::DemoPlayer& player_;
    const LogCapture& log_;
    std::vector<std::string> notes_;
};

} // namespace tyx::tools
