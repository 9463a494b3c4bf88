/*
 * Drives an object layer's fade and object scale from two optional envelopes and streams them
 * under an "OLCT" chunk header.
 */
#include "svg/fields/ObjectLayerController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/fields/ObjectLayer.h"

namespace tyx::svg {

class ObjectLayerControllerCreator final : public core::CreatorFor<ObjectLayerController> {};
static ObjectLayerControllerCreator objectLayerControllerCreator;

namespace {
constexpr io::ChunkHeader header("OLCT", 1, 1);
}

template <class Self, class Ar> bool ObjectLayerController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    // fade is streamed before objectScale. The chain stops at the first step that fails.
    return ar.code(header, found) && optionalEnvelope(ar, self.fade) && optionalEnvelope(ar, self.objectScale);
}

bool ObjectLayerController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ObjectLayerController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> ObjectLayerController::clone() const { return core::copyFields(*this); }

void ObjectLayerController::apply(Node& node, double time) {
    // Any node may carry this controller; apply does nothing unless the node is an ObjectLayer.
    auto* layer = dynamic_cast<ObjectLayer*>(&node);
    if (!layer) return;
    // Each envelope drives its own layer field in place, fade first.
    drive(fade, time, layer->fade);
    drive(objectScale, time, layer->objectScale);
}

} // namespace tyx::svg
