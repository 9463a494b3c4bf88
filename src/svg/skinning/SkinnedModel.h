#pragma once

#include <cstdint>
#include <vector>

#include "svg/Model.h"
#include "svg/skinning/PathDeformer.h"

namespace tyx::svg {

class SkinnedBone;

// A model whose path is bent by the SkinnedBone nodes of its subtree. The
// binding (which path points each bone pulls, and how hard) is stored with
// the model, so a loaded model needs no binding; collectBones() and
// bindPose() bind anew, which cloning does. At every update the bones'
// displacements from their binding positions move the bound points and the
// path is rewritten.
//
// Stream: "SMOD" v1.1 (any version read); layout in SkinnedModel::describe.
// Reading fails when the bone arrays differ in length. A model whose bones
// or binding do not fit its path after loading is drawn undeformed.
class SkinnedModel : public Model {
public:
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(SkinnedModel);
    // A copy with cloned bones, bound anew (collectBones, bindPose).
    core::Ref<Node> clone() const override;
    // Links the model, then drops a binding that does not fit the path or
    // whose bones did not resolve (logged).
    void link() override;
    // The node update (bones included), then the bones' positions in the
    // model's coordinates and the deformation of the path.
    void update(double time) override;
    // The model's copy, then the deformer bound to the copied path.
    void copyFrom(const Model& other) override;
    void releaseLinks() override;

    // Collects the bones of the subtree in pre-order, not descending into
    // nested skinned models (their bones are theirs). Clears the binding.
    // Logs and returns false when there is none.
    bool collectBones();
    // Binds the path to the collected bones at their present positions.
    // Logs and returns false when there is no path, no bone, a path command
    // that cannot be bound, or no point within reach of any bone.
    bool bindPose();

    const PathDeformer& deformer() const { return deformer_; }
    PathDeformer& deformer() { return deformer_; }
    const std::vector<core::Ref<SkinnedBone>>& boneNodes() const { return boneNodes_; }
    const std::vector<math::Vec2>& bonePositions() const { return bonePositions_; }
    const std::vector<float>& boneRadii() const { return boneRadii_; }
    const std::vector<int32_t>& boneFalloffs() const { return boneFalloffs_; }

private:
    // The origin of `bone` in this model's coordinates, from the local
    // matrices between the two (the world matrices when the bone is not in
    // this model's subtree).
    math::Vec2 bonePosition(const SkinnedBone& bone) const;
    void dropBinding();

    PathDeformer deformer_;
    std::vector<core::Ref<SkinnedBone>> boneNodes_;
    std::vector<math::Vec2> bonePositions_;
    std::vector<float> boneRadii_;
    std::vector<int32_t> boneFalloffs_;
};

} // namespace tyx::svg
