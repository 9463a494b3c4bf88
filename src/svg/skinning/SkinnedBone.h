#pragma once

#include <cstdint>

#include "svg/Node.h"

namespace tyx::svg {

// A bone of a skinned model: a plain node placed in the model's subtree and
// animated like any node. At binding time it pulls on the path's points
// within boneRadius of its origin, with a weight curve chosen by falloff.
//
// Stream: "SBON" v1.1 (any version read); layout in SkinnedBone::describe.
class SkinnedBone : public Node {
public:
    enum Falloff : int32_t { Quadratic = 1, SquareRoot = 2 }; // any other value: linear

    SkinnedBone();

    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(SkinnedBone);
    // Node data, radius and falloff.
    core::Ref<Node> clone() const override;

    float boneRadius = 50;
    int32_t falloff = SquareRoot;
};

} // namespace tyx::svg
