#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Object.h"
#include "core/ProbeTable.h"
#include "core/Ref.h"
#include "math/Box2.h"
#include "math/Mat3.h"
#include "rend/BufferObject.h"
#include "vg/Path.h"
#include "vg/PathGeometryBuilder.h"

namespace tyx::vg::cache {

// One built piece of GPU geometry: triangles of a path's fill or stroke at a
// drawing scale. Vertices are Vec2 positions (stride 8, attribute POSITION
// at offset 0); indices are 32-bit.
struct PathGeometry {
    core::Ref<rend::VertexBuffer> vertexBuffer;
    core::Ref<rend::IndexBuffer> indexBuffer;
    uint64_t indexCount = 0;
    uint32_t key = 0; // geometryKey() of the path at the build
    GeometryKind kind = GeometryKind::Fill;
    bool nonZero = true; // the path's fill rule when the entry was made
    math::Box2 bounds;
    // Drawing scale of the last successful build; -1 before it and after a
    // failed build, so that the record never counts as valid then.
    float builtScale = -1;
    // Drawing scale of the last build that gave nothing (the tessellator
    // refusing a path over its budget, an outline out of range); -1 after a
    // successful one. Until the path changes, no build is tried again above
    // that scale less scaleStep (a larger scale only adds points): a
    // refusal can cost seconds of work, and the path is asked for every
    // frame.
    float refusedScale = -1;
    // The path's stroke values at a stroke build; kept, never compared.
    float strokeWidth = 0;
    float miterLimit = 0;
    float dashPhase = 0;
};

// The geometries of one path and kind: up to six drawing scales. Holds a
// reference to its path, so that an entry never outlives the path it was
// keyed by (a new path at a freed address would otherwise meet stale
// geometry).
class PathCacheEntry : public core::Object {
public:
    static constexpr int recordCapacity = 6;

    PathCacheEntry(Path* path, GeometryKind kind, bool nonZero);
    ~PathCacheEntry() override;

    Path* path() const { return path_.get(); }
    PathGeometry& record(int i) { return records_[size_t(i)]; }
    const PathGeometry& record(int i) const { return records_[size_t(i)]; }
    int usedCount() const { return usedCount_; }
    void setUsedCount(int count) { usedCount_ = count; }

private:
    core::Ref<Path> path_;
    std::array<PathGeometry, recordCapacity> records_;
    int usedCount_ = 0;
};

// Keeps the fill and stroke geometry of every drawn path in GPU buffers, one
// entry per path in each of three tables (even-odd fills, non-zero fills,
// strokes), rebuilt only when the path or its style changed or when it is
// drawn at a scale 10 or more above the one it was built for.
//
// Tables: 8192 slots on the shared probe (core/ProbeTable.h): start slot
// hash & 8191 rounded down to a multiple of 8, at most 32 probes, no growth,
// an entry matching on its hash and key. A full probe run refuses the path
// (logged) and it is not drawn.
//
// Needs a current GL context from initiate to terminate.
class PathCache {
public:
    static constexpr size_t tableCapacity = 8192;
    static constexpr uint64_t indexMask = tableCapacity - 1;
    static constexpr uint64_t startMask = 0xFFFFFFFFFFFFFFF8ull;
    static constexpr int probeLimit = 32;
    static constexpr uint64_t emptyHash = ~uint64_t(0);
    static constexpr uint64_t keyMultiplier = 0x9E3779B97F4A7C15ull;
    // A record built for a scale above (requested - scaleStep) is reused.
    static constexpr float scaleStep = 10.0f;

    enum Table : int { EvenOddFills = 0, NonZeroFills = 1, Strokes = 2 };
    static constexpr int tableCount = 3;

    PathCache();
    ~PathCache();
    PathCache(const PathCache&) = delete;
    PathCache& operator=(const PathCache&) = delete;

    bool initiate();
    // Logs the table sizes and the tessellation statistics, then releases
    // everything. Safe to call twice.
    void terminate();
    bool initiated() const { return builder_ != nullptr; }
    // Working memory a single tessellation may use (see
    // PathGeometryBuilder::tessellationBudget); a path that needs more is
    // refused and logged. Takes effect on an initiated cache.
    void setTessellationBudget(int64_t bytes);

    // The geometry to draw the path's fill or stroke under a user-to-surface
    // transform, built or rebuilt as needed; null when nothing can be built or
    // the path finds no slot.
    PathGeometry* getGeometry(Path& path, GeometryKind kind, const math::Mat3& userToSurface);
    PathGeometry* getGeometryAtScale(Path& path, GeometryKind kind, float scale);

    // Releases every entry; the statistics stay.
    void clear();
    void evict(Path& path, Table table);

    static Table tableFor(const Path& path, GeometryKind kind);
    static uint64_t keyOf(const Path* path) { return uint64_t(reinterpret_cast<uintptr_t>(path)) * keyMultiplier; }
    static uint64_t hashOf(uint64_t key);

    uint32_t usedSlots(Table table) const { return uint32_t(tables_[size_t(table)].size()); }
    // The entry of a path in a table, or null.
    PathCacheEntry* findEntry(const Path& path, Table table) const;
    // total and sub count entries made, re rebuilds into buffers that had
    // storage already, usage lookups served by an existing entry.
    const TessellationStatistics& statistics() const { return statistics_; }

private:
    struct Slot {
        uint64_t key = 0;
        core::Ref<PathCacheEntry> entry;
    };
    using HashTable = core::ProbeTable<Slot, probeLimit>;
    static_assert(HashTable::emptyHash == emptyHash);

    static int64_t findSlot(const HashTable& table, uint64_t key, uint64_t hash);
    PathCacheEntry* insert(HashTable& table, Path& path, GeometryKind kind, uint64_t key, uint64_t hash);
    PathGeometry* chooseGeometry(PathCacheEntry& entry, float scale);
    bool sameSource(const PathGeometry& record, Path& path) const;
    bool upToDate(const PathGeometry& record, Path& path) const;
    bool valid(const PathGeometry& record, Path& path, float scale) const;
    bool build(PathGeometry& record, Path& path, float scale);
    bool upload(PathGeometry& record, Path& path);

    std::array<HashTable, tableCount> tables_;
    std::unique_ptr<PathGeometryBuilder> builder_;
    TessellationStatistics statistics_;
};

} // namespace tyx::vg::cache
