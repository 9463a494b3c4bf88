#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/NameTable.h"
#include "core/Object.h"
#include "demo/Music.h"

namespace tyx::demo {

// Entries that the authoring side keeps in a demo file. The player carries
// them so that a file reads to its end and writes back unchanged, and never
// interprets them.
struct SwitchEntry {
    std::string key, value;
    uint8_t flag = 0;
};
struct TypedEntry {
    std::string key, value;
    std::string type = "Vector";
    int32_t first = 96;
    int32_t second = 3;
};
struct ToggleEntry {
    std::string key, value;
    bool flag = false;
};
struct TextEntry {
    std::string key, value;
};
struct Tag {
    std::string name;
    int32_t first = 0;
    int32_t second = 0;
};

// The demo's configuration block: the song settings (path, title, tempo)
// and the authoring tables.
//
// Stream: "DCFG" v1.3 exactly, layout in DemoConfig::describe. Reading adds
// to the tables: they are not emptied first.
class DemoConfig : public core::Object {
public:
    static constexpr size_t tableCapacity = 256;

    // The process-wide configuration.
    static DemoConfig& instance();

    DemoConfig();
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar);
    // Empties the tables and tags and restores the default song settings.
    void clear();

    SongSettings song;
    core::NameTable<SwitchEntry> switchEntries;
    core::NameTable<TypedEntry> typedEntries;
    core::NameTable<ToggleEntry> toggleEntries;
    core::NameTable<TextEntry> textEntries;
    std::vector<Tag> tags;
};

} // namespace tyx::demo
