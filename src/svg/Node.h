#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/ObjectArchive.h"
#include "core/Ref.h"
#include "math/Box2.h"
#include "svg/NodeTransform.h"

namespace tyx::svg {

class Controller;

// A named scene-tree node with flags, controllers and a transform composed
// with its parent's.
//
// A node owns its children: the list starting at firstChild() is held by
// strong references along nextSibling(); parent() is a plain back pointer.
// update() animates the node (controllers first, then the matrices) and then
// its children, depth-first, so a parent is current before its children.
class Node : public core::Object {
public:
    enum Flags : uint64_t {
        Enabled = 1,
        Visible = 2,
        Listed = 4,
        CopyClearedBit = 16, // cleared in every copy
    };
    static constexpr uint64_t defaultFlags = Enabled | Visible | Listed;

    Node();
    ~Node() override;

    // The node data alone (no chunk header); concrete classes describe
    // their own header first, then call Node::fields (layout in Node.cpp).
    bool readFromStream(std::istream& in) override;
    bool writeToStream(std::ostream& out) const override;
    TYX_DECLARE_FIELDS(Node);

    // A new node of the same class filled by copyTo().
    virtual core::Ref<Node> clone() const = 0;
    // After-load hook: links the controllers.
    virtual void link();
    virtual void update(double time);
    // Copies this node's data into `target`: name "Copy of <name>", flags
    // without bit 4, transform, bounds, cloned controllers and children.
    virtual void copyTo(Node& target) const;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    uint64_t flags() const { return flags_; }
    void setFlags(uint64_t flags) { flags_ = flags; }
    bool hasFlag(uint64_t flag) const { return (flags_ & flag) != 0; }
    void setFlag(uint64_t flag, bool on) { flags_ = on ? flags_ | flag : flags_ & ~flag; }

    Node* parent() const { return parent_; }
    Node* firstChild() const { return firstChild_.get(); }
    Node* nextSibling() const { return nextSibling_.get(); }
    // Appends `child` at the end of the child list and makes this its parent.
    void appendChild(core::Ref<Node> child);
    // Empties the child list.
    void clearChildren();

    std::vector<core::Ref<Controller>>& controllers() { return controllers_; }
    const std::vector<core::Ref<Controller>>& controllers() const { return controllers_; }
    void addController(core::Ref<Controller> controller);

    NodeTransform& transform() { return transform_; }
    const NodeTransform& transform() const { return transform_; }
    const math::Box2& localBounds() const { return localBounds_; }
    void setLocalBounds(const math::Box2& bounds) { localBounds_ = bounds; }
    const math::Box2& worldBounds() const { return worldBounds_; }
    math::Vec2 worldOrigin() const { return worldOrigin_; }

    // Controllers, then the local and world matrices: steps 1 and 2 of an
    // update, without bounds or children.
    void applyControllersAndMatrices(double time);
    // The local and world matrices from the components and the parent.
    void updateMatrices();

    // Loading support. A node's parent comes from a pointer record as a
    // reference; once the tree is checked, adoptLinkedParent() turns it into
    // the plain back pointer so that no parent/child reference cycle is kept.
    core::Ref<Node>& linkedParent() { return linkedParent_; }
    void adoptLinkedParent();
    void setParent(Node* parent) { parent_ = parent; }
    void setFirstChild(core::Ref<Node> child) {
        firstChild_ = std::move(child);
        lastChild_ = nullptr;
    }
    void setNextSibling(core::Ref<Node> sibling) { nextSibling_ = std::move(sibling); }
    // Drops every reference this node holds to other nodes (children,
    // siblings, the loading parent, controller targets): breaks reference
    // cycles that a damaged file can create, before the node is released.
    virtual void releaseLinks();

    // Asks for the memory of the fields that tree checks and walks read (the
    // links, the flags and the controller list) ahead of reading them: the
    // nodes of a large load lie all over the heap.
    void prefetchLinks() const;

private:
    // The links come first, next to the object header, so that a walk over
    // the tree touches as few cache lines of each node as it can.
    Node* parent_ = nullptr;
    // The last child appended while the list still holds it, where the next
    // append starts looking for the end (null: start at the first child).
    // Every change that can take children out of the list forgets it.
    Node* lastChild_ = nullptr;
    core::Ref<Node> linkedParent_;
    core::Ref<Node> firstChild_;
    core::Ref<Node> nextSibling_;
    uint64_t flags_ = defaultFlags;
    std::vector<core::Ref<Controller>> controllers_;
    std::string name_;
    NodeTransform transform_;
    math::Box2 localBounds_;
    math::Box2 worldBounds_;
    math::Vec2 worldOrigin_;
};

} // namespace tyx::svg
