#include "svg/fields/ImageField.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "svg/fields/FieldMath.h"

namespace tyx::svg {

class ImageFieldCreator final : public core::CreatorFor<ImageField> {};
static ImageFieldCreator imageFieldCreator;

namespace {
constexpr io::ChunkHeader imageFieldHeader("IMFL", 1, 1);
// Copies weighing less are not drawn.
constexpr float smallestWeight = 0.001f;
} // namespace

// "IMFL", drawable data, columns, rows, the values (a count and the
// floats), cellSize, minScale, maxScale, turn, radius, then the sources as a
// count and pointer records.
template <class Self, class Ar> bool ImageField::describe(Self& self, Ar& ar) {
    return ar.chunk(imageFieldHeader) && Drawable::fields(self, ar) && ar(self.columns, self.rows) &&
           ar.list(self.values) && ar(self.cellSize, self.minScale, self.maxScale, self.turn, self.radius) &&
           ar.pointers(self.sources);
}

TYX_DEFINE_FIELDS(ImageField)

bool ImageField::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ImageField::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> ImageField::clone() const {
    core::Ref<ImageField> copy(new ImageField);
    copyTo(*copy);
    copy->columns = columns;
    copy->rows = rows;
    copy->values = values;
    copy->cellSize = cellSize;
    copy->minScale = minScale;
    copy->maxScale = maxScale;
    copy->turn = turn;
    copy->radius = radius;
    return copy;
}

bool ImageField::usableGrid() const {
    return usableCellSize(cellSize) && columns > 0 && rows > 0 && rows <= values.size() / columns;
}

bool ImageField::copyPlacement(const math::Mat3& sourceToField, const math::Box2& bounds,
                               math::Mat3& placement) const {
    if (!usableGrid()) {
        placement = math::Mat3::identity();
        return true;
    }
    const math::Vec2 centre = bounds.center();
    const GridDistance grid = gridDistance(sourceToField.transformPoint(centre), cellSize, radius);
    float v = grid.weight;
    // A far grid point is beyond any float index; its cell follows from the
    // remainder, taken in doubles where it is exact.
    if (!std::isfinite(grid.gridPoint.x) || !std::isfinite(grid.gridPoint.y)) return false;
    const auto col = uint64_t(std::fmod(std::fabs(std::trunc(double(grid.gridPoint.x))), double(columns)));
    const auto row = uint64_t(std::fmod(std::fabs(std::trunc(double(grid.gridPoint.y))), double(rows)));
    v *= values[std::min(row, rows - 1) * columns + std::min(col, columns - 1)];
    if (!(v >= smallestWeight)) return false; // also skips a weight that is not a number
    const float k = v < minScale ? minScale : std::min(maxScale, v);
    placement = scaleTurnAbout(centre, 2 * k, (1 - 2 * k) * turn);
    return true;
}

ImageField::ImageField() : SourceField(Listed) {}

math::Mat3 ImageField::sourceToField(const NodeTransform& field, const NodeTransform& source) const {
    return field.worldMatrix * source.worldMatrix;
}

} // namespace tyx::svg
