#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ObjectArchive.h"
#include "core/Ref.h"
#include "math/Mat3.h"
#include "svg/Drawable.h"

namespace tyx::svg {

// What the drawables that draw other drawables (clones, transformers) share:
// the limits that keep a demo file from exhausting memory, time or the stack
// through them, the drawing of a source at a placement, and the stream
// helpers for their source lists.

// Placements one drawable holds at most (radial and path clone counts, grid
// and transformer columns x rows). Reading refuses more; controllers clamp.
constexpr uint64_t maxPlacements = 1'000'000;
// Sources one drawable lists at most; reading refuses more.
constexpr uint64_t maxSources = 65'536;
// Drawables that draw sources may nest this deep (a clone of a clone of ...);
// deeper sources are skipped when drawing, preparing and bounding.
constexpr int maxSourceNesting = 16;
// Source draws one top-level draw may issue in all, however the sources nest:
// a clone of a million copies of a clone of a million copies stops here.
constexpr uint64_t maxSourceDrawsPerDraw = 4'000'000;

// A node that draws other nodes it refers to (not its children). The scene
// check after loading walks these references to refuse loops.
class SourceHolder {
public:
    // Appends every node this one draws by reference (nulls left out).
    virtual void collectSources(std::vector<Node*>& out) const = 0;

protected:
    ~SourceHolder() = default;
};

// Counts nesting through sources while it lives. entered() is false when the
// nesting is deeper than maxSourceNesting: the caller then does nothing.
// The outermost guard also refills the draw budget.
class SourceNesting {
public:
    SourceNesting();
    ~SourceNesting();
    SourceNesting(const SourceNesting&) = delete;
    SourceNesting& operator=(const SourceNesting&) = delete;
    bool entered() const;
};

// Draws `source` with world = transform.world x placement x source local and
// the source's own paint world matrices, when the draw budget allows.
void drawSourceAt(Drawable& source, vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform,
                  const math::Mat3& placement);
// Every source at every placement: placements in the outer loop.
void drawSourcesAtPlacements(const std::vector<core::Ref<Drawable>>& sources, const std::vector<math::Mat3>& placements,
                             vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform);
void prepareSources(const std::vector<core::Ref<Drawable>>& sources, vg::Context& context);
// Runs a source's computeBounds when its local bounds have no area.
void boundSource(Drawable& source);
void collectSourceNodes(const std::vector<core::Ref<Drawable>>& sources, std::vector<Node*>& out);

// Logs "SVG: <what> <value> of "<name>" is above the limit of <limit>" and
// returns false when value > limit.
bool withinLimit(uint64_t value, uint64_t limit, const char* what, const std::string& name);
// A float count from an envelope as a whole number in [low, high]; NaN gives low.
int64_t clampedCount(double value, int64_t low, int64_t high);

// A source list: a count (at most maxSources) and that many pointer records.
template <class Ar, class L> bool sourcePointers(Ar& ar, L& sources, const std::string& name) {
    if constexpr (Ar::reading) {
        uint64_t count = 0;
        if (!ar(count) || !withinLimit(count, maxSources, "source count", name)) return false;
        sources.clear();
        for (uint64_t i = 0; i < count; ++i)
            if (!core::Factory::instance().readPointerIntoList(ar.stream(), sources)) return false;
        return true;
    } else {
        return ar.pointers(sources);
    }
}

// Source entries that may be empty: per source a presence byte and, when
// present, a pointer record. `count` entries are read (the count is bounded
// by the caller) or sources.size() written.
template <class Ar, class L> bool optionalSourceEntries(Ar& ar, L& sources, uint64_t count) {
    if constexpr (Ar::reading) {
        sources.clear();
        for (uint64_t i = 0; i < count; ++i) {
            bool present = false;
            if (!ar(present)) return false;
            if (!present) {
                sources.emplace_back();
                continue;
            }
            if (!core::Factory::instance().readPointerIntoList(ar.stream(), sources)) return false;
        }
        return true;
    } else {
        for (const auto& source : sources)
            if (!ar.optionalPointer(source)) return false;
        return true;
    }
}

} // namespace tyx::svg
