// Any bytes read as contours must tessellate to well-formed output or to
// nothing: never a crash, a hang, an out-of-range index or an unbounded
// allocation.
//
// Layout: flags (bit 0 non-zero rule, bit 1 small integer coordinates),
// contour count, then per contour a size and a signed weight byte, then the
// points: two raw floats each, or two signed bytes each with bit 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "math/Vec.h"
#include "tess/Tessellator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tyx::tess::Tessellator tessellator; // reused, as the path cache does
    if (size < 2) return 0;
    const bool nonZero = data[0] & 1, small = data[0] & 2;
    const size_t contours = data[1] % 16;
    size_t at = 2;
    std::vector<int32_t> sizes, weights;
    for (size_t c = 0; c < contours && at + 2 <= size; ++c, at += 2) {
        sizes.push_back(data[at]);
        weights.push_back(static_cast<int8_t>(data[at + 1]));
    }
    std::vector<tyx::math::Vec2> points;
    const size_t stride = small ? 2 : 8;
    for (; at + stride <= size; at += stride) {
        if (small) {
            points.emplace_back(static_cast<int8_t>(data[at]), static_cast<int8_t>(data[at + 1]));
        } else {
            float xy[2];
            std::memcpy(xy, data + at, sizeof xy);
            points.emplace_back(xy[0], xy[1]);
        }
    }
    // Sizes beyond the points are bad input too; keep most cases meaningful
    // by trimming the last contours to the points there are.
    size_t total = 0;
    for (int32_t& s : sizes) {
        if (total + s > points.size()) s = static_cast<int32_t>(points.size() - total);
        total += s;
    }
    std::vector<int32_t> indices, indexCount, vertexCount;
    std::vector<tyx::math::Vec2> vertices;
    const bool built =
        tessellator.tessellate(points, sizes, weights, nonZero, indices, indexCount, vertices, vertexCount);
    if (indexCount.size() != 1 || vertexCount.size() != 1) std::abort();
    if (!built) {
        if (indexCount[0] != 0 || vertexCount[0] != 0 || !indices.empty() || !vertices.empty()) std::abort();
        return 0;
    }
    if (indexCount[0] != static_cast<int32_t>(indices.size()) || indices.size() % 3 != 0) std::abort();
    if (vertexCount[0] != static_cast<int32_t>(vertices.size())) std::abort();
    for (int32_t i : indices)
        if (i < 0 || i >= vertexCount[0]) std::abort();
    return 0;
}
