/*
 * Turns the flagged transform components into a local matrix, composes it with the parent's world
 * matrix, and streams the transform as an "XFRM" chunk. updateLocal() must run before
 * updateWorld(), and the parent's world matrices must already be current.
 */
#include "svg/NodeTransform.h"

#include <cmath>

namespace tyx::svg {

namespace {

constexpr io::ChunkHeader transformHeader("XFRM", 1, 1);

template <class Self, class Ar> bool transformFields(Self& t, Ar& ar) {
    if (!ar.chunk(transformHeader) || !ar(t.flags, t.pivot, t.translation, t.scale, t.skew, t.rotation) ||
        !ar(t.translationOffset, t.rotationOffset, t.preMatrix, t.localMatrix, t.fillPaintMatrix, t.strokePaintMatrix))
        return false;
    if constexpr (Ar::reading) t.flags &= ~uint64_t(NodeTransform::TransientBit);
    return true;
}

} // namespace

math::Mat3 NodeTransform::componentMatrix() const {
    // HasPreMatrix lies inside ComponentMask, so a pre-matrix alone yields the pre-matrix times
    // the identity.
    if ((flags & ComponentMask) == 0) return math::Mat3::identity();
    const math::Vec2 p = (flags & HasPivot) ? pivot : math::Vec2(0, 0);
    math::Vec2 t = (flags & HasTranslation) ? translation : math::Vec2(0, 0);
    const math::Vec2 s = (flags & HasScale) ? scale : math::Vec2(1, 1);
    const math::Vec2 k = (flags & HasSkew) ? skew : math::Vec2(0, 0);
    float r = (flags & HasRotation) ? rotation : 0.0f;
    // An offset adds to zero when its base component is not flagged.
    if (flags & HasTranslationOffset) t += translationOffset;
    if (flags & HasRotationOffset) r += rotationOffset;

    const float c = std::cos(r), sn = std::sin(r);
    math::Mat3 m;
    // These four entries are R(r) S(s) K(k); with r = 0, k = 0 and s = (2, 3) they give diag(2,
    // 3).
    m.m[0][0] = c * s.x - sn * k.y * s.y;
    m.m[0][1] = c * k.x * s.x - sn * s.y;
    m.m[1][0] = sn * s.x + c * k.y * s.y;
    m.m[1][1] = sn * k.x * s.x + c * s.y;
    // The pivot maps to p + t.
    m.m[0][2] = p.x + t.x - (m.m[0][0] * p.x + m.m[0][1] * p.y);
    m.m[1][2] = p.y + t.y - (m.m[1][0] * p.x + m.m[1][1] * p.y);
    // The component matrix acts first, then the pre-matrix.
    return (flags & HasPreMatrix) ? preMatrix * m : m;
}

void NodeTransform::updateLocal() {
    if (!(flags & LocalLocked)) localMatrix = componentMatrix();
}

void NodeTransform::updateWorld(const NodeTransform* parent) {
    // All three world matrices then keep their last values.
    if (flags & WorldLocked) return;
    if (parent) {
        worldMatrix = parent->worldMatrix * localMatrix;
        if (flags & FillPaintChain) fillPaintWorldMatrix = parent->fillPaintWorldMatrix * fillPaintMatrix;
        if (flags & StrokePaintChain) strokePaintWorldMatrix = parent->strokePaintWorldMatrix * strokePaintMatrix;
    } else {
        worldMatrix = localMatrix;
        if (flags & FillPaintChain) fillPaintWorldMatrix = fillPaintMatrix;
        if (flags & StrokePaintChain) strokePaintWorldMatrix = strokePaintMatrix;
    }
}

bool fields(io::Reader& ar, NodeTransform& transform) { return transformFields(transform, ar); }

bool fields(io::Writer& ar, const NodeTransform& transform) { return transformFields(transform, ar); }

} // namespace tyx::svg
