#include "svg/fields/GridField.h"

#include <algorithm>

#include "core/Factory.h"
#include "svg/fields/FieldMath.h"
#include "svg/fields/ReplicaScope.h"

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

void GridField::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    ReplicaScope scope(busy_);
    if (!scope.entered()) return;
    NodeTransform copy = transform;
    for (const auto& source : sources) {
        if (!source || !source->hasFlag(Enabled)) continue;
        const NodeTransform& own = source->transform();
        // The source's local matrix on the left, applied after the field's
        // world matrix: the order the field has always composed them in.
        const math::Mat3 sourceToField = own.localMatrix * transform.worldMatrix;
        math::Mat3 placement;
        if (!copyPlacement(sourceToField, source->localBounds(), placement)) continue;
        if (!scope.take()) break;
        copy.fillPaintWorldMatrix = own.fillPaintWorldMatrix;
        copy.strokePaintWorldMatrix = own.strokePaintWorldMatrix;
        copy.worldMatrix = sourceToField * placement;
        source->draw(context, viewMatrix, copy);
    }
}

void GridField::computeBounds() {
    math::Box2 bounds;
    for (const auto& source : sources) {
        if (!source) continue;
        source->setFlag(Visible | Listed, false);
        bounds.add(source->localBounds());
    }
    setLocalBounds(bounds);
}

void GridField::prepare(vg::Context& context) {
    ReplicaScope scope(busy_);
    if (!scope.entered()) return;
    for (const auto& source : sources)
        if (source && scope.take()) source->prepare(context);
}

void GridField::releaseLinks() {
    sources.clear();
    Drawable::releaseLinks();
}

} // namespace tyx::svg
