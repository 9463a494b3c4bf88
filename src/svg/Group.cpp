#include "svg/Group.h"

#include "core/Factory.h"

namespace tyx::svg {

class GroupCreator final : public core::CreatorFor<Group> {};
static GroupCreator groupCreator;

namespace {
constexpr io::ChunkHeader groupHeader("GRUP", 1, 1);
}

bool Group::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    io::ChunkHeader found;
    return ar.code(groupHeader, found) && readNodeData(ar);
}

bool Group::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return ar.header(groupHeader) && writeNodeData(ar);
}

core::Ref<Node> Group::clone() const {
    core::Ref<Group> copy(new Group);
    copyTo(*copy);
    return copy;
}

} // namespace tyx::svg
