#pragma once

#include <cstdint>

#include "math/Envelope.h"
#include "svg/Drawable.h"
#include "svg/repeaters/Sources.h"

namespace tyx::svg {

// Base of the drawables that draw a list of sources at placements they
// recompute at every update from paths and envelopes they hold themselves
// (written inline, not through the factory). The three transformers share
// drawing, bounds and preparation; this class is not streamed by itself.
class Transformer : public Drawable, public SourceHolder {
public:
    Transformer();

    // Every source at every placement, placements in the outer loop.
    void draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) override;
    // The box of every source's min and max corners mapped by every
    // placement (a source without area is bounded first).
    void computeBounds() override;
    void prepare(vg::Context& context) override;
    void releaseLinks() override;
    void collectSources(std::vector<Node*>& out) const override;

    std::vector<math::Mat3> instances;
    // Entries may be empty (the stream has a presence byte per source).
    std::vector<core::Ref<Drawable>> sources;

protected:
    // After copyTo(): the copy's own drawable children become its sources,
    // with `clearedFlags` cleared on each so the renderer leaves them to it.
    void adoptChildrenAsSources(uint64_t clearedFlags);
};

// Columns and rows of a transformer grid, with the number of cells they lay
// out: 0 when either is not positive.
struct GridSize {
    int32_t columns = 3;
    int32_t rows = 3;
    uint64_t cells() const { return columns > 0 && rows > 0 ? uint64_t(columns) * uint64_t(rows) : 0; }
};

template <class Ar, class G>
requires std::is_same_v<std::remove_const_t<G>, GridSize>
bool fields(Ar& ar, G& size) { return ar(size.columns, size.rows); }

// Envelopes with the transformers' defaults: a ramp is two Tcb keys, a at
// time 0 and b at time 1, repeating before and after; a constant is one Tcb
// key at time 0.
core::Ref<math::Envelope> rampEnvelope(double a, double b);
core::Ref<math::Envelope> constantEnvelope(double c);

// An object written inline: its own layout (with its chunk header), not an
// object record. Reading makes a new object.
template <class Ar, class T> bool inlineObject(Ar& ar, T& slot) {
    using Object = std::remove_pointer_t<decltype(slot.get())>;
    if constexpr (Ar::reading) {
        slot = core::Ref<Object>(new Object);
        return slot->readFromStream(ar.stream());
    } else {
        return slot ? slot->writeToStream(ar.stream()) : Object().writeToStream(ar.stream());
    }
}

// Reading: refuses a grid of more than maxPlacements cells and sizes the
// placements to the grid.
template <class Ar, class Self> bool gridSizeField(Ar& ar, Self& self, GridSize& size) {
    if (!ar(size)) return false;
    if constexpr (Ar::reading) {
        if (!withinLimit(size.cells(), maxPlacements, "transformer cell count", self.name())) return false;
        self.instances.assign(size.cells(), math::Mat3::identity());
    }
    return true;
}
template <class Ar, class Self> bool gridSizeField(Ar& ar, Self&, const GridSize& size) { return ar(size); }

// Sources as transformers store them: a count (at most maxSources), then per
// source a presence byte and a pointer record when present.
template <class Ar, class L> bool transformerSources(Ar& ar, L& sources, const std::string& name) {
    uint64_t count = sources.size();
    if (!ar(count)) return false;
    if constexpr (Ar::reading)
        if (!withinLimit(count, maxSources, "source count", name)) return false;
    return optionalSourceEntries(ar, sources, count);
}

} // namespace tyx::svg
