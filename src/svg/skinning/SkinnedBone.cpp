#include "svg/skinning/SkinnedBone.h"

#include "core/Factory.h"

namespace tyx::svg {

class SkinnedBoneCreator final : public core::CreatorFor<SkinnedBone> {};
static SkinnedBoneCreator skinnedBoneCreator;

namespace {
constexpr io::ChunkHeader boneHeader("SBON", 1, 1);
}

SkinnedBone::SkinnedBone() { setLocalBounds(math::Box2({-50, -50}, {50, 50})); }

// "SBON", node data, boneRadius, falloff.
template <class Self, class Ar> bool SkinnedBone::describe(Self& self, Ar& ar) {
    return ar.chunk(boneHeader) && Node::fields(self, ar) && ar(self.boneRadius, self.falloff);
}

TYX_DEFINE_FIELDS(SkinnedBone)

bool SkinnedBone::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SkinnedBone::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> SkinnedBone::clone() const {
    core::Ref<SkinnedBone> copy(new SkinnedBone);
    copyTo(*copy);
    copy->boneRadius = boneRadius;
    // The falloff is copied too: a clone of a skinned model binds its
    // cloned bones, and they must weigh the points as the originals did.
    copy->falloff = falloff;
    return copy;
}

} // namespace tyx::svg
