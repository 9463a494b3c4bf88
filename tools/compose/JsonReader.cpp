/*
 * Reads typed values out of the parsed JSON description. Each getter checks the node's type and
 * range, reports a failure through fail() with the node's JSON path, and writes its output only on
 * success. checkKeys reports unknown keys and suggests a known one through closestMatch, which
 * ranks candidates by editDistance. envelope builds a math::Envelope from a number, an array of
 * keys or an object, and converts key times to rows with a factor from the tempo and unit
 * settings. Those settings are read when each envelope is read, so setTempo and setDefaultUnit
 * affect only envelopes read afterwards. Inside a scene, key times are collected in keyTimes_.
 */
#include "compose/JsonReader.h"

#include <algorithm>
#include <cmath>

#include "compose/SvgValues.h"

namespace tyx::compose {

using math::EnvelopeBehavior;
using math::KeyShape;

namespace {

const char* typeName(const Json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "an array";
    return "an object";
}

std::string expected(const char* what, const Json& j) { return std::string(what) + " is expected, not " + typeName(j); }

// A linear search of a small table. When the name is unknown, shape is left unchanged and the
// caller reports the error.
bool shapeByName(const std::string& name, KeyShape& shape) {
    static const std::pair<const char*, KeyShape> shapes[] = {
        {"tcb", KeyShape::Tcb},   {"hermite", KeyShape::Hermite}, {"linear", KeyShape::Linear},
        {"step", KeyShape::Step}, {"bezier", KeyShape::Bezier},   {"hermite2", KeyShape::Hermite2}};
    for (const auto& [n, s] : shapes)
        if (name == n) {
            shape = s;
            return true;
        }
    return false;
}

bool behaviorByName(const std::string& name, EnvelopeBehavior& behavior) {
    static const std::pair<const char*, EnvelopeBehavior> behaviors[] = {
        {"reset", EnvelopeBehavior::Reset},   {"constant", EnvelopeBehavior::Constant},
        {"repeat", EnvelopeBehavior::Repeat}, {"oscillate", EnvelopeBehavior::Oscillate},
        {"offset", EnvelopeBehavior::Offset}, {"linear", EnvelopeBehavior::Linear}};
    for (const auto& [n, b] : behaviors)
        if (name == n) {
            behavior = b;
            return true;
        }
    return false;
}

} // namespace

// Keeps only three rows of the table: before is row i-2, which the swap of neighbours needs;
// previous is row i-1; current is row i. For example, "fill" against "flil" gives 1, because
// swapping the neighbours "il" counts as a single edit.
size_t editDistance(const std::string& a, const std::string& b) {
    // Three rows of the optimal string alignment table.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // After both swaps, previous holds the row just computed and current holds the oldest row,
        // which the next pass overwrites. For an empty a, the loop never runs and the result is
        // b.size().
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string closestMatch(const std::string& word, std::initializer_list<const char*> candidates) {
    // Long keys are compared by their first characters only: a slip is a few
    // edits, and the table stays small whatever a file holds.
    const std::string clipped = word.substr(0, 64);
    // The limit is a third of the clipped length, kept between 1 and 3: "colr" allows 1 edit, and
    // "strokWidth" allows 3.
    const size_t limit = std::clamp<size_t>(clipped.size() / 3, 1, 3);
    std::string best;
    // The search starts one past the limit, so only a candidate within the limit can win. The
    // strict < keeps the earliest candidate when two are equally close.
    size_t bestDistance = limit + 1;
    for (const char* candidate : candidates) {
        const size_t d = editDistance(clipped, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

void JsonReader::checkKeys(const Json& object, const std::string& path, std::initializer_list<const char*> known) {
    // A value that is not an object is skipped here; its type is reported by whichever getter
    // reads it. Each unknown key gets its own error, and reading continues.
    if (!object.is_object()) return;
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (!key.empty() && key[0] == '_') continue;
        if (std::any_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) continue;
        const std::string suggestion = closestMatch(key, known);
        fail(at(path, key), "unknown key \"" + key + "\"" +
                                (suggestion.empty() ? std::string() : "; did you mean \"" + suggestion + "\"?"));
    }
}

bool JsonReader::isObject(const Json& j, const std::string& path) {
    if (j.is_object()) return true;
    fail(path, expected("an object", j));
    return false;
}

bool JsonReader::isArray(const Json& j, const std::string& path) {
    if (j.is_array()) return true;
    fail(path, expected("an array", j));
    return false;
}

bool JsonReader::number(const Json& j, const std::string& path, double& out) {
    if (!j.is_number()) {
        fail(path, expected("a number", j));
        return false;
    }
    const double v = j.get<double>();
    // 3.0e38 lies below the float maximum of about 3.4e38, so a value accepted here stays finite
    // when the float overload narrows it.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38) {
        fail(path, "the number is out of range");
        return false;
    }
    out = v;
    return true;
}

bool JsonReader::number(const Json& j, const std::string& path, float& out) {
    double v = 0;
    if (!number(j, path, v)) return false;
    out = float(v);
    return true;
}

bool JsonReader::integer(const Json& j, const std::string& path, int64_t& out) {
    // A number written with a fraction or an exponent is not an integer in the parsed JSON, so 1.0
    // is rejected here.
    if (!j.is_number_integer()) {
        fail(path, expected("a whole number", j));
        return false;
    }
    out = j.get<int64_t>();
    return true;
}

bool JsonReader::boolean(const Json& j, const std::string& path, bool& out) {
    if (!j.is_boolean()) {
        fail(path, expected("true or false", j));
        return false;
    }
    out = j.get<bool>();
    return true;
}

bool JsonReader::string(const Json& j, const std::string& path, std::string& out) {
    if (!j.is_string()) {
        fail(path, expected("a string", j));
        return false;
    }
    out = j.get<std::string>();
    return true;
}

bool JsonReader::vec2(const Json& j, const std::string& path, math::Vec2& out) {
    if (!j.is_array() || j.size() != 2) {
        fail(path, expected("a pair [x, y]", j));
        return false;
    }
    math::Vec2 v;
    // Both components are read into a local first, so out is left unchanged if the second one
    // fails.
    if (!number(j[0], at(path, 0), v.x) || !number(j[1], at(path, 1), v.y)) return false;
    out = v;
    return true;
}

bool JsonReader::color(const Json& j, const std::string& path, math::Vec4& out) {
    if (j.is_string()) {
        if (parseColor(j.get<std::string>(), out)) return true;
        fail(path, "cannot read the colour \"" + j.get<std::string>() + "\"");
        return false;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // A three-element array keeps alpha at 1. Each component is then clamped, so [2, -1, 0.5]
        // becomes (1, 0, 0.5, 1).
        float c[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < j.size(); ++i)
            if (!number(j[i], at(path, i), c[i])) return false;
        for (float& v : c)
            v = std::clamp(v, 0.0f, 1.0f);
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    fail(path, expected("a colour (\"#rrggbb\", a name or [r, g, b, a])", j));
    return false;
}

// With the default tempo of 120 beats per minute and 8 rows per beat, "seconds" gives 120 × 8 / 60
// = 16 rows per second.
bool JsonReader::timeFactor(const Json& unit, const std::string& path, double& factor) {
    std::string name;
    if (!string(unit, path, name)) return false;
    if (name == "rows")
        factor = 1;
    else if (name == "beats")
        factor = rowsPerBeat_;
    else if (name == "seconds")
        factor = beatsPerMinute_ * rowsPerBeat_ / 60.0;
    else {
        fail(path, "unknown time unit \"" + name + "\" (rows, beats or seconds)");
        return false;
    }
    return true;
}

bool JsonReader::key(const Json& j, const std::string& path, double timeFactor, double valueScale,
                     math::EnvelopeKey& out) {
    math::EnvelopeKey k;
    k.shape = KeyShape::Linear;
    std::string shape;
    // The array form sets only time, value and an optional shape; the shape's parameters can be
    // given only in the object form.
    if (j.is_array()) {
        if (j.size() < 2 || j.size() > 3) {
            fail(path, "a key is [time, value] or [time, value, shape]");
            return false;
        }
        if (!number(j[0], at(path, 0), k.time) || !number(j[1], at(path, 1), k.value)) return false;
        if (j.size() == 3 && !string(j[2], at(path, 2), shape)) return false;
    } else if (j.is_object()) {
        checkKeys(j, path, {"time", "value", "shape", "tension", "continuity", "bias", "in", "out"});
        if (!j.contains("time") || !j.contains("value")) {
            fail(path, "a key needs a time and a value");
            return false;
        }
        if (!number(j["time"], at(path, "time"), k.time) || !number(j["value"], at(path, "value"), k.value))
            return false;
        if (j.contains("shape") && !string(j["shape"], at(path, "shape"), shape)) return false;
        const char* tcb[] = {"tension", "continuity", "bias"};
        // tension, continuity and bias fill param[0..2] in that order. The in/out handles below
        // are read afterwards and write into the same slots.
        for (int i = 0; i < 3; ++i)
            if (j.contains(tcb[i]) && !number(j[tcb[i]], at(path, tcb[i]), k.param[i])) return false;
        // Hermite tangents are numbers; Bezier handles are [time, value].
        for (int side = 0; side < 2; ++side) {
            const char* name = side == 0 ? "in" : "out";
            if (!j.contains(name)) continue;
            const Json& h = j[name];
            // A numeric tangent goes to param[0] for in or param[1] for out, scaled like a value.
            // A [time, value] handle takes param[0..1] for in or param[2..3] for out, with its
            // time converted to rows.
            if (h.is_number()) {
                if (!number(h, at(path, name), k.param[side])) return false;
                k.param[side] *= valueScale;
            } else {
                math::Vec2 handle;
                if (!vec2(h, at(path, name), handle)) return false;
                k.param[2 * side] = handle.x * timeFactor;
                k.param[2 * side + 1] = handle.y * valueScale;
            }
        }
    } else {
        fail(path, expected("a key ([time, value] or an object)", j));
        return false;
    }
    // An absent shape keeps Linear. The name is checked only after the numbers have been read.
    if (!shape.empty() && !shapeByName(shape, k.shape)) {
        fail(path, "unknown key shape \"" + shape + "\" (tcb, hermite, linear, step, bezier, hermite2)");
        return false;
    }
    // Scaling comes last, so both key forms share it. For example, [2, 0.5] in beats at 8 rows per
    // beat with valueScale 100 becomes time 16 and value 50.
    k.time *= timeFactor;
    k.value *= valueScale;
    out = k;
    return true;
}

core::Ref<math::Envelope> JsonReader::envelope(const Json& j, const std::string& path, double valueScale,
                                               bool ofTime) {
    core::Ref<math::Envelope> e(math::Envelope::create());
    // A bare number becomes one Step key holding the scaled value. It is not recorded in keyTimes_
    // and does not advance envelopeCount_.
    if (j.is_number()) {
        math::EnvelopeKey k;
        k.shape = KeyShape::Step;
        double v = 0;
        if (!number(j, path, v)) return nullptr;
        k.value = v * valueScale;
        e->addKey(k);
        return e;
    }
    const Json* keys = &j;
    std::string keysPath = path;
    // The default unit applies unless the object names its own "unit".
    double factor = defaultFactor_;
    if (j.is_object()) {
        checkKeys(j, path, {"keys", "pre", "post", "unit"});
        if (!j.contains("keys")) {
            fail(path, "an envelope object needs \"keys\"");
            return nullptr;
        }
        keys = &j["keys"];
        keysPath = at(path, "keys");
        if (j.contains("unit") && !timeFactor(j["unit"], at(path, "unit"), factor)) return nullptr;
        for (const char* side : {"pre", "post"}) {
            if (!j.contains(side)) continue;
            std::string name;
            EnvelopeBehavior behavior{};
            if (!string(j[side], at(path, side), name)) return nullptr;
            if (!behaviorByName(name, behavior)) {
                fail(at(path, side),
                     "unknown behaviour \"" + name + "\" (reset, constant, repeat, oscillate, offset, linear)");
                return nullptr;
            }
            // The second letter tells "pre" from "post".
            if (side[1] == 'r')
                e->setPreBehavior(behavior);
            else
                e->setPostBehavior(behavior);
        }
    } else if (!j.is_array()) {
        fail(path, expected("an envelope (a number, an array of keys or an object)", j));
        return nullptr;
    }
    if (!isArray(*keys, keysPath)) return nullptr;
    if (keys->empty()) {
        fail(keysPath, "an envelope needs at least one key");
        return nullptr;
    }
    // Keys that repeat or swing beyond their span stand for other times too:
    // only plain envelopes are held against the lanes.
    auto repeats = [](EnvelopeBehavior b) {
        return b == EnvelopeBehavior::Repeat || b == EnvelopeBehavior::Oscillate || b == EnvelopeBehavior::Offset;
    };
    // Only an envelope of time, read inside a scene, with more than one key, and without repeating
    // behaviour on either side, has its key times recorded.
    const bool record = ofTime && !scene_.empty() && keys->size() > 1 && !repeats(e->preBehavior()) &&
                        !repeats(e->postBehavior());
    // Counts each envelope that gets this far, so all recorded keys of one envelope share a
    // number. Envelopes that are not recorded still advance the count.
    ++envelopeCount_;
    for (size_t i = 0; i < keys->size(); ++i) {
        math::EnvelopeKey k;
        // If a key fails, the envelope is dropped, but key times already recorded for its earlier
        // keys stay in keyTimes_.
        if (!key((*keys)[i], at(keysPath, i), factor, valueScale, k)) return nullptr;
        e->addKey(k);
        if (record) keyTimes_.push_back({scene_, at(keysPath, i), k.time, envelopeCount_});
    }
    return e;
}

} // namespace tyx::compose
