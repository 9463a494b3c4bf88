/*
 * Hands out GPU triangle geometry for a path's fill or stroke, reusing earlier builds where it
 * can. getGeometryAtScale picks one of three probe tables by kind and fill rule, and finds or
 * inserts an entry keyed by the path's address times a constant. chooseGeometry then picks one of
 * the entry's records or builds one. build runs the single shared PathGeometryBuilder, and upload
 * copies its output into that record's buffers. Lookups return null until initiate has run, and
 * terminate releases everything; the destructor calls it.
 */
#include "vg/PathCache.h"

#include <cmath>

#include "core/Log.h"

namespace tyx::vg::cache {

// Every record gets the entry's kind and fill rule now, because records are filled in later by
// index and build reads both fields from the record.
PathCacheEntry::PathCacheEntry(Path* path, GeometryKind kind, bool nonZero) : path_(path) {
    for (PathGeometry& record : records_) {
        record.kind = kind;
        record.nonZero = nonZero;
    }
}

PathCacheEntry::~PathCacheEntry() = default;

PathCache::PathCache() = default;

PathCache::~PathCache() { terminate(); }

uint64_t PathCache::hashOf(uint64_t key) { return HashTable::hashOf(key); }

PathCache::Table PathCache::tableFor(const Path& path, GeometryKind kind) {
    if (kind == GeometryKind::Stroke) return Strokes;
    return path.fillRule() == FillRule::NonZero ? NonZeroFills : EvenOddFills;
}

bool PathCache::initiate() {
    // A second call keeps the existing tables and builder; builder_ being set is what initiated()
    // tests.
    if (initiated()) return true;
    builder_ = std::make_unique<PathGeometryBuilder>();
    for (HashTable& table : tables_)
        table.resize(tableCapacity);
    statistics_.reset();
    return true;
}

void PathCache::terminate() {
    if (!initiated()) return;
    core::Log::instance().print("PathCache: even-odd=%u non-zero=%u stroke=%u", usedSlots(EvenOddFills),
                                usedSlots(NonZeroFills), usedSlots(Strokes));
    for (HashTable& table : tables_)
        table.release();
    statistics_.log();
    statistics_.reset();
    // The builder goes last because initiated() tests it; after this, getGeometryAtScale returns
    // null.
    builder_.reset();
}

void PathCache::clear() {
    for (HashTable& table : tables_)
        table.clear();
}

// The key is compared as well as the hash, since two addresses may share a
// hash but never a key.
int64_t PathCache::findSlot(const HashTable& table, uint64_t key, uint64_t hash) {
    return table.find(hash, [key](const Slot& s) { return s.key == key; });
}

void PathCache::evict(Path& path, Table table) {
    HashTable& t = tables_[size_t(table)];
    const uint64_t key = keyOf(&path);
    const int64_t slot = findSlot(t, key, hashOf(key));
    // A path with no slot in the table leaves it unchanged.
    if (slot >= 0) t.erase(size_t(slot));
}

PathCacheEntry* PathCache::findEntry(const Path& path, Table table) const {
    const uint64_t key = keyOf(&path);
    const HashTable& t = tables_[size_t(table)];
    const int64_t slot = findSlot(t, key, hashOf(key));
    return slot < 0 ? nullptr : t.at(size_t(slot)).entry.get();
}

PathCacheEntry* PathCache::insert(HashTable& table, Path& path, GeometryKind kind, uint64_t key, uint64_t hash) {
    // Both counters grow on every attempt, including one that then finds no free slot.
    ++statistics_.total;
    ++statistics_.sub;
    // Null when all 32 probed slots are taken; the entry is made only once a slot is found. Its
    // fill rule matches the table that tableFor chose from the same path.
    if (Slot* s = table.insert(hash, Slot{key, nullptr})) {
        s->entry = new PathCacheEntry(&path, kind, path.fillRule() == FillRule::NonZero);
        // Past 4096 used slots, every further insertion logs this warning.
        if (table.size() > tableCapacity / 2)
            core::Log::instance().print("WARNING: VG path cache size %u (%u)", unsigned(table.size()),
                                        unsigned(tableCapacity));
        return s->entry.get();
    }
    core::Log& log = core::Log::instance();
    log.print("ERROR: Failed to insert path (0x%llX) in VG path cache.",
              (unsigned long long)reinterpret_cast<uintptr_t>(&path));
    log.print("       VG path cache size %u (%u)", unsigned(table.size()), unsigned(tableCapacity));
    return nullptr;
}

PathGeometry* PathCache::getGeometry(Path& path, GeometryKind kind, const math::Mat3& userToSurface) {
    return getGeometryAtScale(path, kind, drawingScale(userToSurface));
}

PathGeometry* PathCache::getGeometryAtScale(Path& path, GeometryKind kind, float scale) {
    if (!initiated()) return nullptr;
    HashTable& table = tables_[size_t(tableFor(path, kind))];
    const uint64_t key = keyOf(&path);
    const uint64_t hash = hashOf(key);
    PathCacheEntry* entry = nullptr;
    // A hit counts as usage; a miss inserts, and a failed insert gives null geometry.
    if (const int64_t slot = findSlot(table, key, hash); slot >= 0) {
        entry = table.at(size_t(slot)).entry.get();
        ++statistics_.usage;
    } else {
        entry = insert(table, path, kind, key, hash);
    }
    return entry ? chooseGeometry(*entry, scale) : nullptr;
}

// Whether the path and its style are still those the record was built from
// (the scale aside).
bool PathCache::upToDate(const PathGeometry& record, Path& path) const {
    // builtScale >= 0 only after a successful build, so a failed or never-built record is never up
    // to date.
    return record.builtScale >= 0 && record.vertexBuffer && sameSource(record, path);
}

// Whether the path and its style are those of the record's last build,
// successful or not.
bool PathCache::sameSource(const PathGeometry& record, Path& path) const {
    // Fills depend only on the flattened points and the fill key. Strokes also need the stroke
    // clean and the dash pattern unchanged.
    if (record.kind == GeometryKind::Fill) return !path.flattenDirty() && record.key == fillKey(path);
    const DashPattern* dash = path.dashPattern().get();
    return !path.strokeDirty() && !(dash && dash->dashChanged()) && record.key == strokeKey(path);
}

bool PathCache::valid(const PathGeometry& record, Path& path, float scale) const {
    // A record built at 40 serves requests up to just under 50 (40 > 45 - 10) but not 55 (40 > 45
    // fails). Any smaller scale reuses it.
    return upToDate(record, path) && record.builtScale > scale - scaleStep;
}

// Without MultiScale an entry keeps one record; with it up to six, one per
// drawing scale in steps of at least 10. Once the path changed, every record
// of the other scales is stale too: the rebuild clears the path's dirty
// marks, so they would otherwise pass for valid; they are dropped instead
// (buffers kept for reuse). KeepUntilChanged (straight segments only)
// rebuilds only when the path changed, since its outline does not depend on
// the scale.
PathGeometry* PathCache::chooseGeometry(PathCacheEntry& entry, float scale) {
    Path& path = *entry.path();
    if (!hasFlag(path.cacheMode(), CacheMode::MultiScale)) {
        PathGeometry& record = entry.record(0);
        entry.setUsedCount(1);
        if (valid(record, path, scale)) return &record;
        return build(record, path, scale) ? &record : nullptr;
    }
    int nearest = -1;
    float nearestDistance = 0;
    bool changed = false;
    // Finds the record nearest in scale. Records 20 and 60 with a request at 50 give distances 30
    // and 10, so index 1 wins. A failed record competes with its builtScale of -1.
    for (int i = 0; i < entry.usedCount(); ++i) {
        const PathGeometry& record = entry.record(i);
        if (record.builtScale >= 0 && !upToDate(record, path)) changed = true;
        const float distance = std::fabs(record.builtScale - scale);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    // After a change, the entry shrinks to record 0, which is rebuilt; the other records keep
    // their buffers for later use.
    if (changed && entry.usedCount() > 0) {
        entry.setUsedCount(1);
        PathGeometry& record = entry.record(0);
        return build(record, path, scale) ? &record : nullptr;
    }
    // When all six records are in use, the nearest successful one is returned even if its scale is
    // too low. Records at 10 to 60 and a request at 200 get the record at 60.
    if (nearest >= 0 && (entry.usedCount() == PathCacheEntry::recordCapacity || nearestDistance < scaleStep)) {
        PathGeometry& record = entry.record(nearest);
        if (valid(record, path, scale) || entry.usedCount() == PathCacheEntry::recordCapacity) {
            if (record.builtScale >= 0) return &record;
        }
        return build(record, path, scale) ? &record : nullptr;
    }
    // usedCount is below six here, because a full entry always has a nearest record and returns
    // above.
    PathGeometry& record = entry.record(entry.usedCount());
    entry.setUsedCount(entry.usedCount() + 1);
    return build(record, path, scale) ? &record : nullptr;
}

void PathCache::setTessellationBudget(int64_t bytes) {
    // Ignored before initiate, since there is no builder yet.
    if (builder_) builder_->tessellator().setMemoryBudget(bytes);
}

bool PathCache::build(PathGeometry& record, Path& path, float scale) {
    // The record's builtScale stays at its old value, so valid() keeps measuring against the scale
    // of the actual build.
    if (hasFlag(path.cacheMode(), CacheMode::KeepUntilChanged) && !path.flattenDirty() && !path.strokeDirty() && record.vertexBuffer &&
        record.indexBuffer && record.builtScale >= 0) {
        // Only the scale changed: an outline of straight segments does not
        // depend on it.
        return true;
    }
    // If the build was refused at 30, every scale above 20 returns false without calling the
    // builder until the source changes; 15 is tried again.
    if (record.refusedScale >= 0 && scale > record.refusedScale - scaleStep && sameSource(record, path)) return false;
    // Buffers are made once per record and refilled on every rebuild; each vertex is two floats at
    // offset 0, stride 8.
    if (!record.vertexBuffer) {
        record.vertexBuffer = rend::VertexBuffer::create();
        if (!record.vertexBuffer) return false;
        record.vertexBuffer->addAttribute(rend::VertexSemantic::Position, 0, 2, 8);
        record.vertexBuffer->setStride(sizeof(math::Vec2));
    }
    if (!record.indexBuffer) {
        record.indexBuffer = rend::IndexBuffer::create(4);
        if (!record.indexBuffer) return false;
    }
    // On failure or zero indices, the refused scale and the key are stored, so the refusal check
    // above can match this source on later calls.
    if (!builder_->build(path, record.kind, scale, record.nonZero) || builder_->indexCount() <= 0) {
        record.builtScale = -1;
        record.indexCount = 0;
        record.refusedScale = scale;
        record.key = geometryKey(path, record.kind);
        return false;
    }
    record.refusedScale = -1;
    // Counts rebuilds into a vertex buffer that already held data.
    if (record.vertexBuffer->size() > 0) ++statistics_.re;
    if (!upload(record, path)) return false;
    record.builtScale = scale;
    return true;
}

bool PathCache::upload(PathGeometry& record, Path& path) {
    const rend::BufferUsage usage =
        hasFlag(path.cacheMode(), CacheMode::MultiScale) ? rend::BufferUsage::StaticDraw : rend::BufferUsage::DynamicDraw;
    // At 8 bytes per vertex and 4 per index, 100 vertices and 300 indices give 800 and 1200 bytes.
    const auto vertexBytes = int64_t(size_t(builder_->vertexCount()) * sizeof(math::Vec2));
    const auto indexBytes = int64_t(size_t(builder_->indexCount()) * sizeof(int32_t));
    record.vertexBuffer->refill(vertexBytes, builder_->vertices().data(), usage);
    record.indexBuffer->refill(indexBytes, builder_->indices().data(), usage);
    record.indexCount = uint64_t(builder_->indexCount());
    // The bounds are those of the flattened points, so they do not include the stroke width.
    record.bounds = path.bounds();
    // Stamping the key at upload is what lets sameSource compare later calls against this build's
    // style.
    record.key = geometryKey(path, record.kind);
    if (record.kind == GeometryKind::Stroke) {
        record.strokeWidth = path.strokeWidth();
        record.miterLimit = path.miterLimit();
        record.dashPhase = path.dashPhase();
    }
    return true;
}

} // namespace tyx::vg::cache
