/*
 * Drives a node's translation from two envelopes, x into translation.x and y into translation.y,
 * and streams them under a "TRCT" chunk header.
 */
#include "svg/TranslateController.h"

#include "core/Factory.h"
#include "core/FieldCopy.h"
#include "svg/Node.h"

namespace tyx::svg {

class TranslateControllerCreator final : public core::CreatorFor<TranslateController> {};
static TranslateControllerCreator creatorTranslateController;

namespace {
constexpr io::ChunkHeader header("TRCT", 1, 1);
}

// Reading and writing share this list: the header first, then x, then y. The && chain stops at the
// first step that fails, so a bad header reads no envelopes.
template <class Self, class Ar> bool TranslateController::fields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    return ar.code(header, found) && optionalEnvelope(ar, self.x) && optionalEnvelope(ar, self.y);
}

bool TranslateController::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool TranslateController::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Controller> TranslateController::clone() const { return core::copyFields(*this); }

// Both components are written in place in the node's own transform, x before y.
void TranslateController::apply(Node& node, double time) {
    drive(x, time, node.transform().translation.x);
    drive(y, time, node.transform().translation.y);
}

} // namespace tyx::svg
