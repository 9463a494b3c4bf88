/*
 * Keeps an object grid's columns, rows and spacing and streams them under an "OBJG" chunk header
 * after the node data.
 */
#include "svg/fields/ObjectGrid.h"

#include "core/Factory.h"

namespace tyx::svg {

class ObjectGridCreator final : public core::CreatorFor<ObjectGrid> {};
static ObjectGridCreator objectGridCreator;

namespace {
constexpr io::ChunkHeader objectGridHeader("OBJG", 1, 1);
}

// "OBJG", node data, columns, rows (8 bytes each), spacing.
template <class Self, class Ar> bool ObjectGrid::describe(Self& self, Ar& ar) {
    // Columns and rows go through the archive as the uint64_t fields they are declared as, then
    // spacing as a float.
    return ar.chunk(objectGridHeader) && Node::fields(self, ar) && ar(self.columns, self.rows, self.spacing);
}

TYX_DEFINE_FIELDS(ObjectGrid)

bool ObjectGrid::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ObjectGrid::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

// Node data comes through copyTo, then the three grid values are copied by hand.
core::Ref<Node> ObjectGrid::clone() const {
    core::Ref<ObjectGrid> copy(new ObjectGrid);
    copyTo(*copy);
    copy->columns = columns;
    copy->rows = rows;
    copy->spacing = spacing;
    return copy;
}

} // namespace tyx::svg
