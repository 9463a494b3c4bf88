/*
 * Keeps a path bent by the SkinnedBone nodes under the model. collectBones gathers the bones with
 * their radii and falloffs and clears the deformer; bindPose then binds the path, takes each
 * bone's present position as its rest position and weighs the points. Each update turns every
 * bone's world origin into model coordinates, sets the deformer's offsets from the rest positions
 * and deforms the path. The binding and one pointer record per bone are streamed; link drops a
 * binding whose bones are null or whose indices do not fit the path, and clone binds anew.
 */
#include "svg/skinning/SkinnedModel.h"

#include "core/Factory.h"
#include "core/Log.h"
#include "svg/Renderer.h"
#include "svg/skinning/SkinnedBone.h"

namespace tyx::svg {

class SkinnedModelCreator final : public core::CreatorFor<SkinnedModel> {};
static SkinnedModelCreator skinnedModelCreator;

namespace {

constexpr io::ChunkHeader skinnedHeader("SMOD", 1, 1);
constexpr float inverseThreshold = 1e-20f;

// A path whose points move every frame is not worth caching at several
// scales: it loses the multi-scale flag.
void keepOneScaleLevel(vg::Path& path) {
    // Only the multi-scale bit is masked off; any other cache mode bits stay as they are.
    if (vg::hasFlag(path.cacheMode(), vg::CacheMode::MultiScale))
        path.setCacheMode(vg::CacheMode(uint8_t(path.cacheMode()) & ~uint8_t(vg::CacheMode::MultiScale)));
}

// The same test that bind applies; bindPose runs it first so that a missing or empty path gets its
// own log line.
bool hasData(const vg::Path* path) { return path && !path->commands().empty() && !path->coordinates().empty(); }

} // namespace

// "SMOD", the whole model layout with its own "MODL" header, the deformer,
// bonePositions, boneRadii and boneFalloffs (each a count and the values),
// then one pointer record to a SkinnedBone per bone position, without a
// count of its own.
template <class Self, class Ar> bool SkinnedModel::describe(Self& self, Ar& ar) {
    // This order is the stream order; reading the deformer also empties its working points and
    // checks its indices against its own tables.
    if (!ar.chunk(skinnedHeader) || !Model::fields(self, ar) || !PathDeformer::fields(self.deformer_, ar) ||
        !ar.list(self.bonePositions_) || !ar.list(self.boneRadii_) || !ar.list(self.boneFalloffs_))
        return false;
    const size_t count = self.bonePositions_.size();
    // Checked for reading and writing alike, since the number of bone pointer records that follow
    // is taken from bonePositions_.
    if (self.boneRadii_.size() != count || self.boneFalloffs_.size() != count) {
        core::Log::instance().print("SVG: SkinnedModel(%s): bone arrays of different lengths", self.name().c_str());
        return false;
    }
    // Reading takes exactly count pointer records through the factory; an entry that comes back
    // null is caught by link, which then drops the binding.
    if constexpr (Ar::reading) {
        self.boneNodes_.clear();
        for (size_t i = 0; i < count; ++i)
            if (!core::Factory::instance().readPointerIntoList(ar.stream(), self.boneNodes_)) return false;
        return true;
    } else {
        // Writing refuses a null bone or a bone list of another length, because reading would
        // expect one record per bone position.
        if (self.boneNodes_.size() != count) return false;
        for (const auto& bone : self.boneNodes_)
            if (!bone || !ar.pointer(bone)) return false;
        return true;
    }
}

TYX_DEFINE_FIELDS(SkinnedModel)

bool SkinnedModel::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool SkinnedModel::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

core::Ref<Node> SkinnedModel::clone() const {
    core::Ref<SkinnedModel> copy(new SkinnedModel);
    copyTo(*copy);
    // The binding is not copied but rebuilt from the copy's own bones; a copy without bones keeps
    // the deformer that collectBones cleared, so it is drawn undeformed.
    if (copy->collectBones()) copy->bindPose();
    return copy;
}

void SkinnedModel::copyFrom(const Model& other) {
    Model::copyFrom(other);
    if (!path) return;
    keepOneScaleLevel(*path);
    // Rebinding records the copied path's points; bind empties those points first, then reads them
    // from the new path.
    deformer_.bind(path);
}

void SkinnedModel::link() {
    Model::link();
    auto& log = core::Log::instance();
    for (const auto& bone : boneNodes_) {
        if (!bone) {
            log.print("SVG: SkinnedModel(%s): a bone is missing; the model is drawn undeformed", name().c_str());
            dropBinding();
            return;
        }
    }
    // fitsPath requires index + 1 to be below the coordinate count for every index, so both x and
    // y can be written; with no deformer path only an empty index list passes.
    if (!deformer_.fitsPath()) {
        log.print("SVG: SkinnedModel(%s): the binding does not fit the path; the model is drawn undeformed",
                  name().c_str());
        dropBinding();
    }
}

// Clears the deformer's path as well, so deform returns at once and the model's own path is drawn
// as it stands.
void SkinnedModel::dropBinding() {
    deformer_.clear();
    boneNodes_.clear();
    bonePositions_.clear();
    boneRadii_.clear();
    boneFalloffs_.clear();
}

void SkinnedModel::releaseLinks() {
    // Bone positions and the deformer keep their values, so a later update deforms with the last
    // positions it saw.
    boneNodes_.clear();
    Model::releaseLinks();
}

void SkinnedModel::update(double time) {
    // Runs first so that the world matrices read below are this frame's.
    Node::update(time);
    const math::Mat3 toModel = transform().worldMatrix.inverse(inverseThreshold);
    const size_t count = std::min(boneNodes_.size(), bonePositions_.size());
    for (size_t i = 0; i < count; ++i)
        if (const SkinnedBone* bone = boneNodes_[i].get())
            bonePositions_[i] = toModel.transformPoint(bone->transform().worldMatrix.transformPoint({0, 0}));
    // Example: a bone resting at (10, 0) that now stands at (13, 4) gets the offset (3, 4); a
    // point with weight 0.5 from it moves by (1.5, 2).
    if (deformer_.bones.size() == bonePositions_.size())
        for (size_t i = 0; i < bonePositions_.size(); ++i)
            deformer_.bones[i].offset = bonePositions_[i] - deformer_.bones[i].rest;
    deformer_.deform();
}

bool SkinnedModel::collectBones() {
    deformer_.clear();
    boneNodes_.clear();
    boneNodes_.reserve(8);
    // Pre-order over the subtree; a nested skinned model's subtree holds its
    // own bones and is not entered.
    std::vector<Node*> stack;
    // Siblings of the first child are pushed as they are met, so every child of the model is
    // visited.
    if (firstChild()) stack.push_back(firstChild());
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (auto* bone = dynamic_cast<SkinnedBone*>(node)) boneNodes_.emplace_back(bone);
        // The sibling is pushed before the child, so the child is popped first: children A (bone,
        // with child bone B) and C (bone) give the order A, B, C.
        if (node->nextSibling()) stack.push_back(node->nextSibling());
        // A nested skinned model is not itself a bone and its children are skipped, but its
        // siblings are still visited.
        if (node->firstChild() && !dynamic_cast<SkinnedModel*>(node)) stack.push_back(node->firstChild());
    }
    // Zeros only; bindPose or update fills in the real positions.
    bonePositions_.assign(boneNodes_.size(), math::Vec2{0, 0});
    boneRadii_.clear();
    boneFalloffs_.clear();
    for (const auto& bone : boneNodes_) {
        boneRadii_.push_back(bone->boneRadius);
        boneFalloffs_.push_back(bone->falloff);
    }
    if (boneNodes_.empty())
        core::Log::instance().print("SkinnedModel(%s): found no bones in collectBones()", name().c_str());
    return !boneNodes_.empty();
}

math::Vec2 SkinnedModel::bonePosition(const SkinnedBone& bone) const {
    // Local matrices recomputed from the components: the pose as it stands,
    // whether or not an update has run since the nodes were built or copied.
    math::Mat3 toModel;
    const Node* node = &bone;
    // Each step puts the parent's local matrix in front, so the bone's own matrix applies first;
    // the model's own local matrix is left out because the walk stops at this. The depth limit
    // bounds the walk.
    for (int depth = 0; node && node != this && depth <= Renderer::maxTreeDepth; ++depth) {
        // A copy: updating its local matrix leaves the node untouched.
        NodeTransform t = node->transform();
        t.updateLocal();
        toModel = t.localMatrix * toModel;
        node = node->parent();
    }
    if (node == this) return toModel.transformPoint({0, 0});
    // Reached when the parent chain ends or the depth limit is hit before this model is found.
    const math::Mat3 inverse = transform().worldMatrix.inverse(inverseThreshold);
    return inverse.transformPoint(bone.transform().worldMatrix.transformPoint({0, 0}));
}

bool SkinnedModel::bindPose() {
    auto& log = core::Log::instance();
    if (!hasData(path.get())) {
        log.print("SkinnedModel(%s): needs a valid path before calling bindPose()", name().c_str());
        return false;
    }
    if (boneNodes_.empty()) {
        log.print("SkinnedModel(%s): You must collectBones() before calling bindPose()", name().c_str());
        return false;
    }
    // Done before binding, as the points will move every frame.
    keepOneScaleLevel(*path);
    if (!deformer_.bind(path)) {
        log.print("SkinnedModel(%s): Invalid path segments in bindPose()", name().c_str());
        return false;
    }
    const size_t count = boneNodes_.size();
    if (bonePositions_.size() != count || boneRadii_.size() != count || boneFalloffs_.size() != count) {
        log.print("SkinnedModel(%s): invalid bones in bindPose()", name().c_str());
        return false;
    }
    // The bones rest where they stand now, so that binding leaves the shape
    // as it is until a bone moves.
    std::vector<DeformerBone> bones(count);
    for (size_t i = 0; i < count; ++i) {
        // A null bone keeps its stored position; every offset starts at zero, so the first deform
        // leaves the shape unchanged.
        if (boneNodes_[i]) bonePositions_[i] = bonePosition(*boneNodes_[i]);
        bones[i] = {bonePositions_[i], {0, 0}, boneRadii_[i], boneFalloffs_[i]};
    }
    if (!deformer_.weigh(std::move(bones))) {
        log.print("SkinnedModel(%s): more than %zu bone weights in bindPose()", name().c_str(),
                  PathDeformer::maxWeights);
        return false;
    }
    // After a failure at this point the deformer still holds the points but no weights, so deform
    // does nothing.
    if (deformer_.weights.empty()) {
        log.print("SkinnedModel(%s): failed to map any bones to path in bindPose()", name().c_str());
        return false;
    }
    return true;
}

} // namespace tyx::svg
