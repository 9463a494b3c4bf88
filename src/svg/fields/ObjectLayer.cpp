/*
 * Draws every source at each placement in a list, under a ReplicaScope that refuses re-entry and
 * caps the number of copies. The colour transform is set to the layer's fade and saved and
 * restored around the draw. prepare walks the sources under the same kind of scope, and
 * releaseLinks drops the sources before the drawable's own links.
 */
#include "svg/fields/ObjectLayer.h"

#include "core/Factory.h"
#include "svg/fields/ReplicaScope.h"
#include "vg/Context.h"

namespace tyx::svg {

class ObjectLayerCreator final : public core::CreatorFor<ObjectLayer> {};
static ObjectLayerCreator objectLayerCreator;

namespace {
constexpr io::ChunkHeader objectLayerHeader("OBLD", 1, 1);
}

// "OBLD", drawable data, fade, objectScale, the placements (a count and
// 12-byte records), then the sources as a count and pointer records.
template <class Self, class Ar> bool ObjectLayer::describe(Self& self, Ar& ar) {
    return ar.chunk(objectLayerHeader) && Drawable::fields(self, ar) && ar(self.fade, self.objectScale) &&
           ar.list(self.objects) && ar.pointers(self.sources);
}

TYX_DEFINE_FIELDS(ObjectLayer)

bool ObjectLayer::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ObjectLayer::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> ObjectLayer::clone() const {
    core::Ref<ObjectLayer> copy(new ObjectLayer);
    copyTo(*copy);
    copy->objects = objects;
    copy->objectScale = objectScale;
    copy->fade = fade;
    // The clone's sources are rebuilt from its own drawable children rather than copied, since
    // this layer's sources may lie elsewhere in the scene.
    for (Node* child = copy->firstChild(); child; child = child->nextSibling())
        if (auto* drawable = dynamic_cast<Drawable*>(child)) copy->sources.emplace_back(drawable);
    return copy;
}

void ObjectLayer::draw(vg::Context& context, const math::Mat3& viewMatrix, const NodeTransform& transform) {
    // If busy_ shows that a source led back here, or nesting is too deep, nothing is drawn and the
    // context is untouched.
    ReplicaScope scope(busy_);
    if (!scope.entered()) return;
    const math::Vec4 savedScale = context.colorXformScale;
    const math::Vec4 savedBias = context.colorXformBias;
    const bool savedEnabled = context.colorXformEnabled;
    // A fade of 0.25 gives keep = 0.75, which scales all four channels, alpha included, with zero
    // bias.
    const float keep = 1 - fade;
    context.colorXformEnabled = true;
    context.colorXformBias = {0, 0, 0, 0};
    context.colorXformScale = {keep, keep, keep, keep};
    NodeTransform copy = transform;
    bool budgetLeft = true;
    for (const Object& object : objects) {
        const float s = object.scale * objectScale;
        // The rows give a uniform scale s and a move to (x, y). For example, an object scale of 2
        // with a layer scale of 0.5 gives s = 1.
        const math::Mat3 placement{{{s, 0, object.x}, {0, s, object.y}, {0, 0, 1}}};
        for (const auto& source : sources) {
            if (!source) continue;
            // A spent budget breaks this inner loop, and budgetLeft then breaks the outer one.
            if (!(budgetLeft = scope.take())) break;
            const NodeTransform& own = source->transform();
            // The source's own world matrix is not used: its local matrix is placed, then taken
            // into the layer's world.
            copy.worldMatrix = transform.worldMatrix * (placement * own.localMatrix);
            // The paint matrices stay the source's own, so paint does not follow the placement.
            copy.fillPaintWorldMatrix = own.fillPaintWorldMatrix;
            copy.strokePaintWorldMatrix = own.strokePaintWorldMatrix;
            source->draw(context, viewMatrix, copy);
        }
        if (!budgetLeft) break;
    }
    context.colorXformScale = savedScale;
    context.colorXformBias = savedBias;
    context.colorXformEnabled = savedEnabled;
}

// The box stays the same whatever the placements or sources are.
void ObjectLayer::computeBounds() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

void ObjectLayer::prepare(vg::Context& context) {
    ReplicaScope scope(busy_);
    if (!scope.entered()) return;
    for (const auto& source : sources)
        if (source && scope.take()) source->prepare(context);
}

void ObjectLayer::releaseLinks() {
    sources.clear();
    Drawable::releaseLinks();
}

} // namespace tyx::svg
