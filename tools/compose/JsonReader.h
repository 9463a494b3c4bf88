#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/Diagnostics.h"
#include "core/Ref.h"
#include "math/Envelope.h"
#include "math/Vec.h"

namespace tyx::compose {

using Json = nlohmann::json;

// Typed reading of the description with messages that name the JSON path
// ("/scenes/intro/nodes/0/fill"). Every getter reports a wrong type as an
// error and returns false, leaving its output unchanged; an absent optional
// key is not an error.
class JsonReader {
public:
    JsonReader(std::string file, Diagnostics& diagnostics) : file_(std::move(file)), diagnostics_(diagnostics) {}

    void warn(const std::string& path, const std::string& text) { diagnostics_.warning(file_, path, text); }
    void fail(const std::string& path, const std::string& text) { diagnostics_.error(file_, path, text); }
    Diagnostics& diagnostics() { return diagnostics_; }
    const std::string& file() const { return file_; }

    // Reports every key of `object` that is not in `known` as an error (a
    // misspelt key silently loses what it was meant to set), naming the
    // closest known key when one is near. Keys starting with "_" are the
    // author's notes and pass without a message.
    void checkKeys(const Json& object, const std::string& path, std::initializer_list<const char*> known);

    bool isObject(const Json& j, const std::string& path);
    bool isArray(const Json& j, const std::string& path);
    bool number(const Json& j, const std::string& path, double& out);
    bool number(const Json& j, const std::string& path, float& out);
    bool integer(const Json& j, const std::string& path, int64_t& out);
    bool boolean(const Json& j, const std::string& path, bool& out);
    bool string(const Json& j, const std::string& path, std::string& out);
    // [x, y]
    bool vec2(const Json& j, const std::string& path, math::Vec2& out);
    // A colour string (as SVG writes them) or [r, g, b] / [r, g, b, a] in [0, 1].
    bool color(const Json& j, const std::string& path, math::Vec4& out);

    // Rows per unit of time: "rows" 1, "beats" rowsPerBeat, "seconds"
    // bpm x rowsPerBeat / 60. False (reported) for another name.
    bool timeFactor(const Json& unit, const std::string& path, double& factor);
    void setTempo(double beatsPerMinute, double rowsPerBeat) {
        beatsPerMinute_ = beatsPerMinute;
        rowsPerBeat_ = rowsPerBeat;
    }
    void setDefaultUnit(double factor) { defaultFactor_ = factor; }
    double defaultFactor() const { return defaultFactor_; }

    // An envelope: a number (a constant), an array of keys, or an object
    // {"keys": [...], "pre": behaviour, "post": behaviour, "unit": time unit}.
    // A key is [time, value], [time, value, shape] or an object with time,
    // value, shape and the shape's parameters. Times are converted to rows;
    // values (and value-like parameters) are multiplied by `valueScale`.
    // Null (reported) on error.
    // Envelopes of time (`ofTime`) inside a scene (setScene) have their key
    // times recorded, for the check against the scene's lanes.
    core::Ref<math::Envelope> envelope(const Json& j, const std::string& path, double valueScale = 1,
                                       bool ofTime = true);

    // A key time (rows) of an envelope of time read inside a scene.
    struct KeyTime {
        std::string scene, path;
        double time;
        size_t envelope; // counts the envelopes read
    };
    // The scene whose nodes are being read; empty outside scenes.
    void setScene(std::string scene) { scene_ = std::move(scene); }
    const std::vector<KeyTime>& keyTimes() const { return keyTimes_; }

    // Child path helpers.
    static std::string at(const std::string& path, const std::string& key) { return path + "/" + key; }
    static std::string at(const std::string& path, size_t index) { return path + "/" + std::to_string(index); }

private:
    bool key(const Json& j, const std::string& path, double timeFactor, double valueScale, math::EnvelopeKey& out);

    std::string file_;
    Diagnostics& diagnostics_;
    double beatsPerMinute_ = 120, rowsPerBeat_ = 8;
    double defaultFactor_ = 1;
    std::string scene_;
    std::vector<KeyTime> keyTimes_;
    size_t envelopeCount_ = 0;
};

// The number of single-character edits (insertions, deletions,
// substitutions, swaps of neighbours) that turn `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b);

// The entry of `candidates` closest to `word` when it is near enough to be a
// slip (a third of its length in edits, at least one, at most three); empty
// otherwise.
std::string closestMatch(const std::string& word, std::initializer_list<const char*> candidates);

} // namespace tyx::compose
