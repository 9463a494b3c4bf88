#include "svg/fields/GridField.h"

#include <algorithm>

#include "core/Factory.h"
#include "svg/fields/FieldMath.h"

namespace tyx::svg {

class GridFieldCreator final : public core::CreatorFor<GridField> {};
static GridFieldCreator gridFieldCreator;

namespace {
constexpr io::ChunkHeader gridFieldHeader("GRFL", 1, 1);
// Copies weighing less are not drawn.
constexpr float smallestWeight = 0.01f;
} // namespace

// "GRFL", drawable data, cellSize, minScale, maxScale, turn, radius, the
// 64-byte spare block, then the sources as a count and pointer records.
template <class Self, class Ar> bool GridField::describe(Self& self, Ar& ar) {
    return ar.chunk(gridFieldHeader) && Drawable::fields(self, ar) &&
           ar(self.cellSize, self.minScale, self.maxScale, self.turn, self.radius, self.spare) &&
           ar.pointers(self.sources);
}

TYX_DEFINE_FIELDS(GridField)

bool GridField::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool GridField::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> GridField::clone() const {
    core::Ref<GridField> copy(new GridField);
    copyTo(*copy);
    copy->cellSize = cellSize;
    copy->minScale = minScale;
    copy->maxScale = maxScale;
    copy->turn = turn;
    copy->radius = radius;
    copy->spare = spare;
    return copy;
}

void GridField::update(double time) {
    transform().flags &= ~uint64_t(NodeTransform::ComponentMask);
    transform().localMatrix = math::Mat3::identity();
    Node::update(time);
}

bool GridField::copyPlacement(const math::Mat3& sourceToField, const math::Box2& bounds,
                              math::Mat3& placement) const {
    if (!usableCellSize(cellSize)) {
        placement = math::Mat3::identity();
        return true;
    }
    const math::Vec2 centre = bounds.center();
    const float v = gridDistance(sourceToField.transformPoint(centre), cellSize, radius).weight;
    if (!(v >= smallestWeight)) return false; // also skips a weight that is not a number
    const float w = std::clamp(v, 0.0f, 1.0f);
    placement = scaleTurnAbout(centre, minScale + (maxScale - minScale) * w, (1 - 2 * w) * turn);
    return true;
}

GridField::GridField() : SourceField(Visible | Listed) {}

math::Mat3 GridField::sourceToField(const NodeTransform& field, const NodeTransform& source) const {
    // The source's local matrix on the left, applied after the field's world
    // matrix: the order the field has always composed them in.
    return source.localMatrix * field.worldMatrix;
}

} // namespace tyx::svg
