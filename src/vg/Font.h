#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "core/Object.h"
#include "core/Ref.h"
#include "math/BlockPool.h"
#include "math/Vec.h"
#include "vg/Image.h"
#include "vg/Path.h"

namespace tyx::vg {

// One prepared character: an outline path or a bitmap, drawn with its
// bearing subtracted from the pen position, then the pen moves by advance.
struct Glyph {
    core::Ref<Image> image;
    core::Ref<Path> path;
    int32_t code = -1;
    math::Vec2 bearing;
    math::Vec2 advance;
};

// Decodes the first UTF-8 character of `text` into `code`. Returns the bytes
// it takes (1 to 4); 0 at the end of the text or at a NUL byte; -1 for an
// invalid or cut-off sequence, an overlong form, a surrogate or a value above
// U+10FFFF. Text layout stops at the first result that is not positive.
int decodeUtf8Character(std::string_view text, char32_t& code);

// A set of glyphs keyed by character code, read whole from a stream and
// immutable afterwards.
//
// The glyphs live in a block pool of 2a glyphs and are found through an
// open-addressing table of 16a slots, a being the glyph count rounded up to
// a power of two of at least 2 (0 glyphs give a = 1). A code's key is
// code x 0x9E3779B97F4A7C15; a search starts at the slot key & (slots - 1)
// rounded down to a multiple of 8 and probes at most 16 slots forward,
// wrapping round. Codes that repeat are all stored; a search finds the first.
class Font : public core::Object {
public:
    static constexpr uint64_t keyMultiplier = 0x9E3779B97F4A7C15ull;
    static constexpr uint64_t emptyKey = ~uint64_t(0); // no i32 code has this key
    static constexpr uint64_t startMask = 0xFFFFFFFFFFFFFFF8ull;
    static constexpr size_t probeLength = 16;
    static constexpr size_t slotsPerGlyph = 16;
    static constexpr size_t poolBlocksPerGlyph = 2;

    Font();
    ~Font() override;

    static uint64_t keyOf(int32_t code) { return uint64_t(int64_t(code)) * keyMultiplier; }
    // a for n glyphs (see above).
    static uint64_t tableUnit(uint64_t glyphCount);

    // Replaces every glyph, sized and inserted as reading does, in the given
    // order; computes the bounds of every glyph path. False when a glyph finds
    // no free slot within 16 probes: it and the rest are dropped, the glyphs
    // inserted before stay.
    bool setGlyphs(std::vector<Glyph> glyphs);

    // The glyph of `code`, or null.
    const Glyph* findGlyph(int32_t code) const;

    // Decodes `text` as UTF-8 and places its characters from pen (0, 0): for
    // each character its code and the pen go to `codes` and `positions`, and
    // the pen moves by the glyph's advance; a character without a glyph is
    // recorded as a space (32) and does not move the pen. The final pen ends
    // `positions`. Decoding stops at a NUL byte or an invalid sequence.
    // The caller gives the lists room (capacity) for text.size() codes and
    // text.size() + 1 positions, so they are never reallocated; with less
    // room nothing is touched and the result is false.
    bool layoutText(std::string_view text, std::vector<int32_t>& codes, std::vector<math::Vec2>& positions) const;

    // Streamed and kept; drawing does not use it.
    float fontMetric() const { return fontMetric_; }
    void setFontMetric(float metric) { fontMetric_ = metric; }
    // Subtracted by path text from its vertical offset.
    float baseline() const { return baseline_; }
    void setBaseline(float baseline) { baseline_ = baseline; }

    uint64_t glyphCount() const { return glyphCount_; }
    size_t slotCount() const { return slots_.size(); }
    size_t poolCapacity() const { return pool_.blockCount(); }
    // The glyphs in table slot order (the stream order).
    std::vector<const Glyph*> glyphs() const;

    // "FONT" v1.1, layout in Font::describe.
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

private:
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar);
    struct Slot {
        uint64_t key = emptyKey;
        Glyph* glyph = nullptr;
    };

    void clear();
    bool insert(Glyph&& glyph);

    std::vector<Slot> slots_;
    uint64_t glyphCount_ = 0;
    math::BlockPool pool_;
    float fontMetric_ = 0;
    float baseline_ = 0;
};

} // namespace tyx::vg
