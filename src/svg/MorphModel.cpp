/*
 * Holds key shapes that share one command sequence and coordinate count, and blends the drawn path
 * between two neighbouring shapes. addMorphPath() checks each shape against the first, clones the
 * first usable one as the drawn path and widens the bounds; setMorphPosition() rebuilds that path
 * in place.
 */
#include "svg/MorphModel.h"

#include <algorithm>
#include <cmath>

#include "core/Factory.h"
#include "core/Log.h"
#include "vg/Path.h"

namespace tyx::svg {

class MorphModelCreator final : public core::CreatorFor<MorphModel> {};
static MorphModelCreator morphModelCreator;

namespace {

constexpr io::ChunkHeader morphHeader("MOMD", 1, 1);
constexpr float positionEpsilon = 1e-6f;

bool hasData(const vg::Path& path) { return !path.commands().empty() && !path.coordinates().empty(); }

// Both shapes must have data, equal command bytes and equal coordinate counts before they are
// treated as blendable.
bool compatible(const vg::Path& a, const vg::Path& b) {
    return hasData(a) && hasData(b) && a.commands() == b.commands() && a.coordinates().size() == b.coordinates().size();
}

} // namespace

// "MOMD", the whole model layout with its own "MODL" header, the shape count
// and that many path records, then morphPosition.
template <class Self, class Ar> bool MorphModel::describe(Self& self, Ar& ar) {
    return ar.chunk(morphHeader) && Model::fields(self, ar) && ar.objects(self.morphPaths_) &&
           ar(self.morphPosition_);
}

TYX_DEFINE_FIELDS(MorphModel)

bool MorphModel::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool MorphModel::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> MorphModel::clone() const {
    core::Ref<MorphModel> copy(new MorphModel);
    copyTo(*copy);
    // Set directly rather than through setMorphPosition(): the copied path already matches it, and
    // because the copy already has a path, the shapes added below do not replace it.
    copy->morphPosition_ = morphPosition_;
    for (const auto& shape : morphPaths_)
        copy->addMorphPath(core::Ref<vg::Path>(shape->clone()));
    return copy;
}

void MorphModel::uniteShapeBounds() {
    math::Box2 bounds;
    for (const auto& shape : morphPaths_)
        bounds.add(shape->computeBounds());
    setLocalBounds(bounds);
}

void MorphModel::computeBounds() { uniteShapeBounds(); }

int MorphModel::addMorphPath(core::Ref<vg::Path> shape) {
    if (!shape) return -1;
    if (morphPaths_.empty()) {
        morphPaths_.reserve(8);
    } else if (!compatible(*morphPaths_.front(), *shape)) {
        core::Log::instance().print("MorphModel %s: addMorphPath() path cannot be interpolated", name().c_str());
        return -1;
    }
    morphPaths_.push_back(shape);
    if (hasData(*shape)) {
        // A clone, so interpolation writes into the drawn path and never into a key shape.
        if (!path) setPath(core::Ref<vg::Path>(shape->clone()));
        uniteShapeBounds();
    }
    return int(morphPaths_.size() - 1);
}

void MorphModel::setMorphPosition(float x) {
    if (std::fabs(morphPosition_ - x) < positionEpsilon) return;
    morphPosition_ = x;
    const size_t n = morphPaths_.size();
    // The position is still stored when nothing can be drawn; adding shapes later does not apply
    // it.
    if (n == 0 || !path) return;
    // The position comes from an envelope: NaN counts as the first shape
    // (std::clamp would pass it on to the index conversion).
    const float c = x >= 0 ? std::min(x, float(n - 1)) : 0.0f;
    const size_t i = size_t(c) % n;
    const vg::Path& a = *morphPaths_[i];
    const vg::Path& b = *morphPaths_[(i + 1) % n];
    path->interpolate(a, b, c - std::floor(c));
}

} // namespace tyx::svg
