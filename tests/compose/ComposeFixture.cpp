/*
 * Implements the compose test helpers: a temporary folder that writes source files and generated
 * tone songs, runs composeDemo inside it and keeps the diagnostics; a demo built straight into an
 * in-memory player, with node lookup by name; a one-scene description builder; and a copy of the
 * sample demo's content. ComposeFolder::compose clears the diagnostics before each run, so
 * errors() and warnings() only report the last build. BuiltDemo::node looks up a scene's renderer
 * and then walks its tree depth first.
 */
#include "ComposeFixture.h"

#include <cmath>
#include <filesystem>

#include "audio/Codec.h"
#include "compose/Compose.h"
#include "svg/Renderer.h"
#include "svg/System.h"

namespace tyx::test {

namespace {

// Depth first in document order: each sibling's name is checked before its subtree, so a match
// deep in an earlier sibling wins over a later sibling. A null start or no match gives null.
svg::Node* findIn(svg::Node* node, const std::string& name) {
    for (; node; node = node->nextSibling()) {
        if (node->name() == name) return node;
        if (svg::Node* found = findIn(node->firstChild(), name)) return found;
    }
    return nullptr;
}

} // namespace

BuiltDemo::BuiltDemo(const std::string& file) {
    std::vector<std::string> dependencies;
    // The dependency list is dropped; ok records success, and diagnostics holds the messages
    // either way.
    ok = compose::buildDemo(file, player, diagnostics, dependencies);
}

svg::Node* BuiltDemo::node(const std::string& scene, const std::string& name) {
    // An unknown scene gives null rather than failing.
    svg::Renderer* renderer = player.system().findRenderer(scene);
    return renderer ? findIn(renderer->root(), name) : nullptr;
}

std::string ComposeFolder::write(const std::string& name, const std::string& text) {
    const std::string path = dir_.file(name);
    // Parent folders are created first, so names such as "sub/art.svg" can be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, text);
    return path;
}

std::string ComposeFolder::writeSong(const std::string& name, double seconds) {
    std::vector<float> samples;
    const int rate = 44100;
    // Mono 440 Hz at amplitude 0.3; the frame count truncates rate * seconds, so the default 0.25
    // s gives 11025 frames.
    for (int i = 0; i < int(rate * seconds); ++i)
        samples.push_back(0.3f * float(std::sin(i * 2 * M_PI * 440 / rate)));
    const std::string ext = std::filesystem::path(name).extension().string();
    // Only the extension decides the format; anything but .ogg or .flac, including no extension,
    // is written as WAV.
    const audio::FileFormat format = ext == ".ogg"    ? audio::FileFormat::OggVorbis
                                     : ext == ".flac" ? audio::FileFormat::Flac
                                                      : audio::FileFormat::Wav;
    std::vector<uint8_t> bytes;
    std::string error;
    audio::encodeAudio(samples, 1, rate, format, bytes, error);
    return write(name, std::string(bytes.begin(), bytes.end()));
}

bool ComposeFolder::compose(const std::string& description, const std::string& output) {
    // Cleared first, so the message lists describe this run alone.
    diagnostics.clear();
    std::vector<std::string> dependencies;
    return compose::composeDemo(file(description), file(output), diagnostics, dependencies);
}

std::vector<std::string> ComposeFolder::errors() const {
    std::vector<std::string> result;
    for (const auto& m : diagnostics.messages())
        if (m.severity == compose::Diagnostics::Severity::Error) result.push_back(compose::Diagnostics::format(m));
    return result;
}

std::vector<std::string> ComposeFolder::warnings() const {
    std::vector<std::string> result;
    for (const auto& m : diagnostics.messages())
        if (m.severity == compose::Diagnostics::Severity::Warning) result.push_back(compose::Diagnostics::format(m));
    return result;
}

std::string description(const std::string& nodes, const std::string& extra) {
    // Example: description("[]") yields the song member and {"scenes": {"main": {"nodes": []}}}
    // with a closing newline. A non-empty extra is added after a comma and newline as more
    // top-level members, so it carries no braces of its own.
    return "{\"song\": {\"file\": \"song.wav\", \"bpm\": 120, \"rowsPerBeat\": 4},\n"
           "\"scenes\": {\"main\": {\"nodes\": " +
           nodes + "}}" + (extra.empty() ? "" : ",\n" + extra) + "}\n";
}

void copyContent(ComposeFolder& folder) {
    // overwrite_existing lets the copy succeed in a folder that already holds files of the same
    // names.
    std::filesystem::copy(TYX_CONTENT_DIR, folder.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    folder.writeSong("song.ogg", 61); // the lanes end at 60 s
    // hit.ogg gets the default quarter second.
    folder.writeSong("hit.ogg");
}

} // namespace tyx::test
