#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/ObjectArchive.h"
#include "core/Ref.h"
#include "math/Vec.h"
#include "vg/Path.h"

namespace tyx::svg {

// A bone as the deformer sees it: where it was at binding time, how far it
// has moved since, and its reach.
struct DeformerBone {
    math::Vec2 rest{0, 0};
    math::Vec2 offset{0, 0};
    float radius = 0;
    int32_t falloff = 0;
};

// One influence of a bone on a bound point. Weights are not normalised: a
// point in reach of two bones moves by the sum of both weighted offsets.
struct BoneWeight {
    uint32_t bone = 0;
    uint32_t point = 0;
    float weight = 0;
    uint32_t unused = 0; // kept and written back
};

// The binding of a path to bones: which coordinates of the path are points,
// where those points were at binding time, and how much each bone pulls on
// each point. deform() rewrites the path's points from the bones' offsets.
//
// Stream: "DFRM" v1.2 (any version read); layout in PathDeformer::describe.
// Reading refuses (with a log line) weights whose bone or point index lies
// outside its table and rest points that do not match the coordinate
// indices; an index into the path's coordinates is checked where it is used.
class PathDeformer {
public:
    // Binding never makes more weights than this; a larger binding fails.
    static constexpr size_t maxWeights = size_t(1) << 20;

    TYX_DECLARE_FIELDS(PathDeformer);

    // Releases the path and empties every array.
    void clear();
    // Takes `path` and records its points: the end and control points of
    // absolute move, line, quadratic, cubic and smooth commands. Fails
    // (leaving the deformer without points) on a path without commands or
    // coordinates, on any other command, or when the coordinates run short.
    bool bind(core::Ref<vg::Path> path);
    // Weights of every bone (outer) for every rest point (inner): each point
    // nearer to a bone's rest position than its radius gets a weight that
    // falls from 1 at the bone to 0 at the radius. Replaces `bones` and
    // `weights`. False when a binding would exceed maxWeights (nothing is
    // kept then).
    bool weigh(std::vector<DeformerBone> newBones);
    // Moves every bound point by the weighted offsets of its bones and
    // writes the points into the path, which is marked dirty when a point
    // changed. Does nothing without a path, bones, points or weights.
    void deform();
    // Whether every weight refers to an existing bone and point, and the
    // rest points match the coordinate indices.
    bool consistent() const;
    // Whether every coordinate index has room for x and y in the path.
    bool fitsPath() const;

    // The weight of a point at `distance` from a bone of `radius` and
    // `falloff`; 0 at or beyond the radius.
    static float weightAt(float distance, float radius, int32_t falloff);

    core::Ref<vg::Path> path;
    std::vector<uint32_t> coordinateIndices;
    std::vector<math::Vec2> restPoints;
    std::vector<math::Vec2> deformedPoints;
    std::vector<DeformerBone> bones;
    std::vector<BoneWeight> weights;
};

// Bone record: rest x, rest y, offset x, offset y, radius, falloff.
template <class Ar, class B>
    requires std::is_same_v<std::remove_const_t<B>, DeformerBone>
bool fields(Ar& ar, B& bone) {
    return ar(bone.rest, bone.offset, bone.radius, bone.falloff);
}

// Weight record: bone index, point index, weight, 4 unused bytes.
template <class Ar, class W>
    requires std::is_same_v<std::remove_const_t<W>, BoneWeight>
bool fields(Ar& ar, W& weight) {
    return ar(weight.bone, weight.point, weight.weight, weight.unused);
}

} // namespace tyx::svg
