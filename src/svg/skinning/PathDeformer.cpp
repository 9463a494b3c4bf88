#include "svg/skinning/PathDeformer.h"

#include <cmath>

#include "core/Log.h"

namespace tyx::svg {

namespace {

constexpr io::ChunkHeader deformerHeader("DFRM", 1, 2);

// Points a command contributes, or -1 for a command that cannot be bound
// (relative commands, horizontal and vertical lines, arcs).
int boundPoints(uint8_t command) {
    switch (command) {
    case vg::Path::ClosePath: return 0;
    case vg::Path::MoveTo:
    case vg::Path::LineTo:
    case vg::Path::SQuadTo: return 1;
    case vg::Path::QuadTo:
    case vg::Path::SCubicTo: return 2;
    case vg::Path::CubicTo: return 3;
    default: return -1;
    }
}

} // namespace

// "DFRM", the path as an optional pointer record, the coordinate indices,
// the rest points, the bones and the weights (each a count and the records).
// Reading empties the working points.
template <class Self, class Ar> bool PathDeformer::describe(Self& self, Ar& ar) {
    if (!ar.chunk(deformerHeader) || !ar.optionalPointer(self.path) || !ar.list(self.coordinateIndices) ||
        !ar.list(self.restPoints) || !ar.list(self.bones) || !ar.list(self.weights))
        return false;
    if constexpr (Ar::reading) {
        self.deformedPoints.clear();
        if (!self.consistent()) {
            core::Log::instance().print("SVG: PathDeformer: a weight names a bone or point it does not have");
            return false;
        }
    }
    return true;
}

TYX_DEFINE_FIELDS(PathDeformer)

void PathDeformer::clear() {
    path.reset();
    coordinateIndices.clear();
    restPoints.clear();
    deformedPoints.clear();
    bones.clear();
    weights.clear();
}

bool PathDeformer::consistent() const {
    if (restPoints.size() != coordinateIndices.size()) return false;
    for (const BoneWeight& w : weights)
        if (w.bone >= bones.size() || w.point >= restPoints.size()) return false;
    return true;
}

bool PathDeformer::fitsPath() const {
    if (!path) return coordinateIndices.empty();
    const size_t count = path->coordinates().size();
    for (uint32_t index : coordinateIndices)
        if (size_t(index) + 1 >= count) return false;
    return true;
}

bool PathDeformer::bind(core::Ref<vg::Path> newPath) {
    coordinateIndices.clear();
    restPoints.clear();
    deformedPoints.clear();
    path = std::move(newPath);
    if (!path || path->commands().empty() || path->coordinates().empty()) return false;
    const std::vector<float>& xy = path->coordinates();
    size_t index = 0;
    for (uint8_t command : path->commands()) {
        const int points = boundPoints(command);
        // Indices are stored in 32 bits: a path too long for them cannot be bound.
        if (points < 0 || index + 2 * size_t(points) > xy.size() || index + 2 * size_t(points) > UINT32_MAX) {
            coordinateIndices.clear();
            restPoints.clear();
            return false;
        }
        for (int p = 0; p < points; ++p, index += 2) {
            coordinateIndices.push_back(uint32_t(index));
            restPoints.push_back({xy[index], xy[index + 1]});
        }
    }
    return true;
}

float PathDeformer::weightAt(float distance, float radius, int32_t falloff) {
    if (!(distance < radius)) return 0;
    const float g = distance / radius;
    switch (falloff) {
    case 1: return 1 - g * g;
    case 2: return 1 - std::sqrt(g);
    default: return 1 - g;
    }
}

bool PathDeformer::weigh(std::vector<DeformerBone> newBones) {
    bones = std::move(newBones);
    weights.clear();
    for (uint32_t b = 0; b < bones.size(); ++b) {
        const DeformerBone& bone = bones[b];
        for (uint32_t p = 0; p < restPoints.size(); ++p) {
            const float distance = (restPoints[p] - bone.rest).length();
            if (!(distance < bone.radius)) continue;
            if (weights.size() == maxWeights) {
                weights.clear();
                return false;
            }
            weights.push_back({b, p, weightAt(distance, bone.radius, bone.falloff), 0});
        }
    }
    return true;
}

void PathDeformer::deform() {
    if (!path || bones.empty() || restPoints.empty() || weights.empty()) return;
    deformedPoints = restPoints;
    for (const BoneWeight& w : weights) {
        // Checked when read and when bound; kept here as the last line
        // against an index that would read outside the tables.
        if (w.bone >= bones.size() || w.point >= deformedPoints.size()) continue;
        deformedPoints[w.point] += bones[w.bone].offset * w.weight;
    }
    path->setPoints(coordinateIndices, deformedPoints);
}

} // namespace tyx::svg
