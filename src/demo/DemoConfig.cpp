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

// `count` entry records. Reading puts each into the first free slot of its
// key's window (no duplicate check: entries with equal keys all stay);
// writing writes every entry in slot order, `count` being their number.
template <class E> bool entries(io::Reader& ar, core::NameTable<E>& table, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        E entry;
        if (!ar.field(entry)) return false;
        const uint64_t hash = core::hashName(entry.key);
        std::string key = entry.key;
        if (!table.insert(hash, std::move(key), std::move(entry))) return false;
    }
    return true;
}

template <class E> bool entries(io::Writer& ar, const core::NameTable<E>& table, uint64_t) {
    bool ok = true;
    table.forEach([&](const std::string&, const E& entry) { ok = ok && ar.field(entry); });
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

// "DCFG" v1.3: the four entry counts first, the song settings, the entries
// of the four tables, then "TAGS" v1.1 and the tag list.
template <class Self, class Ar> bool DemoConfig::describe(Self& self, Ar& ar) {
    uint64_t switches = self.switchEntries.size(), typed = self.typedEntries.size(),
             toggles = self.toggleEntries.size(), texts = self.textEntries.size();
    auto& song = self.song;
    return ar.header(configHeader) && ar(switches, typed, toggles, texts) &&
           ar(song.songPath, song.songTitle, song.beatsPerMinute, song.beats, song.rowsPerBeat) &&
           entries(ar, self.switchEntries, switches) && entries(ar, self.typedEntries, typed) &&
           entries(ar, self.toggleEntries, toggles) && entries(ar, self.textEntries, texts) &&
           ar.header(tagsHeader) && ar.list(self.tags);
}

bool DemoConfig::readFromStream(std::istream& in) {
    io::Reader ar(in);
    return describe(*this, ar);
}

bool DemoConfig::writeToStream(std::ostream& out) const {
    io::Writer ar(out);
    return describe(*this, ar);
}

} // namespace tyx::demo
