#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "math/Vec.h"
#include "vg/Path.h"

namespace tyx::vg {

// Builds the outline of a path's stroke from its flattened points as many
// small polygons (a quad per flattened piece, plus caps and joins), which
// overlap freely: the tessellation merges them. Polygons are appended to a
// StrokeOutput; nothing is cleared except when a dashed stroke is abandoned.
class StrokeBuilder {
public:
    // Most dash boundaries a single stroke may create before it is abandoned:
    // a pattern far finer than the path would otherwise run for hours.
    static constexpr int64_t maxDashBoundaries = int64_t(1) << 22;

    StrokeBuilder(const Path& path, StrokeOutput output);

    void buildSolid();
    // Walks the pattern along the path. A subpath that starts on a dash
    // boundary starts in the dash or gap that begins there. At a close, a
    // dash that runs into the closing point (ending exactly there included)
    // is joined to the subpath's first dash when the subpath starts inside
    // one; otherwise a dash that meets the close gets its cap there.
    // Returns false, with both output lists cleared, when the stroke was
    // abandoned: more than 10000 pattern repetitions inside one flattened
    // piece, or more than maxDashBoundaries. The pattern must be usable().
    bool buildDashed(const DashPattern& pattern);

    // One flattened point as the builders see it: its position, unit
    // tangent, half width and the two outline points beside it.
    struct Record {
        math::Vec2 p, t, left, right;
        float w = 0;
    };

private:
    Record record(const FlattenedPoint& point) const;
    static Record reversed(const Record& r);
    Record boundary(const Record& from, const Record& to, float f, float w) const;

    void polygon(std::initializer_list<math::Vec2> points);
    void quad(const Record& a, const Record& b);
    void cap(const Record& r, float w);
    const std::vector<math::Vec2>& capDirections(int n);
    void join(const Record& a, const Record& b, float w);

    // Dash walk.
    bool advanceDash();
    bool startDash(float distance);
    bool skipDashTo(float distance);
    bool dashPiece(const Record& from, float g, const Record& to, float j, float w);
    bool dashEndsAtClose(float distance);

    const Path& path_;
    StrokeOutput output_;
    bool overBudget_ = false;
    float scale_;
    std::array<std::vector<math::Vec2>, 33> capDirections_; // by segment count, 4 to 32

    const float* dashes_ = nullptr;
    uint32_t dashCount_ = 0;
    double dashTotal_ = 0;
    double dashEnd_ = 0; // distance at which the current dash (or gap) ends
    uint32_t dashIndex_ = 0;
    bool dashOn_ = true;
    int64_t boundaries_ = 0;

    // The last dash that ended exactly at a flattened point: where, and the
    // output sizes before its end cap.
    struct DashEnd {
        Record end;
        float distance = -1;
        size_t points = 0, sizes = 0;
    };
    DashEnd endedAtPoint_;
};

} // namespace tyx::vg
