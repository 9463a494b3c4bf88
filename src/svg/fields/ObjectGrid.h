#pragma once

#include <cstdint>

#include "svg/Node.h"

namespace tyx::svg {

// A grid of placements as the authoring tools describe it: columns x rows
// cells of `spacing`. The player only keeps these values and writes them
// back; an object grid is never drawn.
//
// Stream: "OBJG" v1.1 (any version read); layout in ObjectGrid::describe.
class ObjectGrid : public Node {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(ObjectGrid);
    core::Ref<Node> clone() const override;

    uint64_t columns = 0;
    uint64_t rows = 0;
    float spacing = 1;
};

} // namespace tyx::svg
