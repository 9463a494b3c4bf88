/*
 * Holds a font's glyphs in an open-addressing table whose slots point into a block pool, and
 * decodes UTF-8 text to lay it out with them. setGlyphs clears the old glyphs, sizes the pool and
 * table from the new count, then inserts each glyph in order. Reading goes through describe, which
 * collects the streamed glyphs before handing them to setGlyphs; writing walks the slots directly.
 */
#include "vg/Font.h"

#include <bit>
#include <istream>
#include <new>
#include <ostream>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "io/ChunkHeader.h"

namespace tyx::vg {

class FontCreator final : public core::CreatorFor<Font> {};
static FontCreator fontCreator;

namespace {

constexpr io::ChunkHeader fontHeader("FONT", 1, 1);
constexpr io::ChunkHeader glyphHeader("GLYF", 1, 1);

// Shared by reading and writing: the glyph's code, bearing and advance, then its optional image
// and path as owned objects.
template <class Ar, class G> bool glyphFields(Ar& ar, G& glyph) {
    return ar.header(glyphHeader) && ar(glyph.code, glyph.bearing, glyph.advance) && ar.owned(glyph.image) &&
           ar.owned(glyph.path);
}

constexpr bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

} // namespace

int decodeUtf8Character(std::string_view text, char32_t& code) {
    if (text.empty() || text[0] == '\0') return 0;
    const uint8_t lead = uint8_t(text[0]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int length = 0;
    char32_t value = 0, smallest = 0;
    // For bytes C3 A9, the lead keeps 0x03 and the continuation adds A9 & 0x3F = 0x29. That gives
    // 0x03 << 6 | 0x29 = 0xE9, returned with length 2.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return -1; // a continuation byte or 0xF8 .. 0xFF
    }
    if (text.size() < size_t(length)) return -1;
    for (int i = 1; i < length; ++i) {
        const uint8_t byte = uint8_t(text[i]);
        if (!isContinuation(byte)) return -1;
        value = value << 6 | (byte & 0x3F);
    }
    // Overlong forms fail here. For example, C1 81 yields 0x41, which is below the two-byte
    // minimum of 0x80.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    code = value;
    return length;
}

static_assert(alignof(Glyph) <= 8, "glyphs live in 8-byte aligned pool blocks");

Font::Font() : pool_(sizeof(Glyph)) {}

Font::~Font() { clear(); }

uint64_t Font::tableUnit(uint64_t glyphCount) {
    // Worked values: 0 glyphs give 1 and 1 gives 2. Counts 2 and 4 stay as they are, 3 gives 4 and
    // 5 gives 8. So 5 glyphs get 16 pool blocks and 128 slots.
    if (glyphCount >= 2 && std::has_single_bit(glyphCount)) return glyphCount;
    return std::bit_ceil(glyphCount + 1);
}

// Glyphs were built with placement new in pool blocks, so each one is destroyed by hand before its
// block goes back to the pool.
void Font::clear() {
    for (Slot& slot : slots_)
        if (slot.glyph) {
            slot.glyph->~Glyph();
            pool_.release(slot.glyph);
        }
    slots_.clear();
    glyphCount_ = 0;
}

bool Font::insert(Glyph&& glyph) {
    const uint64_t key = keyOf(glyph.code);
    const uint64_t mask = slots_.size() - 1;
    // With 128 slots the start is key & 120, so a run can begin only at slot 0, 8, ..., or 120.
    uint64_t s = key & mask & startMask;
    for (size_t probe = 0; probe < probeLength; ++probe, s = (s + 1) & mask) {
        // Only empty slots are taken. A repeated code therefore lands further along, and findGlyph
        // returns the earlier copy.
        if (slots_[s].key != emptyKey) continue;
        void* block = pool_.allocate();
        // When the pool has no block left, the insert fails and the slot stays empty.
        if (!block) return false;
        slots_[s] = {key, new (block) Glyph(std::move(glyph))};
        ++glyphCount_;
        return true;
    }
    core::Log::instance().print("Font: no free slot for glyph %d", glyph.code);
    return false;
}

// The table and the pool are sized from the glyphs actually at hand: a count
// read from a stream is never used to allocate before its glyphs have arrived.
bool Font::setGlyphs(std::vector<Glyph> glyphs) {
    clear();
    const uint64_t unit = tableUnit(glyphs.size());
    pool_.reserve(size_t(unit * poolBlocksPerGlyph));
    slots_.assign(size_t(unit * slotsPerGlyph), Slot{});
    for (Glyph& glyph : glyphs) {
        if (glyph.path) glyph.path->computeBounds();
        if (!insert(std::move(glyph))) return false;
    }
    return true;
}

const Glyph* Font::findGlyph(int32_t code) const {
    // A default font has no slots. Without this check the mask would be all ones and index an
    // empty vector.
    if (slots_.empty()) return nullptr;
    const uint64_t key = keyOf(code);
    const uint64_t mask = slots_.size() - 1;
    uint64_t s = key & mask & startMask;
    for (size_t probe = 0; probe < probeLength; ++probe, s = (s + 1) & mask) {
        // Nothing is ever removed, so an empty slot ends the run: the code was never inserted past
        // it.
        if (slots_[s].key == emptyKey) return nullptr;
        if (slots_[s].key == key) return slots_[s].glyph;
    }
    return nullptr;
}

bool Font::layoutText(std::string_view text, std::vector<int32_t>& codes, std::vector<math::Vec2>& positions) const {
    // This is checked before clearing, so on false both lists keep their contents.
    if (codes.capacity() < text.size() || positions.capacity() < text.size() + 1) return false;
    codes.clear();
    positions.clear();
    constexpr int32_t space = 32;
    math::Vec2 pen;
    char32_t code = 0;
    for (size_t offset = 0;;) {
        const int used = decodeUtf8Character(text.substr(offset), code);
        if (used <= 0) break;
        offset += size_t(used);
        const Glyph* glyph = findGlyph(int32_t(code));
        // A character missing from the font still takes an entry, so there is one code and one
        // position per decoded character.
        codes.push_back(glyph ? int32_t(code) : space);
        positions.push_back(pen);
        if (glyph) pen += glyph->advance;
    }
    positions.push_back(pen);
    return true;
}

std::vector<const Glyph*> Font::glyphs() const {
    std::vector<const Glyph*> list;
    for (const Slot& slot : slots_)
        if (slot.glyph) list.push_back(slot.glyph);
    return list;
}

// "FONT" v1.1: the font metric, the baseline, the glyph pool's block count
// (kept for the stream; the pool is sized from the glyphs read), the glyph
// count, then the glyphs in table slot order, each "GLYF" v1.1 with its code,
// bearing, advance, optional image and optional path.
template <class Self, class Ar> bool Font::describe(Self& self, Ar& ar) {
    if constexpr (Ar::reading) self.clear();
    // When writing, these hold the live values; when reading, the stream overwrites them.
    uint64_t poolBlocks = self.pool_.blockCount(), count = self.glyphCount_;
    if (!ar.header(fontHeader) || !ar(self.fontMetric_, self.baseline_, poolBlocks, count)) return false;
    if constexpr (Ar::reading) {
        // Glyphs are collected first and appended one by one, so a count
        // larger than the stream holds ends at the first short read.
        std::vector<Glyph> glyphs;
        bool complete = true;
        // Stopping at the first short read keeps a large streamed count from looping on after the
        // data ends.
        for (uint64_t i = 0; i < count && complete; ++i) {
            Glyph glyph;
            complete = glyphFields(ar, glyph);
            if (complete) glyphs.push_back(std::move(glyph));
        }
        const bool inserted = self.setGlyphs(std::move(glyphs));
        return complete && inserted && ar.ok();
    } else {
        // Empty slots are skipped, so glyphs go out in slot order, and reading re-inserts them in
        // that order.
        for (const Slot& slot : self.slots_)
            if (slot.glyph && !glyphFields(ar, *slot.glyph)) return false;
        return true;
    }
}

bool Font::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    return describe(*this, ar);
}

bool Font::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return describe(*this, ar);
}

} // namespace tyx::vg
