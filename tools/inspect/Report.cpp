/*
 * Builds the JSON report of a loaded demo and renders it as text. describeDemo reads the system's
 * scene, image and font registries, then the player's lanes, triggers, effects, channels,
 * configuration, song and samples, and turns rows into beats and seconds through Tempo. Node trees
 * go through describeNodes, which merges per-node sections from the simulation, skin-field,
 * repeater and text/image reporters. formatReport reads back the keys that describeDemo writes, so
 * a key renamed on one side must be renamed on the other. It expects every top-level section to be
 * present, and its get<std::string>() calls throw when a field is not a string.
 */
#include "Report.h"
#include "SkinFieldsReport.h"

#include "SimulationReport.h"

#include "RepeatersReport.h"

#include "TextImageReport.h"

#include <cstdio>
#include <span>
#include <sstream>

#include "AudioSummary.h"
#include "core/Factory.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Controller.h"
#include "svg/Node.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "vg/Font.h"
#include "vg/Image.h"

namespace tyx::tools {

using json = nlohmann::ordered_json;

namespace {

// Only these three bits are named; any other set bit is ignored. For example, Enabled|Listed gives
// "enabled,listed", and no named bit gives "-".
std::string flagNames(uint64_t flags) {
    std::string names;
    auto add = [&](uint64_t bit, const char* name) {
        if (!(flags & bit)) return;
        if (!names.empty()) names += ",";
        names += name;
    };
    add(svg::Node::Enabled, "enabled");
    add(svg::Node::Visible, "visible");
    add(svg::Node::Listed, "listed");
    return names.empty() ? "-" : names;
}

// Iterative over siblings, recursive over depth (a loaded tree is at most
// 1000 levels deep).
json describeNodes(const svg::Node* head, const svg::System& system) {
    json list = json::array();
    auto& factory = core::Factory::instance();
    for (const svg::Node* node = head; node; node = node->nextSibling()) {
        json controllers = json::array();
        // Controllers are listed by their factory class name, in the node's own order.
        for (const auto& controller : node->controllers())
            controllers.push_back(factory.classNameOf(*controller));
        json entry = {{"class", factory.classNameOf(*node)},
                      {"name", node->name()},
                      {"flags", node->flags()},
                      {"controllers", controllers}};
        // Each reporter adds its key only for node types it recognises, and the call order fixes
        // the key order in the entry.
        describeSimulation(*node, entry);
        describeSkinFields(*node, entry);
        // A null layout means the node is not a repeater, and the key is left out.
        if (json layout = describeRepeaterLayout(*node); !layout.is_null()) entry["layout"] = std::move(layout);
        describeTextImageNode(*node, system, entry);
        if (node->firstChild()) entry["children"] = describeNodes(node->firstChild(), system);
        list.push_back(std::move(entry));
    }
    return list;
}

// Converts rows into beats and seconds at the demo's tempo; a demo without
// a tempo gives null for both.
struct Tempo {
    // Zero means no tempo, and beats() and seconds() then return null.
    double rowsPerBeat = 0, rowsPerSecond = 0;

    explicit Tempo(const demo::SongSettings& song) {
        // Both values must be positive; if either is zero or negative, the demo is treated as
        // having no tempo.
        if (song.rowsPerBeat > 0 && song.beatsPerMinute > 0) {
            rowsPerBeat = double(song.rowsPerBeat);
            // At 120 bpm with 4 rows per beat, rowsPerSecond is 120 * 4 / 60 = 8. Row 16 is then
            // beat 4 at 2 seconds.
            rowsPerSecond = double(song.beatsPerMinute) * double(song.rowsPerBeat) / 60.0;
        }
    }
    json beats(double rows) const { return rowsPerBeat > 0 ? json(rows / rowsPerBeat) : json(); }
    json seconds(double rows) const { return rowsPerSecond > 0 ? json(rows / rowsPerSecond) : json(); }
};

json describeAudio(std::span<const uint8_t> bytes) {
    const AudioSummary audio = summariseAudio(bytes);
    // "seconds" appears only on a successful decode. "error" appears only when decoding failed
    // with a message; a failure with an empty message gets neither key.
    json entry = {{"bytes", bytes.size()}, {"format", audio.format}};
    if (audio.decoded)
        entry["seconds"] = audio.seconds;
    else if (!audio.error.empty())
        entry["error"] = audio.error;
    return entry;
}

json describeChannel(const math::Envelope& envelope, const Tempo& tempo) {
    json channel = {{"keys", envelope.keyCount()}};
    // A channel without keys reports only its key count, and formatReport checks for "value"
    // before printing ranges.
    if (const math::EnvelopeKey* first = envelope.firstKey()) {
        double low = first->value, high = first->value;
        // The value range comes from walking every key through next. The time range uses only the
        // first and last keys.
        for (const math::EnvelopeKey* k = first; k; k = k->next) {
            low = std::min(low, k->value);
            high = std::max(high, k->value);
        }
        channel["time"] = {first->time, envelope.lastKey()->time};
        channel["seconds"] = {tempo.seconds(first->time), tempo.seconds(envelope.lastKey()->time)};
        channel["value"] = {low, high};
    }
    return channel;
}

} // namespace

json describeDemo(const demo::DemoPlayer& player) {
    json report;
    const svg::System& system = player.system();
    const Tempo tempo(player.config().song);

    json scenes = json::array();
    // Scenes appear in the order the registry's forEach visits them, and likewise for images and
    // fonts.
    system.renderers().forEach([&](const std::string& name, const core::Ref<svg::Renderer>& renderer) {
        const math::Vec4 bg = renderer->backgroundColor();
        scenes.push_back({{"name", name},
                          {"background", {bg.x, bg.y, bg.z, bg.w}},
                          {"drawables", renderer->drawList().size()},
                          {"nodes", describeNodes(renderer->root(), system)}});
    });
    report["scenes"] = scenes;

    json images = json::array();
    system.images().forEach([&](const std::string& name, const core::Ref<vg::Image>& image) {
        images.push_back(
            {{"name", name}, {"format", image->imageFormat()}, {"width", image->width()}, {"height", image->height()}});
    });
    report["images"] = images;

    json fonts = json::array();
    system.fonts().forEach([&](const std::string& name, const core::Ref<vg::Font>& font) {
        fonts.push_back({{"name", name}, {"glyphs", font->glyphs().size()}});
    });
    report["fonts"] = fonts;

    json lanes = json::array();
    // The lane number is the index of the outer list. An entry without a renderer gets an empty
    // scene name.
    for (size_t i = 0; i < player.lanes.size(); ++i)
        for (const demo::LaneEntry& entry : player.lanes[i])
            lanes.push_back({{"lane", i},
                             {"scene", entry.renderer ? entry.renderer->name() : std::string()},
                             {"start", entry.start},
                             {"end", entry.end},
                             {"beats", {tempo.beats(entry.start), tempo.beats(entry.end)}},
                             {"seconds", {tempo.seconds(entry.start), tempo.seconds(entry.end)}}});
    report["lanes"] = lanes;

    json triggers = json::array();
    for (const demo::SampleTrigger& trigger : player.triggers)
        triggers.push_back({{"row", trigger.row},
                            {"beat", tempo.beats(trigger.row)},
                            {"seconds", tempo.seconds(trigger.row)},
                            {"sample", trigger.sample ? trigger.sample->name : std::string()},
                            {"volume", trigger.volume},
                            {"pan", trigger.pan}});
    report["triggers"] = triggers;

    json effects = json::array();
    for (const auto& effect : player.effects)
        effects.push_back({{"name", effect->name},
                           {"parameters", effect->parameters.size()},
                           {"source", effect->sourceName},
                           {"target", effect->targetName}});
    report["effects"] = effects;

    json channels = json::object();
    // Channels are keyed by channelName(c) for every index below ChannelCount.
    for (int c = 0; c < demo::DemoPlayer::ChannelCount; ++c)
        channels[demo::DemoPlayer::channelName(c)] = describeChannel(player.channel(c), tempo);
    report["channels"] = channels;

    const demo::SongSettings& song = player.config().song;
    report["config"] = {
        {"songPath", song.songPath}, {"songTitle", song.songTitle},     {"beatsPerMinute", song.beatsPerMinute},
        {"beats", song.beats},       {"rowsPerBeat", song.rowsPerBeat}, {"tags", player.config().tags.size()}};
    json songReport = describeAudio(player.music().songData);
    // Rows and beats are added only when the song decoded. Without a tempo, rows is 0 rather than
    // null, while beats is null. For example, 30 s at 8 rows per second gives 240 rows, and with 4
    // rows per beat that is 60 beats.
    if (songReport.contains("seconds")) {
        const double seconds = songReport["seconds"].get<double>();
        songReport["rows"] = seconds * tempo.rowsPerSecond;
        songReport["beats"] = tempo.rowsPerBeat > 0 ? json(seconds * tempo.rowsPerSecond / tempo.rowsPerBeat) : json();
    }
    report["song"] = songReport;
    json samples = json::array();
    for (const auto& sample : player.samples) {
        json entry = {{"name", sample->name}};
        // update() merges the audio fields after "name", so each sample entry starts with its
        // name.
        entry.update(describeAudio(sample->data));
        samples.push_back(std::move(entry));
    }
    report["samples"] = samples;
    return report;
}

namespace {

// Numbers as people write them: 16 rather than 16.0.
std::string number(const json& value) {
    // Anything that is not a float is dumped as JSON, so integers print plainly.
    if (!value.is_number_float()) return value.dump();
    char text[32];
    std::snprintf(text, sizeof text, "%g", value.get<double>());
    return text;
}

// ", beats 4 to 8, 1.71 s to 3.43 s" from the pairs of a report entry;
// nothing when the demo has no tempo.
std::string span(const json& entry) {
    // Tempo sets its two rates together, so a null first second means the beats are null too. A
    // check on seconds alone is enough.
    if (!entry.contains("seconds") || entry["seconds"][0].is_null()) return "";
    return ", beats " + number(entry["beats"][0]) + " to " + number(entry["beats"][1]) + ", " +
           number(entry["seconds"][0]) + " s to " + number(entry["seconds"][1]) + " s";
}

// ", Ogg Vorbis, 12.5 s" or the reason it cannot be played.
std::string audioText(const json& entry) {
    // "format" must be a string, since get<std::string>() throws otherwise.
    std::string text = ", " + entry["format"].get<std::string>();
    if (entry.contains("seconds")) text += ", " + number(entry["seconds"]) + " s";
    if (entry.contains("error")) text += ", cannot be decoded: " + entry["error"].get<std::string>();
    return text;
}

void formatNodes(std::ostringstream& out, const json& nodes, int depth) {
    for (const json& node : nodes) {
        // Nodes are indented 4 + 2 * depth spaces, so top-level nodes sit two spaces deeper than
        // their scene's line.
        out << std::string(size_t(2 * depth + 4), ' ') << node["class"].get<std::string>() << " \""
            << node["name"].get<std::string>() << "\" [" << flagNames(node["flags"].get<uint64_t>()) << "]"
            << formatTextImageNode(node);
        if (!node["controllers"].empty()) {
            out << " controllers:";
            for (const json& c : node["controllers"])
                out << " " << c.get<std::string>();
        }
        if (node.contains("layout")) out << " " << formatLayout(node["layout"]);
        out << formatSkinFields(node) << "\n";
        // The simulation line follows the node's own line and comes before its children.
        formatSimulation(out, node, depth);
        if (node.contains("children")) formatNodes(out, node["children"], depth + 1);
    }
}

} // namespace

std::string formatReport(const json& report) {
    std::ostringstream out;
    out << "Scenes (" << report["scenes"].size() << ")\n";
    for (const json& scene : report["scenes"]) {
        // Counts streamed straight from JSON are printed through json's operator<<, which prints
        // the value as its JSON text.
        out << "  \"" << scene["name"].get<std::string>() << "\", " << scene["drawables"] << " drawables\n";
        formatNodes(out, scene["nodes"], 0);
    }
    out << "Images (" << report["images"].size() << ")\n";
    for (const json& image : report["images"])
        out << "  \"" << image["name"].get<std::string>() << "\" format " << image["format"] << ", " << image["width"]
            << " x " << image["height"] << "\n";
    out << "Fonts (" << report["fonts"].size() << ")\n";
    for (const json& font : report["fonts"])
        out << "  \"" << font["name"].get<std::string>() << "\" " << font["glyphs"] << " glyphs\n";
    out << "Lanes\n";
    for (const json& entry : report["lanes"])
        out << "  lane " << number(entry["lane"]) << ": \"" << entry["scene"].get<std::string>() << "\" rows "
            << number(entry["start"]) << " to " << number(entry["end"]) << span(entry) << "\n";
    out << "Triggers (" << report["triggers"].size() << ")\n";
    for (const json& trigger : report["triggers"])
        out << "  row " << number(trigger["row"]) << ": \"" << trigger["sample"].get<std::string>() << "\" volume "
            << number(trigger["volume"]) << " pan " << number(trigger["pan"])
            << (trigger["seconds"].is_null()
                    ? std::string()
                    : " (beat " + number(trigger["beat"]) + ", " + number(trigger["seconds"]) + " s)")
            << "\n";
    out << "Effects (" << report["effects"].size() << ")\n";
    for (const json& effect : report["effects"])
        out << "  \"" << effect["name"].get<std::string>() << "\" " << effect["parameters"] << " parameters, "
            << effect["source"].get<std::string>() << " -> " << effect["target"].get<std::string>() << "\n";
    out << "Channels\n";
    for (const auto& [name, channel] : report["channels"].items()) {
        out << "  " << name << ": " << number(channel["keys"]) << " keys";
        // Only channels with keys have "value", so only those print their row and value ranges.
        if (channel.contains("value"))
            out << ", rows " << number(channel["time"][0]) << " to " << number(channel["time"][1])
                << (channel["seconds"][0].is_null() ? std::string()
                                                    : " (" + number(channel["seconds"][0]) + " s to " +
                                                          number(channel["seconds"][1]) + " s)")
                << ", values "
                << number(channel["value"][0]) << " to " << number(channel["value"][1]);
        out << "\n";
    }
    const json& config = report["config"];
    out << "Configuration\n  song \"" << config["songPath"].get<std::string>() << "\" title \""
        << config["songTitle"].get<std::string>() << "\", " << config["beatsPerMinute"] << " bpm, " << config["beats"]
        << " beats, " << config["rowsPerBeat"] << " rows per beat\n";
    const json& song = report["song"];
    out << "Song: " << song["bytes"] << " bytes" << audioText(song);
    // beats is a number only when the demo has a tempo, so no row or beat totals print without
    // one, even though rows is 0 then.
    if (song.contains("rows") && song["beats"].is_number())
        out << " (" << number(song["rows"]) << " rows, " << number(song["beats"]) << " beats)";
    out << "\n";
    out << "Samples (" << report["samples"].size() << ")\n";
    for (const json& sample : report["samples"])
        out << "  \"" << sample["name"].get<std::string>() << "\" " << sample["bytes"] << " bytes" << audioText(sample)
            << "\n";
    return out.str();
}

} // namespace tyx::tools
