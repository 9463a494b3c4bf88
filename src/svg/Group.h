#pragma once

#include "svg/Node.h"

namespace tyx::svg {

// A node that only groups its children. Stream: "GRUP" v1.1, node data.
class Group : public Node {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(Group);
    core::Ref<Node> clone() const override;
};

} // namespace tyx::svg
