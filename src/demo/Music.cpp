/*
 * Plays the demo's song and turns its playback position into a clock in rows, and schedules sample
 * triggers as cues of the song stream. openSong gets the bytes (already in songData, or read from
 * settings.songPath through loadSongFile), makes the stream and calls setTempo, which sets
 * rowsPerSecond. Each frame, updateTime scales the stream's position by that rate. fireTriggers
 * rebuilds the cue list through cueTriggers whenever the stream, the tempo or the trigger count
 * differs from what was last cued, then reads back which channel each cue played on. All playback
 * goes through the one output that startAudio opens and stopAudio closes.
 */
#include "demo/Music.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "core/Log.h"

namespace tyx::demo {
namespace {

// Largest song file read whole: far beyond any real song, small enough that
// a wrong path (a disk image, a device) cannot exhaust memory.
constexpr size_t maxSongFileBytes = size_t(256) << 20;

// Missing means the token is absent, so the caller keeps its fallback. Invalid means the token is
// present but its number is unusable, which fails the whole tempo.
enum class Parsed { Ok, Missing, Invalid };

// The decimal integer right after the first `token` in `text`, read as the
// standard integer conversion does (leading blanks, optional sign, digits up
// to the first other character). Invalid when no digit follows or the value
// leaves the 32-bit range.
Parsed integerAfter(const std::string& text, std::string_view token, int32_t& value) {
    const size_t at = text.find(token);
    if (at == std::string::npos) return Parsed::Missing;
    size_t i = at + token.size();
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked at every digit, so the 64-bit magnitude never overflows however long the digit
        // run. The bound is one above INT32_MAX so that "-2147483648" still parses, while
        // "2147483648" passes here and is refused by the positive check below.
        if (magnitude > int64_t(std::numeric_limits<int32_t>::max()) + 1) return Parsed::Invalid;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    // No digits covers "bpm_x" and a bare "bpm_-". `value` is written only on success, so on
    // Missing or Invalid the caller's fallback stays in place.
    if (digits == 0 || result > std::numeric_limits<int32_t>::max()) return Parsed::Invalid;
    value = int32_t(result);
    return Parsed::Ok;
}

// "music\track.ogg" -> "track": the text after the last separator, cut before
// its last ".". Both "\" and "/" separate: songs are named on either system.
std::string titleFromPath(const std::string& path) {
    // With no separator the whole path is the name. A name without a dot stays whole, "a.tar.gz"
    // gives "a.tar", and ".ogg" gives an empty title.
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

// The three numbers a song path can carry, each read independently of the others.
struct Tempo {
    int32_t beatsPerMinute;
    int32_t beats;
    int32_t rowsPerBeat;
};

// The tempo named in a song file's path; `fallback` for what it does not
// name. Empty when a token is followed by no valid number.
std::optional<Tempo> tempoFromPath(const std::string& path, const SongSettings& fallback) {
    // Each token overrides only its own field. For "song_bpm_140_rows_4.ogg": beatsPerMinute is
    // 140 (the digits stop at "_"), beats keeps the fallback, and rowsPerBeat is 4 (the digits
    // stop at "."). Only the first occurrence of each token is read.
    Tempo tempo{fallback.beatsPerMinute, fallback.beats, fallback.rowsPerBeat};
    if (integerAfter(path, "bpm_", tempo.beatsPerMinute) == Parsed::Invalid) return std::nullopt;
    if (integerAfter(path, "beats_", tempo.beats) == Parsed::Invalid) return std::nullopt;
    if (integerAfter(path, "rows_", tempo.rowsPerBeat) == Parsed::Invalid) return std::nullopt;
    return tempo;
}

// Same values as the SongSettings defaults.
void resetSongSettings(SongSettings& settings) {
    settings.songPath.clear();
    settings.songTitle.clear();
    settings.beatsPerMinute = 120;
    settings.beats = 4;
    settings.rowsPerBeat = 8;
}

} // namespace

Music::~Music() { stopAudio(); }

bool Music::startAudio(audio::OutputMode mode) {
    audio::OutputSettings settings;
    settings.mode = mode;
    settings.frequency = outputFrequency;
    if (!audio_.init(settings)) return false;
    audio_.start();
    return true;
}

// The stream is freed before the output shuts down, and the handle is zeroed so that a later
// stopMusic or freeSong finds nothing to free.
void Music::stopAudio() {
    if (musicStream) audio_.freeStream(musicStream);
    musicStream = 0;
    audio_.shutdown();
}

bool Music::openSong(SongSettings& settings) {
    // A snapshot of the settings on entry. The tempo and path are read from it, and `settings`
    // itself is written only on success or by the reset below.
    const SongSettings read = settings;
    bool fromFile = false;
    // Empty data means nothing was embedded in the demo, so the song comes from its path. Only
    // then may the path supply a tempo; embedded data always keeps the tempo in the settings.
    if (songData.empty()) {
        stopMusic();
        if (!loadSongFile(read.songPath)) return false;
        fromFile = true;
    }
    // stopMusic also zeroes time and rowsPerSecond; setTempo below restores the rate.
    if (musicStream) stopMusic();
    musicStream = audio_.createStream(songData);
    if (!musicStream) {
        resetSongSettings(settings);
        return false;
    }
    int32_t beatsPerMinute = read.beatsPerMinute;
    int32_t rowsPerBeat = read.rowsPerBeat;
    // Only a path containing "bpm_" is parsed at all. A path that names only "rows_" or "beats_"
    // keeps the tempo from the settings.
    if (fromFile && read.songPath.size() >= 4 && read.songPath.find("bpm_") != std::string::npos) {
        const std::optional<Tempo> tempo = tempoFromPath(read.songPath, read);
        if (!tempo) {
            // A bad number is refused here rather than thrown at the caller.
            core::Log::instance().print("ERROR! Invalid tempo in song path \"%s\"", read.songPath.c_str());
            // Frees the stream made above, so a refused tempo leaves no stream and `settings` as
            // they were.
            stopMusic();
            return false;
        }
        beatsPerMinute = tempo->beatsPerMinute;
        rowsPerBeat = tempo->rowsPerBeat;
        settings.songPath = read.songPath;
        settings.beatsPerMinute = tempo->beatsPerMinute;
        settings.beats = tempo->beats;
        settings.rowsPerBeat = tempo->rowsPerBeat;
        if (settings.songTitle.empty()) settings.songTitle = titleFromPath(read.songPath);
    }
    setTempo(beatsPerMinute, rowsPerBeat);
    return true;
}

bool Music::loadSongFile(const std::string& path) {
    core::Log& log = core::Log::instance();
    std::string name = path;
    // Only the name opened is rewritten; the log lines keep the path as given.
    std::replace(name.begin(), name.end(), '\\', '/');
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        log.print("ERROR! Unable to open song \"%s\"", path.c_str());
        songData.clear();
        return false;
    }
    // Read in pieces rather than sizing from the file's length: a file that
    // changes while read, or a device without a length, still reads safely.
    songData.clear();
    // Reads 64 KiB at a time. A file of 100000 bytes takes a full read of 65536 bytes, then a
    // short read of 34464 bytes that ends the loop. A file whose size is an exact multiple of the
    // piece ends on an extra read of zero bytes.
    std::vector<uint8_t> piece(1 << 16);
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(piece.data(), 1, piece.size(), file);
        // Checked before appending, so songData never grows past the cap, and a file over the cap
        // fails instead of being cut short.
        if (songData.size() + n > maxSongFileBytes) ok = false;
        if (!ok) break;
        songData.insert(songData.end(), piece.begin(), piece.begin() + std::ptrdiff_t(n));
        if (n < piece.size()) break;
    }
    // A short read ends the loop both at end of file and on a read error; only the error flag
    // tells them apart.
    ok = ok && !std::ferror(file);
    std::fclose(file);
    if (!ok) {
        log.print("ERROR! Unable to read song data \"%s\"", path.c_str());
        songData.clear();
        // Releases capacity that may have grown to the cap.
        songData.shrink_to_fit();
        return false;
    }
    log.print("SUCCESS! Loaded song data from \"%s\"", path.c_str());
    return true;
}

void Music::setTempo(int32_t beatsPerMinute, int32_t rowsPerBeat) {
    // The product in 64 bits: two large 32-bit tempo values must not
    // overflow.
    const double r = double(int64_t(beatsPerMinute) * int64_t(rowsPerBeat)) / 60.0 / 1000.0; // rows per ms
    // At 120 bpm and 8 rows a beat, r = 960 / 60 / 1000 = 0.016 rows per ms, so 16 rows per
    // second. The trigger window is then 0.016 × 8.333 ≈ 0.133 rows.
    rowsPerSecond = r * 1000.0;
    triggerWindow = r * 8.333333333333334; // the rows of 1/120 s
    // Lets startMusic play the stream again.
    notStarted = true;
}

void Music::stopMusic() {
    // Without a stream, time and tempo keep their values.
    if (!musicStream) return;
    audio_.stop(musicStream);
    notStarted = true;
    audio_.freeStream(musicStream);
    musicStream = 0;
    time = 0.0;
    // A zero rate makes cueTriggers build no cues until setTempo runs again.
    rowsPerSecond = 0.0;
}

void Music::freeSong() {
    if (musicStream) audio_.freeStream(musicStream);
    musicStream = 0;
    songData.clear();
    songData.shrink_to_fit();
}

void Music::startMusic() {
    if (!musicStream || !notStarted) return;
    audio_.play(musicStream, false);
    notStarted = false;
}

bool Music::loadSamples(std::span<const core::Ref<DemoSample>> samples) {
    for (const core::Ref<DemoSample>& sample : samples) {
        // A null entry fails at once, and the entries after it are not loaded.
        if (!sample) return false;
        sample->handle = audio_.loadSample(sample->data, maxSamplePlaybacks);
        if (!sample->handle) return false;
    }
    return true;
}

void Music::freeSamples(std::span<const core::Ref<DemoSample>> samples) {
    for (const core::Ref<DemoSample>& sample : samples) {
        if (!sample || !sample->handle) continue;
        audio_.freeSample(sample->handle);
        sample->handle = 0;
    }
}

void Music::stopTriggers(std::span<SampleTrigger> triggers) {
    for (SampleTrigger& trigger : triggers)
        if (trigger.channel) audio_.stop(trigger.channel);
}

void Music::cueTriggers(std::span<SampleTrigger> triggers) {
    // Records what the cues were built for; fireTriggers compares against these to decide when to
    // rebuild.
    cuedStream_ = musicStream;
    cuedRowsPerSecond_ = rowsPerSecond;
    cuedTriggers_ = triggers.size();
    cueTrigger_.clear();
    std::vector<audio::Cue> cues;
    // Without a stream or with a zero or negative rate there is no way to map rows to frames, so
    // the cue list stays empty.
    if (musicStream && rowsPerSecond > 0) {
        for (size_t i = 0; i < triggers.size(); ++i)
            if (triggers[i].row >= 0) cueTrigger_.push_back(i);
        auto frameOf = [&](size_t i) {
            // row / rowsPerSecond gives seconds, and multiplying by the output rate gives a frame,
            // rounded. For example, row 32 at 16 rows/s and 44100 Hz falls on frame 88200.
            return uint64_t(std::llround(triggers[i].row / rowsPerSecond * audio_.frequency()));
        };
        // The cues are ordered by frame. The stable sort keeps list order among triggers that fall
        // on the same frame.
        std::stable_sort(cueTrigger_.begin(), cueTrigger_.end(),
                         [&](size_t a, size_t b) { return frameOf(a) < frameOf(b); });
        for (size_t i : cueTrigger_) {
            const SampleTrigger& trigger = triggers[i];
            audio::Cue cue;
            cue.frame = frameOf(i);
            // A trigger without a sample becomes a cue with sample handle 0.
            cue.sample = trigger.sample ? trigger.sample->handle : 0;
            cue.volume = trigger.volume;
            cue.pan = trigger.pan;
            cues.push_back(cue);
        }
    }
    // Sized to the cue count, so that fireTriggers can read back into it every frame without
    // allocating.
    cueCopy_.assign(cues.size(), audio::Cue{});
    if (musicStream) audio_.setCues(musicStream, std::move(cues));
}

void Music::fireTriggers(std::span<SampleTrigger> triggers) {
    // A change of tempo alone also rebuilds the cues, since every frame moves. An in-place edit
    // that keeps the length is not detected here.
    if (musicStream != cuedStream_ || rowsPerSecond != cuedRowsPerSecond_ || triggers.size() != cuedTriggers_)
        cueTriggers(triggers);
    if (!musicStream || cueCopy_.empty()) return;
    // The count is clamped to the buffer, so the loop below never reads past cueCopy_.
    const size_t count = std::min(audio_.copyCues(musicStream, cueCopy_), cueCopy_.size());
    for (size_t i = 0; i < count; ++i)
        if (cueCopy_[i].channel) triggers[cueTrigger_[i]].channel = cueCopy_[i].channel;
}

void Music::update() { audio_.update(); }

void Music::updateTime() {
    if (!musicStream) return;
    // The stream position converts from bytes to seconds, then to rows. For example, 2 s at 16
    // rows/s gives row 32.
    time = audio_.bytesToSeconds(musicStream, audio_.position(musicStream)) * rowsPerSecond;
}

bool Music::musicEnded() { return !musicStream || audio_.isActive(musicStream) == audio::ChannelState::Stopped; }

} // namespace tyx::demo
