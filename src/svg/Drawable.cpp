#include "svg/Drawable.h"

namespace tyx::svg {

template <class Self, class Ar> bool Drawable::describe(Self& self, Ar& ar) {
    return Node::fields(self, ar) && ar(self.geometryScale_);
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
