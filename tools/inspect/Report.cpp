#include "Report.h"
#include "SkinFieldsReport.h"

#include "SimulationReport.h"

#include "RepeatersReport.h"

#include "TextImageReport.h"

#include <cstdio>
#include <sstream>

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
        for (const auto& controller : node->controllers())
            controllers.push_back(factory.classNameOf(*controller));
        json entry = {{"class", factory.classNameOf(*node)},
                      {"name", node->name()},
                      {"flags", node->flags()},
                      {"controllers", controllers}};
        describeSimulation(*node, entry);
        describeSkinFields(*node, entry);
        if (json layout = describeRepeaterLayout(*node); !layout.is_null()) entry["layout"] = std::move(layout);
        describeTextImageNode(*node, system, entry);
        if (node->firstChild()) entry["children"] = describeNodes(node->firstChild(), system);
        list.push_back(std::move(entry));
    }
    return list;
}

json describeChannel(const math::Envelope& envelope) {
    json channel = {{"keys", envelope.keyCount()}};
    if (const math::EnvelopeKey* first = envelope.firstKey()) {
        double low = first->value, high = first->value;
        for (const math::EnvelopeKey* k = first; k; k = k->next) {
            low = std::min(low, k->value);
            high = std::max(high, k->value);
        }
        channel["time"] = {first->time, envelope.lastKey()->time};
        channel["value"] = {low, high};
    }
    return channel;
}

} // namespace

json describeDemo(const demo::DemoPlayer& player) {
    json report;
    const svg::System& system = player.system();

    json scenes = json::array();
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
    for (size_t i = 0; i < player.lanes.size(); ++i)
        for (const demo::LaneEntry& entry : player.lanes[i])
            lanes.push_back({{"lane", i},
                             {"scene", entry.renderer ? entry.renderer->name() : std::string()},
                             {"start", entry.start},
                             {"end", entry.end}});
    report["lanes"] = lanes;

    json triggers = json::array();
    for (const demo::SampleTrigger& trigger : player.triggers)
        triggers.push_back({{"row", trigger.row},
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
    for (int c = 0; c < demo::DemoPlayer::ChannelCount; ++c)
        channels[demo::DemoPlayer::channelName(c)] = describeChannel(player.channel(c));
    report["channels"] = channels;

    const demo::SongSettings& song = player.config().song;
    report["config"] = {
        {"songPath", song.songPath}, {"songTitle", song.songTitle},     {"beatsPerMinute", song.beatsPerMinute},
        {"beats", song.beats},       {"rowsPerBeat", song.rowsPerBeat}, {"tags", player.config().tags.size()}};
    report["song"] = {{"bytes", player.music().songData.size()}};
    json samples = json::array();
    for (const auto& sample : player.samples)
        samples.push_back({{"name", sample->name}, {"bytes", sample->data.size()}});
    report["samples"] = samples;
    return report;
}

namespace {

// Numbers as people write them: 16 rather than 16.0.
std::string number(const json& value) {
    if (!value.is_number_float()) return value.dump();
    char text[32];
    std::snprintf(text, sizeof text, "%g", value.get<double>());
    return text;
}

void formatNodes(std::ostringstream& out, const json& nodes, int depth) {
    for (const json& node : nodes) {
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
        formatSimulation(out, node, depth);
        if (node.contains("children")) formatNodes(out, node["children"], depth + 1);
    }
}

} // namespace

std::string formatReport(const json& report) {
    std::ostringstream out;
    out << "Scenes (" << report["scenes"].size() << ")\n";
    for (const json& scene : report["scenes"]) {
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
            << number(entry["start"]) << " to " << number(entry["end"]) << "\n";
    out << "Triggers (" << report["triggers"].size() << ")\n";
    for (const json& trigger : report["triggers"])
        out << "  row " << number(trigger["row"]) << ": \"" << trigger["sample"].get<std::string>() << "\" volume "
            << number(trigger["volume"]) << " pan " << number(trigger["pan"]) << "\n";
    out << "Effects (" << report["effects"].size() << ")\n";
    for (const json& effect : report["effects"])
        out << "  \"" << effect["name"].get<std::string>() << "\" " << effect["parameters"] << " parameters, "
            << effect["source"].get<std::string>() << " -> " << effect["target"].get<std::string>() << "\n";
    out << "Channels\n";
    for (const auto& [name, channel] : report["channels"].items()) {
        out << "  " << name << ": " << number(channel["keys"]) << " keys";
        if (channel.contains("value"))
            out << ", rows " << number(channel["time"][0]) << " to " << number(channel["time"][1]) << ", values "
                << number(channel["value"][0]) << " to " << number(channel["value"][1]);
        out << "\n";
    }
    const json& config = report["config"];
    out << "Configuration\n  song \"" << config["songPath"].get<std::string>() << "\" title \""
        << config["songTitle"].get<std::string>() << "\", " << config["beatsPerMinute"] << " bpm, " << config["beats"]
        << " beats, " << config["rowsPerBeat"] << " rows per beat\n";
    out << "Song: " << report["song"]["bytes"] << " bytes\n";
    out << "Samples (" << report["samples"].size() << ")\n";
    for (const json& sample : report["samples"])
        out << "  \"" << sample["name"].get<std::string>() << "\" " << sample["bytes"] << " bytes\n";
    return out.str();
}

} // namespace tyx::tools
