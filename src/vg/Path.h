#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "core/Object.h"
#include "core/Ref.h"
#include "math/Box2.h"
#include "math/Envelope.h"
#include "math/Vec.h"
#include "vg/DashPattern.h"

namespace tyx::vg {

// One point of a flattened path (seven 32-bit words). Fill contours and
// stroke outlines are both built from these.
struct FlattenedPoint {
    math::Vec2 position;
    math::Vec2 tangent;  // unit direction of travel
    float distance = 0;  // path units from the start of the path, at most FLT_MAX
    float halfWidth = 0; // half the stroke width at this point
    int32_t flags = 0;   // FlattenedPointFlag bits
};
static_assert(sizeof(FlattenedPoint) == 28);

enum FlattenedPointFlag : int32_t {
    SubpathStart = 1, // first point of the first drawn segment of a subpath
    SubpathEnd = 2,   // last point before the segment that closes a subpath; end of a dot
    SegmentStart = 4, // first point of every segment (repeats the previous segment's end)
    SegmentEnd = 8,   // last point of every segment
    Closing = 16,     // both points of an explicit close segment
    Implicit = 32,    // both points of an implicit close: part of the fill, never stroked
};

// Indices into Path::points() of the first and last point a command produced.
// A command that produced nothing has first > last.
struct CommandRange {
    int64_t first = 0;
    int64_t last = 0;
};

enum class CapStyle : uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class JoinStyle : uint8_t { Miter = 0, Round = 1, Bevel = 2 };
enum class FillRule : uint8_t { EvenOdd = 0, NonZero = 1 };
// How the path cache keeps a path's geometry, a set of flags stored as one
// byte: MultiScale keeps up to six geometries built at different drawing
// scales, KeepUntilChanged keeps a built geometry until the path itself
// changes (an outline of straight segments does not depend on the scale).
enum class CacheMode : uint8_t { None = 0, MultiScale = 1, KeepUntilChanged = 2 };
constexpr CacheMode operator|(CacheMode a, CacheMode b) { return CacheMode(uint8_t(a) | uint8_t(b)); }
constexpr bool hasFlag(CacheMode mode, CacheMode flag) { return (uint8_t(mode) & uint8_t(flag)) != 0; }

// Where the stroke builders append their outline: polygon points, and one
// point count per polygon. Neither list is owned.
struct StrokeOutput {
    std::vector<math::Vec2>* points = nullptr;
    std::vector<int32_t>* sizes = nullptr;
};

// A vector shape: segment commands with their coordinates, the stroke style
// that goes with them, and the flattened polyline built from them on demand.
//
// A command byte holds the segment type in bits 1-4 (Segment values) and the
// Relative flag in bit 0, whose coordinates are offsets from the current
// point. Arc coordinates are rh, rv, rotation in degrees, end x, end y.
// Coordinates are in path units (y down on the drawing surface).
//
// Flattening scales (surface pixels per path unit) are kept within
// [0, maxFlattenScale]; NaN counts as 1. A larger scale, read from a file or
// made by a huge transform, would only ask for more points than any target
// has pixels; the per-path point budget bounds what remains.
constexpr float maxFlattenScale = 65536.0f;
float clampedFlattenScale(float scale);

// Flattening happens at a scale (surface pixels per path unit): curves get
// more segments at larger scales. Measuring flattens at 1.0, bounds at 0.5.
// Coordinates that are not finite make the path flatten to nothing.
class Path : public core::Object {
public:
    enum Segment : uint8_t {
        ClosePath = 0,
        MoveTo = 2,
        LineTo = 4,
        HLineTo = 6,
        VLineTo = 8,
        QuadTo = 10,
        CubicTo = 12,
        SQuadTo = 14,
        SCubicTo = 16,
        SCCWArcTo = 18, // small counter-clockwise elliptical arc
        SCWArcTo = 20,  // small clockwise
        LCCWArcTo = 22, // large counter-clockwise
        LCWArcTo = 24,  // large clockwise
    };
    static constexpr uint8_t Relative = 1;
    static constexpr uint8_t segmentMask = 0x1e;

    // Coordinates taken by a command byte, or -1 for a byte whose segment
    // type is unknown (26, 28, 30).
    static int coordinateCount(uint8_t command);
    // Coordinates taken by all the commands, or -1 when one is unknown.
    static int64_t coordinateCount(std::span<const uint8_t> commands);

    Path();
    ~Path() override;

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;

    // Replaces commands and coordinates when the coordinate count matches the
    // commands (and every command is known); otherwise leaves the path as it
    // is and returns false.
    bool setData(std::span<const uint8_t> commands, std::span<const float> coordinates);
    // Appends commands with their coordinates, under the same check.
    bool appendData(std::span<const uint8_t> commands, std::span<const float> coordinates);
    // No commands, coordinates or points; dirty.
    void clearData();
    // Moves points in place: point k goes to the coordinates at xIndices[k]
    // (x) and the next index (y); an index without room for both is skipped.
    // The path is marked dirty when a coordinate changed. Returns whether one
    // did. The commands are unchanged.
    bool setPoints(std::span<const uint32_t> xIndices, std::span<const math::Vec2> points);
    // Data and style of `other`; the dash pattern is shared, the width
    // envelope is not copied.
    void copyFrom(const Path& other);
    // A new path (reference count 0) as copyFrom gives, plus a copy of the
    // width envelope.
    Path* clone() const;
    // Rebuilds this path as a blend of two paths with identical commands and
    // equal coordinate counts (the caller checks; returns false otherwise).
    // Arc coordinates are taken whole from `a` below t = 0.5, else from `b`.
    bool interpolate(const Path& a, const Path& b, float t);

    // Builds points(), commandRanges() and bounds() at flattenScale(); does
    // nothing when points() is not empty.
    void flatten();
    // Fill contours at `scale`, re-flattening when dirty, empty or built more
    // than 0.1 away from it. `contourPoints` and `contourSizes` are cleared
    // and filled; each contour runs from the end of its subpath's first
    // segment round to the subpath start.
    void getFillContours(float scale, std::vector<math::Vec2>& contourPoints, std::vector<int32_t>& contourSizes);
    // Re-flattens at `scale` (clampedFlattenScale) when dirty, empty or
    // built more than `tolerance` away from it.
    void flattenAtScale(float scale, float tolerance);
    // Length from the first point of the first command to the last point of
    // the last command (the implicit closing segment is not counted).
    double getLength();
    // Position and tangent at `distance` along the first `commandCount`
    // commands, measured from the first point of command 0; clamped to the
    // first and last point. An empty path gives (0, 0) and (1, 0).
    void getPointAtDistance(int64_t commandCount, float distance, math::Vec2& position, math::Vec2& tangent);
    // Bounds of the flattened points (stroke width not included). Flattens
    // at scale 0.5 for this only when there are no points.
    const math::Box2& computeBounds();

    // Appends the stroke outline to strokeOutput(): the dashed builder when a
    // usable dash pattern is set, else the solid one. Expects flattened
    // points. Clears strokeDirty. Returns false when a dashed stroke was
    // abandoned (both output lists are then cleared).
    bool buildStroke();

    // Style. Each setter marks the data it invalidates.
    CacheMode cacheMode() const { return cacheMode_; }
    void setCacheMode(CacheMode mode) { cacheMode_ = mode; }
    CapStyle capStyle() const { return capStyle_; }
    void setCapStyle(CapStyle cap);
    JoinStyle joinStyle() const { return joinStyle_; }
    void setJoinStyle(JoinStyle join);
    float miterLimit() const { return miterLimit_; }
    void setMiterLimit(float limit);
    FillRule fillRule() const { return fillRule_; }
    void setFillRule(FillRule rule);
    float strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(float width);
    bool dashPhaseReset() const { return dashPhaseReset_; }
    void setDashPhaseReset(bool reset);
    float dashPhase() const { return dashPhase_; }
    void setDashPhase(float phase);
    const core::Ref<DashPattern>& dashPattern() const { return dashPattern_; }
    void setDashPattern(DashPattern* pattern);
    // Stroke width as a function of distance along the path; null for the
    // constant strokeWidth(). Read when flattening.
    const core::Ref<math::Envelope>& widthEnvelope() const { return widthEnvelope_; }
    void setWidthEnvelope(math::Envelope* envelope);

    const std::vector<uint8_t>& commands() const { return commands_; }
    const std::vector<float>& coordinates() const { return coordinates_; }
    const std::vector<FlattenedPoint>& points() const { return points_; }
    const std::vector<CommandRange>& commandRanges() const { return commandRanges_; }
    const math::Box2& bounds() const { return bounds_; }

    float flattenScale() const { return flattenScale_; }
    void setFlattenScale(float scale) { flattenScale_ = clampedFlattenScale(scale); }
    bool flattenDirty() const { return flattenDirty_; }
    bool strokeDirty() const { return strokeDirty_; }
    bool flattened() const { return flattened_; }
    // Marks points, length and stroke out of date and drops the points.
    void markDirty();

    StrokeOutput strokeOutput() const { return strokeOutput_; }
    // Set by the geometry builder around buildStroke(); null otherwise.
    void setStrokeOutput(StrokeOutput output) { strokeOutput_ = output; }

private:
    friend class PathFlattener;

    // The commands and coordinates as they stand in the stream.
    struct PathData {
        std::vector<uint8_t> commands;
        std::vector<float> coordinates;
    };
    // The "PATH" layout, for reading and writing (Path.cpp).
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar, PathData& data);
    // setData for data read from a stream: the vectors are taken rather than
    // copied (`data` gets the old ones).
    bool takeData(PathData& data);
    void resetCommandRanges();

    CacheMode cacheMode_ = CacheMode::None;
    CapStyle capStyle_ = CapStyle::Butt;
    JoinStyle joinStyle_ = JoinStyle::Bevel;
    float miterLimit_ = 1.0f;
    FillRule fillRule_ = FillRule::NonZero;
    float strokeWidth_ = 1.0f;
    bool dashPhaseReset_ = false;
    float dashPhase_ = 0;
    core::Ref<DashPattern> dashPattern_;
    std::vector<uint8_t> commands_;
    std::vector<float> coordinates_;
    double cachedLength_ = 0;
    float flattenScale_ = 0;
    bool flattenDirty_ = true;
    bool strokeDirty_ = true;
    std::vector<FlattenedPoint> points_;
    std::vector<CommandRange> commandRanges_;
    math::Box2 bounds_;
    bool flattened_ = false;
    StrokeOutput strokeOutput_;
    core::Ref<math::Envelope> widthEnvelope_;
};

} // namespace tyx::vg
