/*
 * Streams and copies the geometry scale that Drawable adds to node data, and keeps the scale in
 * range whether it is set or read.
 */
#include "svg/Drawable.h"

#include <algorithm>
#include <type_traits>

#include "vg/Path.h"

namespace tyx::svg {

template <class Self, class Ar> bool Drawable::describe(Self& self, Ar& ar) {
    if (!Node::fields(self, ar) || !ar(self.geometryScale_)) return false;
    // Only a read (non-const Self) clamps, so a value out of range in the stream is pulled to 0 or
    // to the maximum.
    if constexpr (!std::is_const_v<Self>) self.geometryScale_ = clampedGeometryScale(self.geometryScale_);
    return true;
}

float Drawable::clampedGeometryScale(float scale) {
    if (!(scale > 0)) return 0;
    return std::min(scale, vg::maxFlattenScale);
}

TYX_DEFINE_FIELDS(Drawable)

bool Drawable::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Drawable::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

void Drawable::copyTo(Node& target) const {
    if (auto* drawable = dynamic_cast<Drawable*>(&target)) drawable->geometryScale_ = geometryScale_;
    Node::copyTo(target);
}

void Drawable::prepare(vg::Context&) {}

} // namespace tyx::svg
