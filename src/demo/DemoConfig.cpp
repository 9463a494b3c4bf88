#include "demo/DemoConfig.h"

#include <istream>
#include <ostream>

#include "io/Archive.h"

namespace tyx::demo {

// Stream layouts of the entry records, found by the archives through
// argument-dependent lookup.
template <class Ar, class E>
requires std::is_same_v<std::remove_const_t<E>, SwitchEntry>
bool fields(Ar& ar, E& e) { return ar(e.key, e.value, e.flag); }
template <class Ar, class E>
requires std::is_same_v<std::remove_const_t<E>, TypedEntry>
bool fields(Ar& ar, E& e) { return ar(e.key, e.value, e.type, e.first, e.second); }
template <class Ar, class E>
requires std::is_same_v<std::remove_const_t<E>, ToggleEntry>
bool fields(Ar& ar, E& e) { return ar(e.key, e.value, e.flag); }
template <class Ar, class E>
requires std::is_same_v<std::remove_const_t<E>, TextEntry>
bool fields(Ar& ar, E& e) { return ar(e.key, e.value); }
template <class Ar, class E>
requires std::is_same_v<std::remove_const_t<E>, Tag>
bool fields(Ar& ar, E& e) { return ar(e.name, e.first, e.second); }

namespace {

constexpr io::ChunkHeader configHeader("DCFG", 1, 3);
constexpr io::ChunkHeader tagsHeader("TAGS", 1, 1);

// Reads `count` entries, each into the first free slot of its key's window
// (no duplicate check: entries with equal keys all stay).
template <class E> bool readEntries(io::Reader& ar, core::NameTable<E>& table, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        E entry;
        if (!ar.field(entry)) return false;
        const uint64_t hash = core::hashName(entry.key);
        std::string key = entry.key;
        if (!table.insert(hash, std::move(key), std::move(entry))) return false;
    }
    return true;
}

// Writes every entry in slot order; goes on after a failure and reports it.
template <class E> bool writeEntries(io::Writer& ar, const core::NameTable<E>& table) {
    bool ok = true;
    table.forEach([&](const std::string&, const E& entry) { ok = ar.field(entry) && ok; });
    return ok;
}

} // namespace

DemoConfig& DemoConfig::instance() {
    static DemoConfig config;
    return config;
}

DemoConfig::DemoConfig()
    : switchEntries(tableCapacity), typedEntries(tableCapacity), toggleEntries(tableCapacity),
      textEntries(tableCapacity) {
    tags.reserve(32);
}

void DemoConfig::clear() {
    song = SongSettings{};
    switchEntries.clear();
    typedEntries.clear();
    toggleEntries.clear();
    textEntries.clear();
    tags.clear();
}

bool DemoConfig::readFromStream(std::istream& in) {
    io::Reader ar(in);
    uint64_t switches = 0, typed = 0, toggles = 0, texts = 0;
    if (!ar.header(configHeader) || !ar(switches, typed, toggles, texts)) return false;
    if (!ar(song.songPath, song.songTitle, song.beatsPerMinute, song.beats, song.rowsPerBeat)) return false;
    if (!readEntries(ar, switchEntries, switches) || !readEntries(ar, typedEntries, typed) ||
        !readEntries(ar, toggleEntries, toggles) || !readEntries(ar, textEntries, texts))
        return false;
    if (!ar.header(tagsHeader)) return false;
    return ar.list(tags);
}

bool DemoConfig::writeToStream(std::ostream& out) const {
    io::Writer ar(out);
    if (!ar.header(configHeader)) return false;
    if (!ar(uint64_t(switchEntries.size()), uint64_t(typedEntries.size()), uint64_t(toggleEntries.size()),
            uint64_t(textEntries.size())))
        return false;
    if (!ar(song.songPath, song.songTitle, song.beatsPerMinute, song.beats, song.rowsPerBeat)) return false;
    const bool first = writeEntries(ar, switchEntries);
    const bool second = writeEntries(ar, typedEntries);
    const bool third = writeEntries(ar, toggleEntries);
    if (!(first && second && third) || !writeEntries(ar, textEntries)) return false;
    return ar.header(tagsHeader) && ar.list(tags);
}

} // namespace tyx::demo
