/*
 * A drawable that draws, bounds and prepares its drawable children itself: draw composes each
 * child's local matrix onto the world matrix it is given, and computeBounds takes those children
 * off the renderer's visible list.
 */
#include "svg/DrawableGroup.h"

#include "core/Factory.h"

namespace tyx::svg {

class DrawableGroupCreator final : public core::CreatorFor<DrawableGroup> {};
static DrawableGroupCreator drawableGroupCreator;

namespace {
constexpr io::ChunkHeader drawableGroupHeader("DRGP", 1, 1);
}

template <class Self, class Ar> bool DrawableGroup::describe(Self& self, Ar& ar) {
    return ar.chunk(drawableGroupHeader) && Drawable::fields(self, ar);
}

TYX_DEFINE_FIELDS(DrawableGroup)

bool DrawableGroup::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool DrawableGroup::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> DrawableGroup::clone() const {
    core::Ref<DrawableGroup> copy(new DrawableGroup);
    copyTo(*copy);
    return copy;
}

void DrawableGroup::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // The copy keeps the group's paint world matrices for every child; only the world matrix is
    // replaced per child, always from the group's own, so siblings do not compound.
    NodeTransform childTransform = transform;
    for (Node* child = firstChild(); child; child = child->nextSibling()) {
        auto* drawable = dynamic_cast<Drawable*>(child);
        if (!drawable) continue;
        childTransform.worldMatrix = transform.worldMatrix * child->transform().localMatrix;
        drawable->draw(context, viewMatrix, childTransform);
    }
}

void DrawableGroup::computeBounds() {
    math::Box2 bounds;
    for (Node* child = firstChild(); child; child = child->nextSibling()) {
        if (auto* drawable = dynamic_cast<Drawable*>(child)) {
            // A child's bounds are computed only when they have no area; non-drawable children
            // still add their stored bounds, untransformed by their local matrices.
            if (!drawable->localBounds().hasArea()) drawable->computeBounds();
            drawable->setFlag(Visible | Listed, false);
        }
        bounds.add(child->localBounds());
    }
    setLocalBounds(bounds);
}

void DrawableGroup::prepare(vg::Context& context) {
    for (Node* child = firstChild(); child; child = child->nextSibling())
        if (auto* drawable = dynamic_cast<Drawable*>(child)) drawable->prepare(context);
}

} // namespace tyx::svg
