/*
 * Lays copies of a set of drawable sources along a model's path and streams that layout as a
 * "PCLO" chunk. Reading, the controller and edits change count, offset, spacing or wrapMode and
 * mark the placements dirty. computeBounds then turns each requested position into a matrix of
 * rotation, scale and offset. draw hands those matrices and the sources to the shared drawing
 * helpers.
 */
#include "svg/repeaters/PathClone.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "svg/Controller.h"
#include "svg/Model.h"
#include "vg/Path.h"

namespace tyx::svg {

class PathCloneCreator final : public core::CreatorFor<PathClone> {};
static PathCloneCreator pathCloneCreator;

namespace {
constexpr io::ChunkHeader pathCloneHeader("PCLO", 1, 2);
constexpr double tiny = 1e-20;
} // namespace

PathClone::PathClone() {
    setLocalBounds(math::Box2({-1, -1}, {1, 1}));
    // Room for 32 placements up front; computeBounds may grow it.
    instances.reserve(32);
}

// "PCLO", drawable data, the path model (a pointer record without presence
// byte), the optional scale envelope, count, offset, spacing, wrapMode, then
// the sources (a count and that many pointer records).
template <class Self, class Ar> bool PathClone::describe(Self& self, Ar& ar) {
    if (!ar.chunk(pathCloneHeader) || !Drawable::fields(self, ar) || !ar.pointer(self.pathModel) ||
        !optionalEnvelope(ar, self.scaleEnvelope) || !ar(self.count))
        return false;
    if constexpr (Ar::reading) {
        if (!withinLimit(self.count, maxPlacements, "path clone count", self.name())) return false;
        // A freshly read layout has no placements yet; the next computeBounds builds them.
        self.dirty = true;
    }
    return ar(self.offset, self.spacing, self.wrapMode) && sourcePointers(ar, self.sources, self.name());
}

TYX_DEFINE_FIELDS(PathClone)

bool PathClone::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool PathClone::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> PathClone::clone() const {
    core::Ref<PathClone> copy(new PathClone);
    copyTo(*copy);
    copy->pathModel = pathModel;
    copy->scaleEnvelope = copyEnvelope(scaleEnvelope);
    copy->sources = sources;
    copy->count = count;
    copy->offset = offset;
    copy->spacing = spacing;
    copy->wrapMode = wrapMode;
    return copy;
}

double PathClone::wrapDistance(double d, double length, int32_t wrap) {
    switch (wrap) {
    // Callers pass d already shifted by -length, so adding length back gives the unwrapped
    // distance. That distance may fall off the path and then gets dropped.
    case None: return d + length;
    // Floor remainder in [0, length): -2 on a path of length 10 gives 8.
    case Repeat: return length < tiny ? 0 : d - std::floor(d / length) * length;
    case PingPong: {
        if (length < tiny) return 0;
        const double periods = std::floor(d / length);
        const double w = d - periods * length;
        // Even periods run forward and odd ones backward. With length 10, d = 12 gives periods 1
        // and w 2, so the result is 8.
        return std::fmod(periods, 2.0) == 0 ? w : length - w;
    }
    default: return d;
    }
}

void PathClone::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // Without a path model nothing is drawn, even if placements remain from before.
    if (!pathModel) return;
    drawSourcesAtPlacements(sources, instances, context, viewMatrix, transform);
}

// Distances are measured from the path's end (d - L) before wrapping, so
// that "none" gives back d and ping-pong of a zero spacing ends at L.
void PathClone::computeBounds() {
    if (!pathModel || !dirty) return;
    dirty = false;
    instances.clear();
    // The placements are cleared before this check, so a model without a path ends with none.
    if (!pathModel->path) return;
    vg::Path& path = *pathModel->path;
    const double length = path.getLength();
    const int64_t commandCount = int64_t(path.commands().size());
    const uint64_t n = std::min(count, maxPlacements);
    for (uint64_t i = 0; i < n; ++i) {
        // Example with length 10, spacing 3, offset 0 and Repeat: i = 4 gives 12 - 10 = 2, which
        // wraps to 2.
        const double d = wrapDistance(double(float(i)) * spacing + offset - length, length, wrapMode);
        // Also drops NaN, which fails both comparisons.
        if (!(d >= 0 && d <= length)) continue;
        math::Vec2 p, t;
        path.getPointAtDistance(commandCount, float(d), p, t);
        const float tangentLength = t.length();
        if (tangentLength >= float(tiny)) t = t / tangentLength;
        const float theta = std::atan2(t.y, t.x);
        // The scale envelope is sampled by distance along the path, not by time.
        const float s = scaleEnvelope ? float(scaleEnvelope->evaluate(d)) : 1.0f;
        const float c = std::cos(theta), sn = std::sin(theta);
        // The upper 2x2 is the rotation scaled by s, and the path point is the translation.
        instances.push_back(math::Mat3{{{c * s, -sn * s, p.x}, {sn * s, c * s, p.y}, {0, 0, 1}}});
    }
}

void PathClone::prepare(vg::Context& context) { prepareSources(sources, context); }

void PathClone::releaseLinks() {
    sources.clear();
    pathModel.reset();
    // Sources and model are dropped before the base class releases its own links.
    Drawable::releaseLinks();
}

void PathClone::collectSources(std::vector<Node*>& out) const { collectSourceNodes(sources, out); }

} // namespace tyx::svg
