/*
 * Registers ScissorState with the factory and streams it as an "SCST" chunk holding the node data
 * and one operation code. Drawing issues the single context scissor call that code names and
 * ignores the view matrix and transform. clone builds an empty node and fills it through copyTo,
 * which copies the operation and then the drawable data.
 */
#include "svg/state/ScissorState.h"

#include "core/Factory.h"
#include "vg/Context.h"

namespace tyx::svg {

class ScissorStateCreator final : public core::CreatorFor<ScissorState> {};
static ScissorStateCreator scissorStateCreator;

namespace {
constexpr io::ChunkHeader scissorStateHeader("SCST", 1, 1);
}

// The bounds stay the fixed box of (-1, -1) and (1, 1), because computeBounds is empty and never
// replaces them.
ScissorState::ScissorState() { setLocalBounds(math::Box2({-1, -1}, {1, 1})); }

ScissorState::~ScissorState() = default;

// "SCST", node data (no geometry scale), scissorOperation (u64).
template <class Self, class Ar> bool ScissorState::describe(Self& self, Ar& ar) {
    return ar.chunk(scissorStateHeader) && Node::fields(self, ar) && ar(self.scissorOperation);
}

TYX_DEFINE_FIELDS(ScissorState)

bool ScissorState::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool ScissorState::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> ScissorState::clone() const {
    core::Ref<ScissorState> copy(new ScissorState);
    copyTo(*copy);
    return copy;
}

void ScissorState::copyTo(Node& target) const {
    // A target of another type keeps its own operation and receives only the drawable data.
    if (auto* s = dynamic_cast<ScissorState*>(&target)) s->scissorOperation = scissorOperation;
    Drawable::copyTo(target);
}

void ScissorState::draw(vg::Context& context, const math::Mat3&, const NodeTransform&) {
    switch (scissorOperation) {
    case ClearMask: context.clearScissorMask(); break;
    case BeginMask: context.beginScissorMask(); break;
    case EndMask: context.endScissorMask(); break;
    case Enable: context.enableScissor(); break;
    case Disable: context.disableScissor(); break;
    // The default value 0 lands here, as does any unknown code read from a stream, so such a node
    // changes nothing in the context.
    default: break;
    }
}

} // namespace tyx::svg
