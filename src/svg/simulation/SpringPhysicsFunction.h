#pragma once

#include <cstdint>
#include <vector>

#include "core/ObjectArchive.h"
#include "math/Box2.h"
#include "math/Vec.h"

namespace tyx::svg {

class Node;

// The colliders of a spring system: circles and boxes taken from the local
// bounds of nodes when the system is prepared. With `sticky`, a point that a
// collider holds still becomes fixed for good.
//
// Stream: "SPRP" v1.1 (any version read); layout in
// SpringPhysicsFunction::fields. At most maxColliders colliders; their
// centre, radius and box are not stored.
class SpringPhysicsFunction : public core::Object {
public:
    enum Kind : uint64_t { Circle = 1, Box = 2 }; // other kinds are kept and ignored
    static constexpr uint64_t maxColliders = 4096;

    struct Collider {
        uint64_t kind = Circle;
        math::Box2 box;          // kind Box: the node's local bounds
        math::Vec2 centre{0, 0}; // kind Circle: the centre of the node's local bounds
        float radius = 0;        // kind Circle: half the bounds' diagonal unless already positive
        bool usable = false;     // prepared from a node with finite, non-empty bounds
    };

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar);

    // Appends a collider following `node`.
    void addCollider(uint64_t kind, core::Ref<Node> node);
    // Drops colliders whose node record did not resolve.
    void dropUnresolved();
    // Takes centres, radii and boxes from the nodes' local bounds. A node
    // whose bounds are empty (never computed) gives a collider that does
    // nothing, instead of shapes at infinity.
    void prepare();
    // Moves `position` out of the colliders, in order; true when sticky and
    // the point has come to rest (|previous - position|^2 < 1e-20).
    bool collide(math::Vec2 previous, math::Vec2& position) const;
    void releaseNodes();

    bool sticky = false;
    std::vector<Collider> colliders;
    std::vector<core::Ref<Node>> colliderNodes; // parallel to colliders
};

} // namespace tyx::svg
