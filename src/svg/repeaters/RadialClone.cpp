/*
 * Places copies evenly on a circular arc and streams the layout as a "RADC" chunk. computeBounds
 * owns the placements: describe and clone call it after setting the fields, and draw passes its
 * result with the sources to the shared drawing helpers.
 */
#include "svg/repeaters/RadialClone.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"

namespace tyx::svg {

class RadialCloneCreator final : public core::CreatorFor<RadialClone> {};
static RadialCloneCreator radialCloneCreator;

namespace {
constexpr io::ChunkHeader radialCloneHeader("RADC", 1, 1);
constexpr float tiny = 1e-20f;
} // namespace

RadialClone::RadialClone() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

// "RADC", drawable data, count, startAngle, endAngle, radius, then the
// sources (a count and that many pointer records).
template <class Self, class Ar> bool RadialClone::describe(Self& self, Ar& ar) {
    if (!ar.chunk(radialCloneHeader) || !Drawable::fields(self, ar) || !ar(self.count)) return false;
    if constexpr (Ar::reading)
        if (!withinLimit(self.count, maxPlacements, "radial clone count", self.name())) return false;
    if (!ar(self.startAngle, self.endAngle, self.radius) || !sourcePointers(ar, self.sources, self.name()))
        return false;
    // Reading rebuilds the placements at once rather than waiting for a later call.
    if constexpr (Ar::reading) self.computeBounds();
    return true;
}

TYX_DEFINE_FIELDS(RadialClone)

bool RadialClone::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool RadialClone::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> RadialClone::clone() const {
    core::Ref<RadialClone> copy(new RadialClone);
    copyTo(*copy);
    copy->sources = sources;
    copy->count = count;
    copy->startAngle = startAngle;
    copy->endAngle = endAngle;
    copy->radius = radius;
    copy->computeBounds();
    return copy;
}

void RadialClone::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    drawSourcesAtPlacements(sources, instances, context, viewMatrix, transform);
}

void RadialClone::computeBounds() {
    setLocalBounds(math::Box2({-1, -1}, {1, 1}));
    const uint64_t n = std::min(count, maxPlacements);
    instances.resize(n);
    if (n == 0) return;
    // The span is divided by n, not n - 1, so the end angle itself is never used. A full turn with
    // n = 4 gives 0, pi/2, pi and 3pi/2, with no copy repeated at 2pi.
    const float step = (endAngle - startAngle) / float(n);
    for (uint64_t i = 0; i < n; ++i) {
        const float a = startAngle + float(i) * step;
        // y is negated: a = pi/2 with radius 2 gives (0, -2).
        const math::Vec2 p(std::cos(a) * radius, -std::sin(a) * radius);
        const float length = p.length();
        // At the centre a copy stands unturned: the angle of (-0, -0) would be -pi.
        const float theta = length < tiny ? 0 : std::atan2(p.y / length, p.x / length);
        const float c = std::cos(theta), s = std::sin(theta);
        // theta points along p, so each copy faces away from the centre; a negative radius flips p
        // and the facing with it.
        instances[i] = math::Mat3{{{c, -s, p.x}, {s, c, p.y}, {0, 0, 1}}};
    }
}

void RadialClone::prepare(vg::Context& context) { prepareSources(sources, context); }

void RadialClone::releaseLinks() {
    sources.clear();
    Drawable::releaseLinks();
}

void RadialClone::collectSources(std::vector<Node*>& out) const { collectSourceNodes(sources, out); }

} // namespace tyx::svg
