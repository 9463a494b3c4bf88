#pragma once

#include <cstdint>
#include <iosfwd>

#include "io/Archive.h"
#include "math/Mat3.h"
#include "math/Vec.h"

namespace tyx::svg {

// A node's 2-D transform: components that controllers animate, the matrices
// composed from them, and flags that say which components take part.
struct NodeTransform {
    enum Flags : uint64_t {
        HasPivot = 0x1,
        HasTranslation = 0x2,
        HasScale = 0x4,
        HasSkew = 0x8,
        HasRotation = 0x10,
        HasPreMatrix = 0x20,
        HasTranslationOffset = 0x40,
        HasRotationOffset = 0x80,
        ComponentMask = 0xff,
        TransientBit = 0x08000000, // cleared whenever a transform is read
        FillPaintChain = 0x10000000,
        StrokePaintChain = 0x20000000,
        LocalLocked = 0x40000000,
        WorldLocked = 0x80000000,
    };

    uint64_t flags = 0;
    math::Vec2 pivot{0, 0};
    math::Vec2 translation{0, 0};
    math::Vec2 scale{1, 1};
    math::Vec2 skew{0, 0}; // x gains skew.x * y, y gains skew.y * x
    float rotation = 0;    // radians
    math::Vec2 translationOffset{0, 0};
    float rotationOffset = 0;
    math::Mat3 preMatrix = math::Mat3::zero();
    math::Mat3 localMatrix;
    math::Mat3 fillPaintMatrix;
    math::Mat3 strokePaintMatrix;
    math::Mat3 worldMatrix;
    math::Mat3 fillPaintWorldMatrix;
    math::Mat3 strokePaintWorldMatrix;

    // The matrix of the components: T(p + t) R(r) S(s) K(k) T(-p), preceded
    // by the pre-matrix when HasPreMatrix; the identity when no component flag
    // is set.
    math::Mat3 componentMatrix() const;
    // Recomputes the local matrix unless LocalLocked.
    void updateLocal();
    // Recomputes the world matrices from the parent's (null for a top-level
    // node) unless WorldLocked.
    void updateWorld(const NodeTransform* parent);
};

// Stream layout: "XFRM" v1.1, the flags, the components and the four local
// matrices. World matrices are not stored. The reader checks the tag only.
// Stream layout "XFRM" v1.1 (any version read): see transformFields in
// NodeTransform.cpp. Reading clears the transient flag bit.
bool fields(io::Reader& ar, NodeTransform& transform);
bool fields(io::Writer& ar, const NodeTransform& transform);

} // namespace tyx::svg
