/*
 * Path geometry as command bytes plus a flat coordinate list, which are only ever stored when each
 * command gets exactly its coordinate count. It also holds stroke and fill style, "PATH"
 * streaming, morphing between matching paths, and lazy flattening. flatten() fills points_,
 * per-command ranges and bounds_. markDirty, flattenDirty_ and cachedLength_ decide when
 * getFillContours, getLength, getPointAtDistance and computeBounds flatten again. Style setters
 * that affect only the stroke raise strokeDirty_ and leave the flattened points alone.
 */
#include "vg/Path.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "io/Archive.h"

namespace tyx::vg {

class PathCreator final : public core::CreatorFor<Path> {};
static PathCreator pathCreator;

namespace {

constexpr io::ChunkHeader pathHeader("PATH", 1, 2);
constexpr io::ChunkHeader segmentHeader("PSEG", 1, 1);
constexpr io::ChunkHeader dataHeader("PDAT", 1, 1);
// A chunk whose version is below this one, that is 1.1, has no width envelope.
constexpr uint16_t firstVersionWithEnvelope = 0x0102;

// Indexed by (command & segmentMask) >> 1. Index 6, for example, needs 6 coordinates.
constexpr int coordinateCounts[] = {0, 2, 2, 1, 1, 4, 6, 2, 4, 5, 5, 5, 5};

bool isArc(uint8_t command) { return (command & Path::segmentMask) >= Path::SCCWArcTo; }

} // namespace

int Path::coordinateCount(uint8_t command) {
    // An index past the table gives -1. The span overload passes that on, and -1 never equals a
    // coordinate count, so setData, takeData and appendData refuse such commands.
    const size_t index = (command & segmentMask) >> 1;
    return index < std::size(coordinateCounts) ? coordinateCounts[index] : -1;
}

int64_t Path::coordinateCount(std::span<const uint8_t> commands) {
    int64_t total = 0;
    for (uint8_t command : commands) {
        const int count = coordinateCount(command);
        if (count < 0) return -1;
        total += count;
    }
    return total;
}

Path::Path() = default;
Path::~Path() = default;

// "PATH" v1.2 (1.1 read too): the style (cache mode, cap, join, miter
// limit, fill rule, stroke width, dash phase reset and phase, optional dash
// pattern), from v1.2 on an optional width envelope, then "PSEG" v1.1 with
// the command bytes and "PDAT" v1.1 with the coordinates.
//
// Commands and coordinates are read into `data` and taken together, and
// only when they agree: a path whose coordinates run short of its commands
// is never stored.
template <class Self, class Ar> bool Path::describe(Self& self, Ar& ar, PathData& data) {
    // found receives the header actually read; its version decides whether an envelope follows.
    io::ChunkHeader found = pathHeader;
    if (!ar.code(pathHeader, found) ||
        !ar(self.cacheMode_, self.capStyle_, self.joinStyle_, self.miterLimit_, self.fillRule_, self.strokeWidth_,
            self.dashPhaseReset_, self.dashPhase_) ||
        !ar.owned(self.dashPattern_))
        return false;
    // Cleared before reading, so a 1.1 chunk cannot leave an envelope from earlier contents.
    if constexpr (Ar::reading) self.widthEnvelope_.reset();
    if (found.version >= firstVersionWithEnvelope && !ar.owned(self.widthEnvelope_)) return false;
    return ar.header(segmentHeader) && ar.field(data.commands) && ar.header(dataHeader) && ar.list(data.coordinates);
}

bool Path::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    PathData data;
    if (!describe(*this, ar, data)) return false;
    if (!takeData(data)) {
        core::Log::instance().print("IO: Path: %zu coordinates do not match %zu segment commands",
                                    data.coordinates.size(), data.commands.size());
        return false;
    }
    return true;
}

bool Path::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    // The commands and coordinates are copied into a PathData because describe takes its data as a
    // mutable reference.
    PathData data{commands_, coordinates_};
    return describe(*this, ar, data);
}

// One default range per command, keeping commandRanges_ the same length as commands_.
void Path::resetCommandRanges() { commandRanges_.assign(commands_.size(), CommandRange{}); }

// A zero cachedLength_ means "not measured", and emptying points_ makes every lazy reader flatten
// again.
void Path::markDirty() {
    flattenDirty_ = true;
    strokeDirty_ = true;
    cachedLength_ = 0;
    points_.clear();
}

bool Path::setData(std::span<const uint8_t> commands, std::span<const float> coordinates) {
    // On a mismatch the path is left untouched. For example, a command needing 2 coordinates given
    // 3 returns false.
    if (coordinateCount(commands) != int64_t(coordinates.size())) return false;
    commands_.assign(commands.begin(), commands.end());
    coordinates_.assign(coordinates.begin(), coordinates.end());
    resetCommandRanges();
    markDirty();
    return true;
}

bool Path::takeData(PathData& data) {
    if (coordinateCount(data.commands) != int64_t(data.coordinates.size())) return false;
    // This is a swap, so the caller's data receives the path's previous contents.
    commands_.swap(data.commands);
    coordinates_.swap(data.coordinates);
    resetCommandRanges();
    markDirty();
    return true;
}

bool Path::appendData(std::span<const uint8_t> commands, std::span<const float> coordinates) {
    if (coordinateCount(commands) != int64_t(coordinates.size())) return false;
    commands_.insert(commands_.end(), commands.begin(), commands.end());
    coordinates_.insert(coordinates_.end(), coordinates.begin(), coordinates.end());
    // Existing ranges are kept, and only the new commands get default ranges.
    commandRanges_.resize(commands_.size(), CommandRange{});
    markDirty();
    return true;
}

void Path::clearData() {
    commands_.clear();
    coordinates_.clear();
    commandRanges_.clear();
    markDirty();
}

// Each xIndices entry points at an x coordinate, with y at x + 1. Indices without room for y are
// skipped, and points equal to the stored values do not mark the path dirty.
bool Path::setPoints(std::span<const uint32_t> xIndices, std::span<const math::Vec2> points) {
    bool changed = false;
    const size_t count = std::min(xIndices.size(), points.size());
    for (size_t k = 0; k < count; ++k) {
        const size_t x = xIndices[k];
        if (x + 1 >= coordinates_.size()) continue;
        if (coordinates_[x] == points[k].x && coordinates_[x + 1] == points[k].y) continue;
        coordinates_[x] = points[k].x;
        coordinates_[x + 1] = points[k].y;
        changed = true;
    }
    if (changed) markDirty();
    return changed;
}

void Path::copyFrom(const Path& other) {
    // markDirty runs even for a self-copy. The width envelope is not copied here; clone() copies
    // it separately.
    markDirty();
    if (&other == this) return;
    setData(other.commands_, other.coordinates_);
    cacheMode_ = other.cacheMode_;
    capStyle_ = other.capStyle_;
    joinStyle_ = other.joinStyle_;
    miterLimit_ = other.miterLimit_;
    fillRule_ = other.fillRule_;
    strokeWidth_ = other.strokeWidth_;
    dashPhaseReset_ = other.dashPhaseReset_;
    dashPhase_ = other.dashPhase_;
    dashPattern_ = other.dashPattern_;
    flattenScale_ = other.flattenScale_;
}

Path* Path::clone() const {
    auto* copy = new Path();
    copy->copyFrom(*this);
    // The envelope is deep-copied with copyEnvelope rather than shared with the source.
    if (widthEnvelope_) copy->widthEnvelope_ = math::Envelope::copyEnvelope(*widthEnvelope_);
    return copy;
}

bool Path::interpolate(const Path& a, const Path& b, float t) {
    // Blending needs identical commands, so coordinates line up one for one.
    if (a.commands_ != b.commands_ || a.coordinates_.size() != b.coordinates_.size()) return false;
    // Built aside first: either source may be this path.
    std::vector<float> blended(a.coordinates_.size());
    size_t at = 0;
    for (uint8_t command : a.commands_) {
        const size_t count = size_t(coordinateCount(command));
        for (size_t k = at; k < at + count; ++k) {
            const float from = a.coordinates_[k], to = b.coordinates_[k];
            // Arc coordinates switch whole at t = 0.5, taking a's values below and b's from there
            // up. Other coordinates blend linearly: from 10 to 20 at t = 0.25 gives 12.5.
            blended[k] = isArc(command) ? (t < 0.5f ? from : to) : from + (to - from) * t;
        }
        at += count;
    }
    commands_ = a.commands_;
    coordinates_.swap(blended);
    resetCommandRanges();
    markDirty();
    return true;
}

void Path::setCapStyle(CapStyle cap) {
    // Cap, join, miter, width and dash changes raise only strokeDirty_; the flattened points stay
    // valid.
    if (cap != capStyle_) strokeDirty_ = true;
    capStyle_ = cap;
}

void Path::setJoinStyle(JoinStyle join) {
    if (join != joinStyle_) strokeDirty_ = true;
    joinStyle_ = join;
}

void Path::setMiterLimit(float limit) {
    if (limit != miterLimit_) strokeDirty_ = true;
    miterLimit_ = limit;
}

void Path::setFillRule(FillRule rule) {
    if (rule != fillRule_) {
        // A new fill rule forces a fresh flatten and length but leaves points_ in place until
        // then.
        flattenDirty_ = true;
        cachedLength_ = 0;
    }
    fillRule_ = rule;
}

void Path::setStrokeWidth(float width) {
    if (width != strokeWidth_) strokeDirty_ = true;
    strokeWidth_ = width;
}

void Path::setDashPhaseReset(bool reset) {
    if (reset != dashPhaseReset_) strokeDirty_ = true;
    dashPhaseReset_ = reset;
}

void Path::setDashPhase(float phase) {
    if (phase != dashPhase_) strokeDirty_ = true;
    dashPhase_ = phase;
}

void Path::setDashPattern(DashPattern* pattern) {
    if (pattern != dashPattern_.get()) strokeDirty_ = true;
    dashPattern_ = pattern;
}

void Path::setWidthEnvelope(math::Envelope* envelope) {
    // The half widths are stored in the flattened points.
    if (envelope != widthEnvelope_.get()) markDirty();
    widthEnvelope_ = envelope;
}

float clampedFlattenScale(float scale) {
    // NaN becomes 1; anything else is clamped into [0, maxFlattenScale].
    if (std::isnan(scale)) return 1.0f;
    return std::clamp(scale, 0.0f, maxFlattenScale);
}

void Path::flattenAtScale(float scale, float tolerance) {
    scale = clampedFlattenScale(scale);
    // Points flattened at 1.0 with tolerance 0.1 are reused at scale 1.05 but rebuilt at 1.2.
    // Dirty or empty points are always rebuilt.
    if (!flattenDirty_ && !points_.empty() && !(std::fabs(scale - flattenScale_) > tolerance)) return;
    points_.clear();
    flattenScale_ = scale;
    flatten();
}

void Path::getFillContours(float scale, std::vector<math::Vec2>& contourPoints, std::vector<int32_t>& contourSizes) {
    flattenAtScale(scale, 0.1f);
    contourPoints.clear();
    contourSizes.clear();
    int32_t size = 0;
    for (const FlattenedPoint& point : points_) {
        // SegmentStart points are skipped, so they never enter a contour.
        if (point.flags & SegmentStart) continue;
        contourPoints.push_back(point.position);
        ++size;
        // A contour ends at a SegmentEnd point that is also Closing or Implicit, and any open
        // points left at the end form a last contour.
        if ((point.flags & SegmentEnd) && (point.flags & (Closing | Implicit))) {
            contourSizes.push_back(size);
            size = 0;
        }
    }
    if (size > 0) contourSizes.push_back(size);
    // From here, flattenAtScale and getLength reuse points_ until markDirty or setFillRule raises
    // the flag again.
    flattenDirty_ = false;
}

namespace {

// The points [first, last] that the first `commandCount` commands produced,
// clamped into the point list; false when there are none.
bool measuredSpan(const std::vector<FlattenedPoint>& points, const std::vector<CommandRange>& ranges,
                  int64_t commandCount, int64_t& first, int64_t& last) {
    if (points.empty() || ranges.empty()) return false;
    const int64_t size = int64_t(points.size());
    // commandCount is clamped to [1, ranges.size()]. With 3 ranges, a request for 5 commands
    // measures up to ranges[2].last, and last never falls below first.
    commandCount = std::clamp<int64_t>(commandCount, 1, int64_t(ranges.size()));
    first = std::clamp<int64_t>(ranges.front().first, 0, size - 1);
    last = std::clamp<int64_t>(ranges[size_t(commandCount - 1)].last, first, size - 1);
    return true;
}

} // namespace

double Path::getLength() {
    // A path whose true length is 0 is measured again on every call, since 0 also means "not
    // cached".
    if (cachedLength_ != 0) return cachedLength_;
    // !(flattenScale_ > 0) also catches 0 and NaN; the length is always measured at scale 1.
    if (flattenDirty_ || !(flattenScale_ > 0) || points_.empty()) {
        points_.clear();
        flattenScale_ = 1.0f;
        flatten();
    }
    int64_t first = 0, last = 0;
    if (!measuredSpan(points_, commandRanges_, int64_t(commandRanges_.size()), first, last)) return 0;
    // Each point's distance is cumulative along the path, so the span length is the difference
    // between its two ends.
    cachedLength_ = double(points_[size_t(last)].distance) - double(points_[size_t(first)].distance);
    return cachedLength_;
}

void Path::getPointAtDistance(int64_t commandCount, float distance, math::Vec2& position, math::Vec2& tangent) {
    // Unless the points were flattened at a scale within 0.01 of 1, they are rebuilt at 1 so
    // distances agree with getLength.
    if (flattenDirty_ || !(std::fabs(flattenScale_ - 1.0f) <= 0.01f) || points_.empty()) {
        points_.clear();
        flattenScale_ = 1.0f;
        flatten();
    }
    position = {0, 0};
    tangent = {1, 0};
    int64_t first = 0, last = 0;
    if (!measuredSpan(points_, commandRanges_, commandCount, first, last)) return;
    const FlattenedPoint* begin = points_.data() + first;
    const FlattenedPoint* end = points_.data() + last;
    const float target = begin->distance + distance;
    // A zero, negative or NaN distance, or a span of a single point, gives the starting point.
    if (!(distance > 0) || begin == end) {
        position = begin->position;
        tangent = begin->tangent;
        return;
    }
    // A distance at or past the span's end clamps to the last point.
    if (target >= end->distance) {
        position = end->position;
        tangent = end->tangent;
        return;
    }
    // Distances never decrease along the points: the first point beyond the
    // target closes the bracket [lower, upper).
    const FlattenedPoint* upper =
        std::upper_bound(begin, end + 1, target, [](float d, const FlattenedPoint& p) { return d < p.distance; });
    const FlattenedPoint* lower = upper - 1;
    const float span = upper->distance - lower->distance;
    // With lower at 10, upper at 14 and target 11, f = 0.25. A zero span between equal distances
    // takes lower.
    const float f = span > 0 ? (target - lower->distance) / span : 0;
    position = lower->position + (upper->position - lower->position) * f;
    // The tangent is blended linearly the same way and is not renormalised.
    tangent = lower->tangent + (upper->tangent - lower->tangent) * f;
}

const math::Box2& Path::computeBounds() {
    // Existing points mean bounds_ is already current, so it is returned without flattening.
    if (!points_.empty()) return bounds_;
    // Bounds only: the points are dropped again, so the next user flattens
    // at the scale it needs.
    const float scale = flattenScale_;
    flattenScale_ = 0.5f;
    flatten();
    // markDirty drops the points made at scale 0.5, so the next user does not reuse them at the
    // wrong scale.
    markDirty();
    flattenScale_ = scale;
    return bounds_;
}

} // namespace tyx::vg
