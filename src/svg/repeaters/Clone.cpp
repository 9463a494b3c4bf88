/*
 * Serializes and draws a clone that shows one shared source drawable under the clone's own
 * transform. Drawing and preparing only run when the SourceNesting guard is entered. The bounds
 * are the source's own, recentred on the origin.
 */
#include "svg/repeaters/Clone.h"

#include "core/Factory.h"

namespace tyx::svg {

class CloneCreator final : public core::CreatorFor<Clone> {};
static CloneCreator cloneCreator;

namespace {
constexpr io::ChunkHeader cloneHeader("CLON", 1, 1);
}

// A 2x2 box around the origin stands until computeBounds sees a source.
Clone::Clone() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

// "CLON", node data (no geometryScale), then the source as an optional
// pointer record.
template <class Self, class Ar> bool Clone::describe(Self& self, Ar& ar) {
    return ar.chunk(cloneHeader) && Node::fields(self, ar) && ar.optionalPointer(self.source);
}

TYX_DEFINE_FIELDS(Clone)

bool Clone::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Clone::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> Clone::clone() const {
    core::Ref<Clone> copy(new Clone);
    copy->source = source;
    copyTo(*copy);
    return copy;
}

void Clone::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    if (!source) return;
    SourceNesting guard;
    // With the identity placement, the source is drawn exactly under the clone's transform.
    if (guard.entered()) drawSourceAt(*source, context, viewMatrix, transform, math::Mat3::identity());
}

void Clone::computeBounds() {
    if (!source) return;
    boundSource(*source);
    const math::Box2& bounds = source->localBounds();
    // An empty box has no centre to move; it is taken as it is.
    if (bounds.isEmpty()) {
        setLocalBounds(bounds);
        return;
    }
    const math::Vec2 centre = bounds.center();
    // Example: bounds (2, 4)-(6, 8) have centre (4, 6) and become (-2, -2)-(2, 2).
    setLocalBounds(math::Box2(bounds.min - centre, bounds.max - centre));
}

void Clone::prepare(vg::Context& context) {
    if (!source) return;
    SourceNesting guard;
    if (guard.entered()) source->prepare(context);
}

void Clone::releaseLinks() {
    source.reset();
    Drawable::releaseLinks();
}

void Clone::collectSources(std::vector<Node*>& out) const {
    if (source) out.push_back(source.get());
}

} // namespace tyx::svg
