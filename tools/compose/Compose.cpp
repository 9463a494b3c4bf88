/*
 * Turns a JSON demo description into a saved demo file. buildDemo reads the file under a size
 * limit, parses it, and hands the tree to DescriptionReader. The reader reads the blocks in a
 * fixed order: song tempo and unit first, then fonts, images and scenes, then lanes, channels,
 * samples, triggers and effects. It feeds a DemoBuilder and records what the later checks need.
 * Only when no error was reported does it run the passes over the whole description: warning about
 * envelope keys no lane shows, making background channels follow the scenes, and writing silent
 * music when no song file was named. composeDemo saves the built player to a temporary file beside
 * the output and renames it over the target, so a failed save leaves any earlier file in place.
 */
#include "compose/Compose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

#include "audio/Codec.h"
#include "compose/JsonReader.h"
#include "compose/AssetReader.h"
#include "compose/FileBytes.h"
#include "compose/SceneAssets.h"
#include "compose/SceneReader.h"
#include "core/Factory.h"
#include "demo/DemoBuilder.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Group.h"
#include "svg/System.h"

namespace tyx::compose {

using core::Ref;

namespace {

// Largest files read whole: the song and samples as the player bounds a song
// file, shaders far beyond any real effect.
constexpr uint64_t maxAudioFileBytes = uint64_t(256) << 20;
constexpr uint64_t maxShaderFileBytes = uint64_t(4) << 20;
// The description is read whole before parsing; a larger one fails in buildDemo before any JSON is
// looked at.
constexpr uint64_t maxDescriptionFileBytes = uint64_t(64) << 20;

// Reads the top-level blocks of a description into a player.
class DescriptionReader {
public:
    // builder_ is declared after player_, so player_ is already bound when the builder is made
    // from it. Reordering the fields would hand the builder an unbound reference.
    DescriptionReader(JsonReader& json, SceneReader& scenes, demo::DemoPlayer& player,
                      std::vector<std::string>& dependencies)
        : json_(json), scenes_(scenes), player_(player), builder_(player), dependencies_(dependencies) {}

    void read(const Json& root);

private:
    // A lane entry as read, for the checks once everything is known.
    struct Entry {
        // start and end are in rows, already scaled by the entry's unit; end is start plus length
        // when a length was given. Entries that never show are kept too.
        int lane;
        std::string scene, path;
        double start, end;
    };

    void readSong(const Json& j, const std::string& path);
    void readScenes(const Json& j, const std::string& path);
    void readLanes(const Json& j, const std::string& path);
    void readChannels(const Json& j, const std::string& path);
    void readSamples(const Json& j, const std::string& path);
    void readTriggers(const Json& j, const std::string& path);
    void readEffects(const Json& j, const std::string& path);
    bool readAudioFile(const Json& j, const std::string& path, const char* what, std::vector<uint8_t>& bytes,
                       double* seconds = nullptr);
    bool readTime(const Json& entry, const char* key, const std::string& path, double factor, double& rows);
    // 120 bpm at 8 rows per beat gives 16 rows per second.
    double rowsPerSecond() const { return beatsPerMinute_ * rowsPerBeat_ / 60.0; }
    void checkKeyTimes();
    void followSceneBackgrounds();
    std::vector<std::pair<double, const std::string*>> scenesOnShow() const;
    void writeSilentSong();

    JsonReader& json_;
    SceneReader& scenes_;
    demo::DemoPlayer& player_;
    demo::DemoBuilder builder_;
    std::vector<std::string>& dependencies_;
    // Filled by readSamples and looked up by readTriggers, which is why read takes samples before
    // triggers.
    std::unordered_map<std::string, Ref<demo::DemoSample>> samples_;
    // Scenes the description names but that failed with an error already:
    // lanes naming them add no second error.
    std::unordered_set<std::string> failedScenes_;
    // Set for each scene that has a valid background and a "nodes" member, before its nodes are
    // read; scenesOnShow uses it to drop entries of other scenes.
    std::unordered_map<std::string, math::Vec4> backgrounds_;
    std::vector<Entry> entries_;
    // The first name serves as the background when no lane shows any scene.
    std::vector<std::string> sceneOrder_;
    // Channels the description set itself. The key-time check and the background pass leave these
    // alone or give way to them.
    std::unordered_set<int> channelsSet_;
    // Defaults kept when there is no song block or the block fails.
    double beatsPerMinute_ = 120, rowsPerBeat_ = 8;
    int64_t beats_ = 4;
    std::string title_;
    bool unitGiven_ = false;
    // The song's length in rows once a song file was read; the music is
    // silence when the description names no file.
    double songRows_ = -1;
    bool silentSong_ = true;
    // The latest trigger row, so that silent music lasts past it.
    double lastTriggerRow_ = 0;
};

// %g drops trailing zeros: 16.0 prints as "16", 0.5 as "0.5".
std::string rowText(double rows) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rows);
    return text;
}

void DescriptionReader::read(const Json& root) {
    if (!json_.isObject(root, "/")) return;
    json_.checkKeys(root, "",
                    {"song", "unit", "fonts", "images", "scenes", "lanes", "channels", "samples", "triggers", "effects"});
    // The tempo comes first: every time below may be in beats or seconds.
    if (root.contains("song")) readSong(root["song"], "/song");
    if (root.contains("unit")) {
        unitGiven_ = true;
        double factor = 1;
        // Later times default to this unit unless an entry gives its own. A bad unit reports an
        // error and leaves the default as it was.
        if (json_.timeFactor(root["unit"], "/unit", factor)) json_.setDefaultUnit(factor);
    }
    // With no assets on the SceneReader, the fonts and images blocks are skipped without a
    // message.
    SceneAssets* assets = scenes_.assets();
    if (root.contains("fonts") && assets) readFonts(json_, root["fonts"], "/fonts", scenes_, *assets, dependencies_);
    if (root.contains("images") && assets)
        readImages(json_, root["images"], "/images", scenes_, *assets, dependencies_);
    // Scenes must come before lanes: readLanes checks each named scene against the renderers that
    // addScene registered.
    if (root.contains("scenes"))
        readScenes(root["scenes"], "/scenes");
    else
        json_.fail("/scenes", "a description needs \"scenes\"");
    // Fonts get their glyphs once every text is known.
    if (assets && !json_.diagnostics().hasErrors()) assets->finish(player_.system());
    if (root.contains("lanes")) readLanes(root["lanes"], "/lanes");
    if (root.contains("channels")) readChannels(root["channels"], "/channels");
    if (root.contains("samples")) readSamples(root["samples"], "/samples");
    if (root.contains("triggers")) readTriggers(root["triggers"], "/triggers");
    if (root.contains("effects")) readEffects(root["effects"], "/effects");
    // The passes below assume every block was read in full; after an error they would work on
    // partial data.
    if (json_.diagnostics().hasErrors()) return;
    checkKeyTimes();
    followSceneBackgrounds();
    if (silentSong_) writeSilentSong();
}

// Keys of a scene's envelopes at times when no lane shows the scene are
// never seen: usually a slip of the unit or of the lane. Scene time is the
// music time unless the scene-time channels move it.
void DescriptionReader::checkKeyTimes() {
    // If any scene-time channel is set, scene time no longer equals music time and keys cannot be
    // compared with lane rows, so the whole check is skipped.
    for (int c : {demo::DemoPlayer::SceneTimeOffset, demo::DemoPlayer::SceneTimeHold, demo::DemoPlayer::SceneTimeScale})
        if (channelsSet_.count(c)) return;
    // Each scene's shown spans, merged and in order.
    const double slack = 1e-3;
    std::unordered_map<std::string, std::vector<std::pair<double, double>>> spans;
    for (const Entry& entry : entries_)
        if (entry.end > entry.start) spans[entry.scene].emplace_back(entry.start - slack, entry.end + slack);
    for (auto& [scene, list] : spans) {
        std::sort(list.begin(), list.end());
        std::vector<std::pair<double, double>> merged;
        // Sorted spans merge where they touch: (0,10), (8,20), (30,40) become (0,20), (30,40).
        for (const auto& span : list)
            if (!merged.empty() && span.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        list = std::move(merged);
    }
    size_t warned = 0; // one warning per envelope: its first key out of sight
    for (const JsonReader::KeyTime& key : json_.keyTimes()) {
        const auto found = spans.find(key.scene);
        if (found == spans.end() || key.envelope == warned) continue; // no lane shows the scene: nothing to compare
        const auto& list = found->second;
        // The last span starting at or before the key.
        auto after = std::upper_bound(list.begin(), list.end(), std::make_pair(key.time, HUGE_VAL));
        if (after != list.begin() && key.time <= std::prev(after)->second) continue;
        json_.warn(key.path, "the key at row " + rowText(key.time) + " lies outside every lane entry of the scene \"" +
                                 key.scene + "\": it is never shown");
        warned = key.envelope;
    }
}

// The player clears the picture to the background channels. Each one the
// description leaves alone follows the background of the scene on the
// lowest lane showing at the time (the previous one through gaps).
void DescriptionReader::followSceneBackgrounds() {
    const demo::DemoPlayer::Channel channels[4] = {demo::DemoPlayer::BackgroundRed, demo::DemoPlayer::BackgroundGreen,
                                                   demo::DemoPlayer::BackgroundBlue,
                                                   demo::DemoPlayer::BackgroundAlpha};
    // When all four background channels are set, there is nothing to follow.
    if (std::all_of(std::begin(channels), std::end(channels), [&](int c) { return channelsSet_.count(c) != 0; }))
        return;
    std::vector<std::pair<double, math::Vec4>> steps;
    for (const auto& [time, scene] : scenesOnShow())
        if (scene) steps.emplace_back(time, backgrounds_[*scene]);
    if (steps.empty()) {
        // If no lane shows any scene, the whole demo takes the first scene's background.
        if (sceneOrder_.empty()) return;
        steps.emplace_back(0, backgrounds_[sceneOrder_.front()]);
    }
    for (int c = 0; c < 4; ++c) {
        if (channelsSet_.count(channels[c])) continue;
        Ref<math::Envelope> envelope(math::Envelope::create());
        float previous = -1;
        for (const auto& [time, color] : steps) {
            // (&color.x)[c] reads x, y, z, w in turn, matching channels[c] from red to alpha. Each
            // component is multiplied by 255: 0.75 gives 191.25.
            const float value = (&color.x)[c] * 255.0f;
            // Repeated values add no key, since a step key holds its value until the next one.
            if (value == previous) continue;
            math::EnvelopeKey key;
            key.time = time;
            key.value = value;
            // Step keys change the colour at once at each time instead of blending between scenes.
            key.shape = math::KeyShape::Step;
            envelope->addKey(key);
            previous = value;
        }
        builder_.setChannel(channels[c], envelope);
    }
}

// The scene on show from each time an entry starts or ends: the first
// entry, in the order written, of the lowest lane showing one, as the player
// picks them; null where no lane shows a scene. One sweep over the entries'
// ends, so a long timeline costs n log n.
std::vector<std::pair<double, const std::string*>> DescriptionReader::scenesOnShow() const {
    struct Event {
        double time;
        bool starts;
        size_t entry;
    };
    std::vector<Event> events;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // Skips entries that never show and entries whose scene has no background, that is, scenes
        // readScenes gave up on early.
        if (e.end <= e.start || !backgrounds_.count(e.scene)) continue;
        events.push_back({e.start, true, i});
        events.push_back({e.end, false, i});
    }
    // Sorting by time alone is enough: all events at one time are applied before the scene is
    // picked, so their order among themselves does not matter.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
    // One set of entry indices per lane. Set order makes begin() the earliest-written entry on
    // that lane.
    std::array<std::set<size_t>, demo::DemoPlayer::laneCount> active;
    std::vector<std::pair<double, const std::string*>> shown;
    for (size_t i = 0; i < events.size();) {
        const double time = events[i].time;
        for (; i < events.size() && events[i].time == time; ++i) {
            // The lane index is in range: readLanes keeps only lanes 0 up to laneCount - 1.
            std::set<size_t>& lane = active[size_t(entries_[events[i].entry].lane)];
            if (events[i].starts)
                lane.insert(events[i].entry);
            else
                lane.erase(events[i].entry);
        }
        const std::string* scene = nullptr;
        // Lanes are scanned from 0 up, so the lowest-numbered lane with an active entry wins.
        for (const std::set<size_t>& lane : active)
            if (!lane.empty()) {
                scene = &entries_[*lane.begin()].scene;
                break;
            }
        // One result per distinct time. Say lane 1 shows A from 0 to 16 and lane 0 shows B from 8
        // to 12. The results are (0, A), (8, B), (12, A) and (16, null).
        shown.emplace_back(time, scene);
    }
    return shown;
}

// Without a song file the music is silence as long as the lanes and
// triggers, so that the player has a clock to play the demo by.
void DescriptionReader::writeSilentSong() {
    // The music lasts at least one beat, even with no lanes.
    double rows = rowsPerBeat_;
    for (const Entry& entry : entries_)
        rows = std::max(rows, entry.end);
    // A beat beyond the last trigger puts that trigger's row inside the music.
    rows = std::max(rows, lastTriggerRow_ + rowsPerBeat_);
    // 320 rows at 16 rows per second gives 20 seconds.
    double seconds = rows / rowsPerSecond();
    // The length is kept one second under audio::maxDecodedSeconds.
    if (seconds > audio::maxDecodedSeconds - 1) {
        json_.warn("/lanes", "the lanes run past " + rowText(audio::maxDecodedSeconds - 1) +
                                 " seconds: the silent music stops there");
        seconds = audio::maxDecodedSeconds - 1;
    }
    // FLAC keeps silence in a few bytes per block; a low rate keeps the
    // samples small while they are encoded (the player converts the rate).
    const int rate = 1000;
    // 20 seconds at 1000 Hz gives 20000 zero samples, on one channel.
    const std::vector<float> silence(size_t(std::ceil(seconds * rate)), 0.0f);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!audio::encodeAudio(silence, 1, rate, audio::FileFormat::Flac, bytes, error)) {
        json_.fail("/song", "cannot make the silent music: " + error);
        return;
    }
    // The int casts lose nothing: readSong took bpm and rowsPerBeat as integers.
    builder_.setSong(std::move(bytes), int32_t(beatsPerMinute_), int32_t(rowsPerBeat_), title_);
    // beats is set here just as readSong does for a real song file.
    player_.config().song.beats = int32_t(beats_);
}

// Shared by the song and the samples; what names the kind of file in messages, and seconds is
// filled only when asked for.
bool DescriptionReader::readAudioFile(const Json& j, const std::string& path, const char* what,
                                      std::vector<uint8_t>& bytes, double* seconds) {
    std::string file;
    if (!json_.string(j, path, file)) return false;
    const std::string resolved = scenes_.resolve(file);
    // Pushed before reading, so a missing file is still a dependency.
    dependencies_.push_back(resolved);
    std::string error;
    if (!readFileBytes(resolved, maxAudioFileBytes, bytes, error)) {
        json_.fail(path, std::string("the ") + what + " file \"" + resolved + "\" " + error);
        return false;
    }
    // The player must be able to play it: decode it once here.
    audio::Pcm pcm;
    // Decoded at the player's output frequency. A frame count of twice outputFrequency gives 2
    // seconds.
    if (!audio::decodeAudio(bytes, demo::Music::outputFrequency, pcm, error)) {
        json_.fail(path, std::string("the ") + what + " file \"" + resolved + "\" cannot be played: " + error);
        return false;
    }
    if (seconds) *seconds = double(pcm.frameCount()) / demo::Music::outputFrequency;
    return true;
}

void DescriptionReader::readSong(const Json& j, const std::string& path) {
    Json settings = j.is_string() ? Json{{"file", j}} : j;
    if (!json_.isObject(settings, path)) return;
    json_.checkKeys(settings, path, {"file", "bpm", "rowsPerBeat", "beats", "title"});
    int64_t bpm = 120, rowsPerBeat = 8, beats = 4;
    std::string title;
    // Any bad value returns before the tempo is set, keeping the defaults and the silent song.
    if (settings.contains("bpm") && !json_.integer(settings["bpm"], JsonReader::at(path, "bpm"), bpm)) return;
    if (settings.contains("rowsPerBeat") &&
        !json_.integer(settings["rowsPerBeat"], JsonReader::at(path, "rowsPerBeat"), rowsPerBeat))
        return;
    if (settings.contains("beats") && !json_.integer(settings["beats"], JsonReader::at(path, "beats"), beats)) return;
    if (settings.contains("title") && !json_.string(settings["title"], JsonReader::at(path, "title"), title)) return;
    if (bpm < 1 || bpm > 1000) return json_.fail(JsonReader::at(path, "bpm"), "bpm must be in 1 .. 1000");
    if (rowsPerBeat < 1 || rowsPerBeat > 256)
        return json_.fail(JsonReader::at(path, "rowsPerBeat"), "rowsPerBeat must be in 1 .. 256");
    // setTempo lets the JsonReader turn beats and seconds into rows for every time read after
    // this.
    json_.setTempo(double(bpm), double(rowsPerBeat));
    beatsPerMinute_ = double(bpm);
    rowsPerBeat_ = double(rowsPerBeat);
    beats_ = beats;
    title_ = title;
    if (!settings.contains("file")) return; // silent music at this tempo
    // Cleared before reading the file. If the file fails, its error stops read before
    // writeSilentSong.
    silentSong_ = false;
    std::vector<uint8_t> bytes;
    double seconds = 0;
    // In the shorthand form the song value itself is the file, so errors point at the song.
    if (!readAudioFile(settings["file"], j.is_string() ? path : JsonReader::at(path, "file"), "song", bytes,
                       &seconds))
        return;
    // 180 seconds at 16 rows per second gives 2880 rows; lane and trigger warnings compare against
    // this.
    songRows_ = seconds * rowsPerSecond();
    builder_.setSong(std::move(bytes), int32_t(bpm), int32_t(rowsPerBeat), title);
    player_.config().song.beats = int32_t(beats);
}

void DescriptionReader::readScenes(const Json& j, const std::string& path) {
    if (!json_.isObject(j, path)) return;
    for (const auto& item : j.items()) {
        const std::string spath = JsonReader::at(path, item.key());
        const Json& scene = item.value();
        // The scene is marked failed before any check, so every early continue leaves it marked,
        // and lanes naming it stay silent.
        failedScenes_.insert(item.key()); // until it is registered
        if (!json_.isObject(scene, spath)) continue;
        json_.checkKeys(scene, spath, {"background", "nodes"});
        // The default background is an opaque light grey.
        math::Vec4 background{0.75f, 0.75f, 0.75f, 1};
        if (scene.contains("background") &&
            !json_.color(scene["background"], JsonReader::at(spath, "background"), background))
            continue;
        if (!scene.contains("nodes")) {
            json_.fail(spath, "a scene needs \"nodes\"");
            continue;
        }
        backgrounds_[item.key()] = background;
        sceneOrder_.push_back(item.key());
        // Envelope keys read while this is set carry the scene's name, which checkKeyTimes matches
        // against the lane spans.
        json_.setScene(item.key());
        Ref<svg::Group> root = scenes_.readScene(scene["nodes"], JsonReader::at(spath, "nodes"), item.key());
        json_.setScene({});
        // Only a scene that was both read and registered leaves failedScenes_.
        if (root && !builder_.addScene(item.key(), root, background))
            json_.fail(spath, "the scene \"" + item.key() + "\" cannot be registered");
        else if (root)
            failedScenes_.erase(item.key());
    }
}

// Callers check that key exists first. A value of 2 with factor 8 gives 16 rows.
bool DescriptionReader::readTime(const Json& entry, const char* key, const std::string& path, double factor,
                                 double& rows) {
    double value = 0;
    if (!json_.number(entry[key], JsonReader::at(path, key), value)) return false;
    rows = value * factor;
    return true;
}

void DescriptionReader::readLanes(const Json& j, const std::string& path) {
    if (!json_.isArray(j, path)) return;
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string epath = JsonReader::at(path, i);
        const Json& e = j[i];
        if (!json_.isObject(e, epath)) continue;
        json_.checkKeys(e, epath, {"lane", "scene", "start", "end", "length", "unit"});
        int64_t lane = 0;
        std::string scene;
        // factor starts as the description's unit, and an entry's own "unit" replaces it.
        double factor = json_.defaultFactor(), start = 0, end = 0;
        if (e.contains("lane") && !json_.integer(e["lane"], JsonReader::at(epath, "lane"), lane)) continue;
        if (lane < 0 || lane >= demo::DemoPlayer::laneCount) {
            json_.fail(JsonReader::at(epath, "lane"), "lanes are numbered 0 .. 7");
            continue;
        }
        if (!e.contains("scene") || !e.contains("start") || (!e.contains("end") && !e.contains("length"))) {
            json_.fail(epath, "a lane entry needs \"scene\", \"start\" and \"end\" or \"length\"");
            continue;
        }
        if (!json_.string(e["scene"], JsonReader::at(epath, "scene"), scene)) continue;
        if (e.contains("unit") && !json_.timeFactor(e["unit"], JsonReader::at(epath, "unit"), factor)) continue;
        if (!readTime(e, "start", epath, factor, start)) continue;
        // A length is read into end and made absolute below: start 16 with length 8 gives end 24.
        if (e.contains("end") ? !readTime(e, "end", epath, factor, end) : !readTime(e, "length", epath, factor, end))
            continue;
        if (!e.contains("end")) end += start;
        // The scene must have a renderer in the player, which addScene in readScenes registers.
        if (!player_.system().findRenderer(scene)) {
            // A scene that already reported its error is skipped silently, and its entry is not
            // kept.
            if (failedScenes_.count(scene)) continue;
            json_.fail(JsonReader::at(epath, "scene"), "unknown scene \"" + scene + "\"");
            continue;
        }
        // The hint about short entries is given only when no unit was set anywhere, since it
        // guesses at a unit slip.
        if (end <= start) json_.warn(epath, "the entry ends before it starts: it never shows");
        else if (!unitGiven_ && !e.contains("unit") && end - start < rowsPerBeat_)
            json_.warn(epath, "the entry lasts " + rowText(end - start) +
                                  " rows, less than one beat: times are in rows unless \"unit\" says beats or seconds");
        // Half a row of slack keeps rounding of the song length from warning on an entry that ends
        // with the song.
        if (songRows_ >= 0 && end > songRows_ + 0.5)
            json_.warn(epath, "the entry ends at row " + rowText(end) + ", after the song's end (row " +
                                  rowText(std::floor(songRows_)) + ")");
        // Entries are kept even when end <= start; the later passes drop those themselves.
        entries_.push_back({int(lane), scene, epath, start, end});
        builder_.addLaneEntry(int(lane), scene, float(start), float(end));
    }
}

void DescriptionReader::readChannels(const Json& j, const std::string& path) {
    if (!json_.isObject(j, path)) return;
    for (const auto& item : j.items()) {
        const std::string cpath = JsonReader::at(path, item.key());
        int channel = 0;
        // The index of the matching name becomes the Channel value.
        while (channel < demo::DemoPlayer::ChannelCount && item.key() != demo::DemoPlayer::channelName(channel))
            ++channel;
        if (channel == demo::DemoPlayer::ChannelCount) {
            std::string names;
            for (int c = 0; c < demo::DemoPlayer::ChannelCount; ++c)
                names += std::string(c ? ", " : "") + demo::DemoPlayer::channelName(c);
            json_.fail(cpath, "unknown channel \"" + item.key() + "\" (" + names + ")");
            continue;
        }
        // A null envelope leaves the channel unset, so the background pass may still fill it.
        if (Ref<math::Envelope> e = json_.envelope(item.value(), cpath)) {
            builder_.setChannel(demo::DemoPlayer::Channel(channel), e);
            channelsSet_.insert(channel);
        }
    }
}

void DescriptionReader::readSamples(const Json& j, const std::string& path) {
    if (!json_.isObject(j, path)) return;
    for (const auto& item : j.items()) {
        std::vector<uint8_t> bytes;
        // A failing sample adds no entry, so triggers naming it also get "unknown sample".
        if (readAudioFile(item.value(), JsonReader::at(path, item.key()), "sample", bytes))
            samples_[item.key()] = builder_.addSample(item.key(), std::move(bytes));
    }
}

void DescriptionReader::readTriggers(const Json& j, const std::string& path) {
    if (!json_.isArray(j, path)) return;
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string tpath = JsonReader::at(path, i);
        const Json& t = j[i];
        if (!json_.isObject(t, tpath)) continue;
        json_.checkKeys(t, tpath, {"sample", "at", "volume", "pan", "unit"});
        std::string sample;
        double factor = json_.defaultFactor(), row = 0;
        float volume = 1, pan = 0;
        if (!t.contains("sample") || !t.contains("at")) {
            json_.fail(tpath, "a trigger needs \"sample\" and \"at\"");
            continue;
        }
        if (!json_.string(t["sample"], JsonReader::at(tpath, "sample"), sample)) continue;
        if (t.contains("unit") && !json_.timeFactor(t["unit"], JsonReader::at(tpath, "unit"), factor)) continue;
        if (!readTime(t, "at", tpath, factor, row)) continue;
        if (t.contains("volume") && !json_.number(t["volume"], JsonReader::at(tpath, "volume"), volume)) continue;
        if (t.contains("pan") && !json_.number(t["pan"], JsonReader::at(tpath, "pan"), pan)) continue;
        const auto found = samples_.find(sample);
        if (found == samples_.end()) {
            json_.fail(JsonReader::at(tpath, "sample"), "unknown sample \"" + sample + "\"");
            continue;
        }
        // The upper bound keeps lround's result within int32_t.
        if (row < 0 || row > 2.0e9) {
            json_.fail(JsonReader::at(tpath, "at"), "the trigger time is out of range");
            continue;
        }
        if (songRows_ >= 0 && row > songRows_ + 0.5)
            json_.warn(JsonReader::at(tpath, "at"), "the trigger at row " + rowText(row) +
                                                        " is after the song's end (row " +
                                                        rowText(std::floor(songRows_)) + "): it never plays");
        // Tracked even for triggers past the song's end.
        lastTriggerRow_ = std::max(lastTriggerRow_, row);
        // The row is rounded to the nearest whole row. Out-of-range volume and pan are clamped
        // silently to 0..1 and -1..1.
        builder_.addTrigger(found->second, int32_t(std::lround(row)), std::clamp(volume, 0.0f, 1.0f),
                            std::clamp(pan, -1.0f, 1.0f));
    }
}

void DescriptionReader::readEffects(const Json& j, const std::string& path) {
    if (!json_.isArray(j, path)) return;
    // Too many effects reject the whole block, not just the extra ones.
    if (j.size() > demo::DemoPlayer::maxEffects)
        return json_.fail(path, "at most " + std::to_string(demo::DemoPlayer::maxEffects) + " effects");
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string epath = JsonReader::at(path, i);
        const Json& e = j[i];
        if (!json_.isObject(e, epath)) continue;
        json_.checkKeys(e, epath, {"name", "vertex", "fragment", "parameters", "target", "source", "textures"});
        // The effect is filled as it is read and added only if every part succeeded.
        Ref<demo::CustomShaderEffect> effect(new demo::CustomShaderEffect);
        bool ok = true;
        if (e.contains("name")) ok = json_.string(e["name"], JsonReader::at(epath, "name"), effect->name);
        // source points at the string that receives that file's bytes. A missing or unreadable
        // shader reports its error and moves on, so problems with both shaders show in one run.
        for (auto [key, source] :
             {std::pair{"vertex", &effect->vertexSource}, std::pair{"fragment", &effect->fragmentSource}}) {
            std::string file;
            if (!e.contains(key)) {
                json_.fail(epath, std::string("an effect needs a \"") + key + "\" shader file");
                ok = false;
                continue;
            }
            if (!json_.string(e[key], JsonReader::at(epath, key), file)) {
                ok = false;
                continue;
            }
            const std::string resolved = scenes_.resolve(file);
            dependencies_.push_back(resolved);
            std::string error;
            if (!readFileBytes(resolved, maxShaderFileBytes, *source, error)) {
                json_.fail(JsonReader::at(epath, key), "the shader file \"" + resolved + "\" " + error);
                ok = false;
                continue;
            }
            // The warning comes from a plain text search of the shader source.
            if (source == &effect->vertexSource && source->find("POSITION") == std::string::npos)
                json_.warn(JsonReader::at(epath, key),
                           "the vertex shader never names POSITION: the quad's corners reach it only in the "
                           "attribute of that name, so the effect may draw nothing");
        }
        // ok short-circuits: after an earlier failure these names are not read.
        if (e.contains("target"))
            ok = ok && json_.string(e["target"], JsonReader::at(epath, "target"), effect->targetName);
        if (e.contains("source"))
            ok = ok && json_.string(e["source"], JsonReader::at(epath, "source"), effect->sourceName);
        if (e.contains("parameters")) {
            const Json& p = e["parameters"];
            const std::string ppath = JsonReader::at(epath, "parameters");
            // The continue here drops the whole effect, not only its parameters.
            if (!json_.isArray(p, ppath)) continue;
            if (p.size() > demo::CustomShaderEffect::slotCount) {
                json_.fail(ppath, "at most 8 parameters");
                continue;
            }
            for (size_t k = 0; k < p.size(); ++k) {
                math::Vec4 v;
                // Each parameter holds 1 to 4 numbers, and missing components are 0: [0.5, 1]
                // becomes (0.5, 1, 0, 0).
                if (!p[k].is_array() || p[k].empty() || p[k].size() > 4) {
                    json_.fail(JsonReader::at(ppath, k), "a parameter is an array of 1 to 4 numbers");
                    ok = false;
                    break;
                }
                float c[4] = {0, 0, 0, 0};
                for (size_t n = 0; n < p[k].size(); ++n)
                    ok = ok && json_.number(p[k][n], JsonReader::at(JsonReader::at(ppath, k), n), c[n]);
                // Pushed even after a failed number; ok is then false, so the effect is never
                // added.
                effect->parameters.push_back({c[0], c[1], c[2], c[3]});
            }
        }
        if (e.contains("textures")) {
            const Json& t = e["textures"];
            const std::string tpath = JsonReader::at(epath, "textures");
            if (!json_.isArray(t, tpath)) continue;
            if (t.size() > demo::CustomShaderEffect::slotCount) {
                json_.fail(tpath, "at most 8 textures");
                continue;
            }
            // Names fill textureNames by position; the size check above keeps k below slotCount.
            for (size_t k = 0; k < t.size(); ++k)
                ok = ok && json_.string(t[k], JsonReader::at(tpath, k), effect->textureNames[k]);
        }
        if (ok) builder_.addEffect(effect);
    }
}

} // namespace

bool buildDemo(const std::string& descriptionFile, demo::DemoPlayer& player, Diagnostics& diagnostics,
               std::vector<std::string>& dependencies) {
    // The description is the first dependency, even when it cannot be read.
    dependencies.push_back(descriptionFile);
    std::string all, error;
    if (!readFileBytes(descriptionFile, maxDescriptionFileBytes, all, error)) {
        diagnostics.error(descriptionFile, "", "cannot open the description file: it " + error);
        return false;
    }
    Json root;
    try {
        root = Json::parse(all);
    } catch (const Json::parse_error& e) {
        // e.byte counts from 1, and the offset handed to lineOfOffset is shifted down by one to
        // point at the offending character.
        diagnostics.error(descriptionFile, std::to_string(lineOfOffset(all, long(e.byte) - 1)),
                          std::string("JSON syntax error: ") + e.what());
        return false;
    } catch (const Json::exception& e) {
        // A number too large for a double: the message quotes it, which
        // finds its line.
        const std::string what = e.what();
        // The text between the first and last single quote is searched for in the file. The first
        // occurrence gives the line, and there is no line when it is not found.
        const size_t open = what.find('\''), close = what.rfind('\'');
        size_t at = std::string::npos;
        if (open != std::string::npos && close > open + 1) at = all.find(what.substr(open + 1, close - open - 1));
        diagnostics.error(descriptionFile, at == std::string::npos ? "" : std::to_string(lineOfOffset(all, long(at))),
                          std::string("JSON error: ") + what);
        return false;
    }
    JsonReader json(descriptionFile, diagnostics);
    // The description's folder is handed to the SceneReader, which resolves the file names the
    // description gives.
    const std::string base = std::filesystem::path(descriptionFile).parent_path().string();
    SceneReader scenes(json, base, dependencies);
    SceneAssets assets(diagnostics);
    // Both assets and scenes are locals here, so the assets outlive all reading through the
    // SceneReader.
    scenes.setAssets(&assets);
    try {
        DescriptionReader(json, scenes, player, dependencies).read(root);
    } catch (const Json::exception& e) {
        // The reader checks every value's type before taking it; this is a
        // last guard, so that a missed check is an error message, not an abort.
        diagnostics.error(descriptionFile, "", std::string("the description could not be read: ") + e.what());
    }
    // Success means no error from any stage; warnings do not count.
    return !diagnostics.hasErrors();
}

bool composeDemo(const std::string& descriptionFile, const std::string& output, Diagnostics& diagnostics,
                 std::vector<std::string>& dependencies) {
    demo::DemoConfig config;
    // The player keeps a pointer to config, which lives for the rest of this call.
    demo::DemoPlayer player(&config);
    if (!buildDemo(descriptionFile, player, diagnostics, dependencies)) return false;
    // The temporary keeps the output's extension: it decides on gzip.
    const std::filesystem::path target(output);
    const std::filesystem::path temporary =
        target.parent_path() / (".tmp-" + std::to_string(::getpid()) + "-" + target.filename().string());
    std::string failure = "cannot write the demo file";
    bool saved = false;
    // Only FactoryException is turned into a message; a plain false return keeps the generic
    // failure text.
    try {
        saved = player.save(temporary.string());
    } catch (const core::FactoryException& e) {
        // A demo the player would refuse (too many objects) is not written.
        failure += std::string(": ") + e.what();
    }
    if (!saved) {
        // The temporary may not exist after a failed save, so errors from the removal are ignored.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        diagnostics.error(output, "", failure);
        return false;
    }
    std::error_code error;
    // On success the target is replaced in one step.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        diagnostics.error(output, "", "cannot replace the demo file: " + error.message());
        return false;
    }
    return true;
}

} // namespace tyx::compose
