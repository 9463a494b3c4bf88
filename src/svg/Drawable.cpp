#include "svg/Drawable.h"

namespace tyx::svg {

bool Drawable::readDrawableData(core::ObjectReader& ar) { return readNodeData(ar) && ar(geometryScale_); }

bool Drawable::writeDrawableData(core::ObjectWriter& ar) const { return writeNodeData(ar) && ar(geometryScale_); }

bool Drawable::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    return readDrawableData(ar);
}

bool Drawable::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return writeDrawableData(ar);
}

void Drawable::copyTo(Node& target) const {
    if (auto* drawable = dynamic_cast<Drawable*>(&target)) drawable->geometryScale_ = geometryScale_;
    Node::copyTo(target);
}

void Drawable::prepare(vg::Context&) {}

} // namespace tyx::svg
