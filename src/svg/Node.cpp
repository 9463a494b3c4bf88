#include "svg/Node.h"

#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "svg/Controller.h"

namespace tyx::svg {

namespace {

// Drops a chain of nodes linked by `nextSibling` without recursing once per
// node: a list of a million siblings must not exhaust the stack.
void dropSiblingChain(core::Ref<Node> head) {
    while (head && head->refCount() == 1) {
        core::Ref<Node> next(head->nextSibling());
        head->setNextSibling(nullptr);
        head = std::move(next);
    }
}

} // namespace

core::Ref<math::Envelope> copyEnvelope(const core::Ref<math::Envelope>& envelope) {
    return envelope ? core::Ref<math::Envelope>(math::Envelope::copyEnvelope(*envelope)) : nullptr;
}

Node::Node() = default;

Node::~Node() {
    dropSiblingChain(std::move(firstChild_));
    dropSiblingChain(std::move(nextSibling_));
}

// Node data: name, flags, the controllers (a count and that many controller
// records), the transform block, local and world bounds, then the parent,
// first child and next sibling as optional pointer records.
//
// The parent is written from the plain back pointer but read into a
// reference, which the renderer's tree check turns back into the back
// pointer once the tree is known to be sound.
template <class Self, class Ar> bool Node::describe(Self& self, Ar& ar) {
    if (!ar(self.name_, self.flags_) || !ar.objects(self.controllers_) ||
        !ar(self.transform_, self.localBounds_, self.worldBounds_))
        return false;
    if constexpr (Ar::reading) {
        self.lastChild_ = nullptr;
        if (!ar.optionalPointer(self.linkedParent_)) return false;
    } else {
        if (!ar.optionalPointer(self.parent_)) return false;
    }
    return ar.optionalPointer(self.firstChild_) && ar.optionalPointer(self.nextSibling_);
}

TYX_DEFINE_FIELDS(Node)

bool Node::readFromStream(std::istream& in) { return core::readFields(*this, in); }

bool Node::writeToStream(std::ostream& out) const { return core::writeFields(*this, out); }

void Node::link() {
    for (const auto& controller : controllers_)
        controller->link();
}

void Node::updateMatrices() {
    transform_.updateLocal();
    transform_.updateWorld(parent_ ? &parent_->transform_ : nullptr);
}

void Node::applyControllersAndMatrices(double time) {
    for (const auto& controller : controllers_)
        controller->apply(*this, time);
    updateMatrices();
}

void Node::update(double time) {
    applyControllersAndMatrices(time);
    const math::Mat3& world = transform_.worldMatrix;
    worldOrigin_ = world.transformPoint({0, 0});
    const math::Vec2 lo = localBounds_.min, hi = localBounds_.max;
    worldBounds_ = math::Box2::of({world.transformPoint({lo.x, lo.y}), world.transformPoint({hi.x, lo.y}),
                                   world.transformPoint({hi.x, hi.y}), world.transformPoint({lo.x, hi.y})});
    for (Node* child = firstChild_.get(); child; child = child->nextSibling_.get())
        child->update(time);
}

void Node::copyTo(Node& target) const {
    target.name_ = "Copy of " + name_;
    target.flags_ = flags_ & ~uint64_t(CopyClearedBit);
    target.transform_ = transform_;
    target.localBounds_ = localBounds_;
    target.worldBounds_ = worldBounds_;
    target.worldOrigin_ = worldOrigin_;
    target.controllers_.clear();
    for (const auto& controller : controllers_)
        target.controllers_.push_back(controller->clone());
    target.clearChildren();
    for (const Node* child = firstChild_.get(); child; child = child->nextSibling_.get())
        target.appendChild(child->clone());
}

void Node::appendChild(core::Ref<Node> child) {
    if (!child) return;
    child->parent_ = this;
    Node* added = child.get();
    if (!firstChild_) {
        firstChild_ = std::move(child);
    } else {
        // Appending n children one by one takes n steps, not n^2 / 2.
        Node* last = lastChild_ ? lastChild_ : firstChild_.get();
        while (last->nextSibling_)
            last = last->nextSibling_.get();
        last->nextSibling_ = std::move(child);
    }
    lastChild_ = added;
}

void Node::clearChildren() {
    lastChild_ = nullptr;
    dropSiblingChain(std::move(firstChild_));
}

void Node::addController(core::Ref<Controller> controller) {
    if (controller) controllers_.push_back(std::move(controller));
}

void Node::prefetchLinks() const {
    constexpr size_t line = 64;
    const char* const from = reinterpret_cast<const char*>(this);
    const char* const to = reinterpret_cast<const char*>(&controllers_ + 1);
    for (const char* at = from; at < to; at += line)
        __builtin_prefetch(at);
    __builtin_prefetch(to - 1);
}

void Node::adoptLinkedParent() {
    parent_ = linkedParent_.get();
    linkedParent_.reset();
}

void Node::releaseLinks() {
    linkedParent_.reset();
    // The siblings after this one leave the parent's list.
    if (parent_) parent_->lastChild_ = nullptr;
    parent_ = nullptr;
    lastChild_ = nullptr;
    for (const auto& controller : controllers_)
        controller->releaseTargets();
    dropSiblingChain(std::move(firstChild_));
    dropSiblingChain(std::move(nextSibling_));
}

} // namespace tyx::svg
