#pragma once

#include <string>
#include <vector>

#include "compose/Diagnostics.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Node.h"
#include "support/TempDir.h"

namespace tyx::test {

// A folder to compose in: files written by name, a short generated song,
// and the messages of the last build.
class ComposeFolder {
public:
    std::string write(const std::string& name, const std::string& text);
    // `seconds` (a quarter by default) of a WAV tone (or another format by
    // extension: ".ogg" is Ogg Vorbis, ".flac" FLAC).
    std::string writeSong(const std::string& name = "song.wav", double seconds = 0.25);
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::filesystem::path& path() const { return dir_.path(); }

    // composeDemo of `description` (a file name in the folder) into `output`.
    bool compose(const std::string& description, const std::string& output);
    compose::Diagnostics diagnostics;

    // The messages of one severity, formatted.
    std::vector<std::string> errors() const;
    std::vector<std::string> warnings() const;

private:
    TempDir dir_;
};

// A description with a song and one scene "main" holding `nodes` (a JSON
// array text), plus `extra` top-level members (JSON text, may be empty).
std::string description(const std::string& nodes, const std::string& extra = "");

// A demo built in memory from a description file, with the messages of the
// build; its scene is released when it goes.
struct BuiltDemo {
    demo::DemoConfig config;
    demo::DemoPlayer player{&config};
    compose::Diagnostics diagnostics;
    bool ok = false;

    explicit BuiltDemo(const std::string& file);
    ~BuiltDemo() { player.reset(); }

    // The node of that name in a scene's tree, if it is a T.
    template <class T> T* find(const std::string& name, const std::string& scene = "main") {
        return dynamic_cast<T*>(node(scene, name));
    }
    svg::Node* node(const std::string& scene, const std::string& name);
};

// Copies the sample demo's sources into `folder` and adds a song as long as
// the demo and the hit sample.
void copyContent(ComposeFolder& folder);

} // namespace tyx::test
