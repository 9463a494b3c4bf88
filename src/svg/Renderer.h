#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/PointerSet.h"
#include "core/Ref.h"
#include "math/Vec.h"
#include "svg/Node.h"

namespace tyx::vg {
class Context;
}

namespace tyx::svg {

class Camera;
class Drawable;
class ParticleSystem;

// One scene: a tree of nodes with the lists that drawing needs.
//
// Stream: "REND" v1.2; layout in Renderer::describe.
class Renderer : public core::Object {
public:
    // Loaded trees nested deeper than this are refused.
    static constexpr int maxTreeDepth = 1000;

    Renderer();
    ~Renderer() override;

    // "REND" v1.2, layout in Renderer::describe.
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    template <class Self, class Ar> static bool describe(Self& self, Ar& ar);

    // Nested node layout: each node's object record, then a has-children and
    // a has-next byte; children follow their parent, siblings their elder.
    // Throws std::runtime_error when the linking bytes cannot be read or
    // written. Nesting deeper than maxTreeDepth is refused with a log line
    // (a null result when reading, false when writing).
    static core::Ref<Node> readNodesFromStream(std::istream& in);
    static bool writeNodesToStream(std::ostream& out, const Node* head);

    // Checks the linked tree of a loaded renderer: every node reached once
    // (across all renderers that share `seen`), each node's parent the node it
    // hangs under, no deeper than maxTreeDepth. On success the nodes keep
    // their parents as plain back pointers. Logs and returns false otherwise.
    bool checkTree(core::PointerSet& seen);
    // Drops every link between the nodes of the tree (children, siblings,
    // controller targets), so that the nodes are freed whatever references
    // they hold to each other. The system does this when it lets go of its
    // renderers.
    void releaseTree();

    // Sets every node's parent from the tree, links every node and collects
    // the draw list, the camera and the particle systems, in pre-order;
    // spring systems are prepared on the way.
    bool prepare();
    // One frame: lock the root's matrices, update the root's subtree at
    // `time`, then draw the visible listed drawables with the camera's view.
    void update(double time);
    void draw(vg::Context& context);

    Node* root() const { return root_.get(); }
    void setRoot(core::Ref<Node> root) { root_ = std::move(root); }
    const std::vector<Drawable*>& drawList() const { return drawList_; }
    Camera* camera() const { return camera_; }
    // Stepped by the player after each update of the tree, in this order.
    const std::vector<ParticleSystem*>& particleSystems() const { return particleSystems_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    math::Vec4 backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(math::Vec4 color) { backgroundColor_ = color; }

private:
    core::Ref<Node> root_;
    std::vector<Drawable*> drawList_;
    Camera* camera_ = nullptr;
    std::vector<ParticleSystem*> particleSystems_;
    uint32_t words_[2] = {0, 0};
    std::string name_;
    math::Vec4 backgroundColor_{0.75f, 0.75f, 0.75f, 1.0f};
};

} // namespace tyx::svg
