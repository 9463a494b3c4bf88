/*
 * A plain grouping node: it adds only its chunk header before node data, and it clones by copying
 * node data into a fresh group.
 */
#include "svg/Group.h"

#include "core/Factory.h"

namespace tyx::svg {

class GroupCreator final : public core::CreatorFor<Group> {};
static GroupCreator groupCreator;

namespace {
constexpr io::ChunkHeader groupHeader("GRUP", 1, 1);
}

template <class Self, class Ar> bool Group::describe(Self& self, Ar& ar) {
    return ar.chunk(groupHeader) && Node::fields(self, ar);
}

TYX_DEFINE_FIELDS(Group)

bool Group::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Group::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

// Group has no fields of its own, so copyTo alone fills the copy.
core::Ref<Node> Group::clone() const {
    core::Ref<Group> copy(new Group);
    copyTo(*copy);
    return copy;
}

} // namespace tyx::svg
