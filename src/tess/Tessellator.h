#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Object.h"
#include "math/Vec.h"

namespace tyx::tess {

class Sweep;

// Plane-sweep tessellator: turns closed contours into triangles covering
// exactly the inside under the even-odd or the non-zero rule, with crossing
// edges split at their intersections. One instance is reused for every call;
// a warm instance allocates nothing but its output.
class Tessellator : public core::Object {
public:
    // Working memory a call may use unless the caller sets another budget:
    // records, work arrays and the output lists together. A polygon whose
    // crossings or triangles would need more is refused, not half built.
    static constexpr int64_t defaultMemoryBudget = int64_t(1) << 30; // 1 GiB

    // What the last call did; kept also when it built nothing.
    struct Statistics {
        int64_t crossings = 0;    // crossing points found
        int64_t workBytes = 0;    // largest working memory seen, in bytes
        int64_t triangles = 0;    // triangles written (0 when nothing was built)
        bool overBudget = false;  // stopped by the memory budget
        bool outOfMemory = false; // stopped by a failed allocation
    };

    Tessellator();
    ~Tessellator() override;

    void setMemoryBudget(int64_t bytes);
    int64_t memoryBudget() const;
    const Statistics& lastStatistics() const { return statistics_; }

    // points: every contour's points, one contour after the other.
    // contourSizes: points per contour; contours of fewer than 3 points are skipped.
    // contourWeights: what each contour's edges add to the winding number (usually 1).
    // nonZero: true for the non-zero rule, false for even-odd.
    // Outputs are cleared and refilled: three indices per triangle into
    // `vertices`; indexCount and vertexCount hold one element, the number of
    // indices and of vertices. Returns true when at least one triangle was made;
    // otherwise the counts hold 0, `indices` and `vertices` are left as they
    // were, and it returns false. Never throws: a call that passes the memory
    // budget or meets a failed allocation logs the refusal with its
    // statistics and returns false.
    bool tessellate(std::span<const math::Vec2> points, std::span<const int32_t> contourSizes,
                    std::span<const int32_t> contourWeights, bool nonZero, std::vector<int32_t>& indices,
                    std::vector<int32_t>& indexCount, std::vector<math::Vec2>& vertices,
                    std::vector<int32_t>& vertexCount);

private:
    std::unique_ptr<Sweep> sweep_; // pools and work arrays kept between calls
    Statistics statistics_;
};

} // namespace tyx::tess
