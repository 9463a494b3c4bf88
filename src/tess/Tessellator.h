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
    Tessellator();
    ~Tessellator() override;

    // points: every contour's points, one contour after the other.
    // contourSizes: points per contour; contours of fewer than 3 points are skipped.
    // contourWeights: what each contour's edges add to the winding number (usually 1).
    // nonZero: true for the non-zero rule, false for even-odd.
    // Outputs are cleared and refilled: three indices per triangle into
    // `vertices`; indexCount and vertexCount hold one element, the number of
    // indices and of vertices. Returns true when at least one triangle was made;
    // otherwise the counts hold 0, `indices` and `vertices` are left as they
    // were, and it returns false.
    bool tessellate(std::span<const math::Vec2> points, std::span<const int32_t> contourSizes,
                    std::span<const int32_t> contourWeights, bool nonZero, std::vector<int32_t>& indices,
                    std::vector<int32_t>& indexCount, std::vector<math::Vec2>& vertices,
                    std::vector<int32_t>& vertexCount);

private:
    std::unique_ptr<Sweep> sweep_; // pools and work arrays kept between calls
};

} // namespace tyx::tess
