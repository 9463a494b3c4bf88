#pragma once

#include <cstdint>
#include <vector>

#include "core/Ref.h"
#include "math/Mat3.h"
#include "math/Vec.h"
#include "tess/Tessellator.h"
#include "vg/Path.h"

namespace tyx::vg::cache {

// What a cached geometry draws.
enum class GeometryKind : uint8_t { Fill = 1, Stroke = 2 };

// Style bits a geometry was built with. Fill: bit 0 the fill rule. Stroke:
// bit 0 the fill rule, bits 1-2 the join, bits 3-4 the cap, bit 5 a dash
// pattern is set, bit 6 the dash phase restarts at every subpath.
uint32_t fillKey(const Path& path);
uint32_t strokeKey(const Path& path);
uint32_t geometryKey(const Path& path, GeometryKind kind);

// Drawing scale of a user-to-surface transform: the longer of the two row
// vectors of its 2x2 part.
float drawingScale(const math::Mat3& transform);

// Tessellation statistics of a path cache, logged at its termination.
struct TessellationStatistics {
    uint64_t total = 0; // entries created
    uint64_t sub = 0;   // entries created
    uint64_t re = 0;    // rebuilds into buffers that already had storage
    uint64_t usage = 0;

    // A "TESSELLATION" log section with the four counters, when total is
    // not 0.
    void log() const;
    void reset() { *this = {}; }
};

// The processor half of building a path's geometry: fill contours or the
// stroke outline at a drawing scale, tessellated into triangles. The result
// stays in the builder's lists (reused by every build, so a steady scene
// allocates nothing) until the next build; the cache uploads it from there.
class PathGeometryBuilder {
public:
    static constexpr size_t initialPointCapacity = 4096;
    static constexpr size_t initialContourCapacity = 32;
    static constexpr size_t initialIndexCapacity = 8192;
    static constexpr size_t initialCountCapacity = 128;
    // Working memory one build's tessellation may use: about five million
    // crossings or triangles, seconds of work on a software renderer. A
    // path is built while a frame is drawn and every build must end within
    // that frame's time; the tessellator's own default is four times this.
    static constexpr int64_t tessellationBudget = int64_t(256) << 20;

    PathGeometryBuilder();
    ~PathGeometryBuilder();

    // Builds the fill (contours of Path::getFillContours) or the stroke
    // (re-flattened when dirty or built more than 0.1 away from `scale`)
    // and tessellates it. A fill follows `nonZero`; a stroke is always
    // tessellated non-zero, because its polygons overlap by construction
    // (inside every bend and under every cap) and even-odd would punch
    // holes there. False when there is no outline, when it holds a
    // coordinate that is not finite, or when the tessellation gives no
    // triangles.
    bool build(Path& path, GeometryKind kind, float scale, bool nonZero);

    // The outline given to the tessellator by the last build.
    const std::vector<math::Vec2>& polygonPoints() const { return points_; }
    const std::vector<int32_t>& polygonSizes() const { return sizes_; }
    // The triangles of the last successful build.
    const std::vector<math::Vec2>& vertices() const { return vertices_; }
    const std::vector<int32_t>& indices() const { return indices_; }
    int32_t indexCount() const { return indexCount_.empty() ? 0 : indexCount_.front(); }
    int32_t vertexCount() const { return vertexCount_.empty() ? 0 : vertexCount_.front(); }

    // The tessellator's memory budget (tessellationBudget unless set
    // otherwise) and the statistics of its last call (a refused build logs
    // them).
    tess::Tessellator& tessellator() { return *tessellator_; }

private:
    void clearScratch();

    core::Ref<tess::Tessellator> tessellator_;
    std::vector<math::Vec2> points_;
    std::vector<int32_t> sizes_;
    std::vector<int32_t> weights_;
    std::vector<int32_t> indices_;
    std::vector<int32_t> indexCount_;
    std::vector<math::Vec2> vertices_;
    std::vector<int32_t> vertexCount_;
};

} // namespace tyx::vg::cache
