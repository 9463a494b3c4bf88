#include "svg/Renderer.h"

#include <istream>
#include <ostream>
#include <stdexcept>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/ObjectArchive.h"
#include "core/TypeCast.h"
#include "svg/Camera.h"
#include "svg/Drawable.h"
#include "svg/NodeWalk.h"
#include "svg/simulation/ParticleSystem.h"
#include "svg/simulation/SpringSystem.h"

namespace tyx::svg {

class RendererCreator final : public core::CreatorFor<Renderer> {};
static RendererCreator rendererCreator;

namespace {

constexpr io::ChunkHeader rendererHeader("REND", 1, 2);

// A list of siblings: each node's object record, a has-children byte and a
// has-next byte, then its children's list; siblings follow their elder.
// Reading builds the list into `head`; writing walks the list at `head`.
template <class Ar> bool nodeList(Ar& ar, core::Ref<Node>& head, int depth) {
    if (depth > Renderer::maxTreeDepth) {
        core::Log::instance().print("SVG: node tree nested deeper than %d levels", Renderer::maxTreeDepth);
        return false;
    }
    if constexpr (!Ar::reading)
        if (!head) return true; // an empty list writes nothing
    core::Ref<Node> node = head;
    Node* previous = nullptr;
    for (;;) {
        if constexpr (Ar::reading) node.reset();
        if (!ar.object(node)) return false;
        bool hasChildren = node->firstChild() != nullptr, hasNext = node->nextSibling() != nullptr;
        if (!ar(hasChildren, hasNext))
            throw std::runtime_error(Ar::reading
                                         ? "tyx::svg::Renderer::readNodesFromStream() failed to read linking info"
                                         : "tyx::svg::Renderer::writeNodesToStream() failed to write linking info");
        if (hasChildren) {
            core::Ref<Node> children(node->firstChild());
            if (!nodeList(ar, children, depth + 1)) return false;
            if constexpr (Ar::reading) node->setFirstChild(std::move(children));
        }
        if constexpr (Ar::reading) {
            if (previous)
                previous->setNextSibling(node);
            else
                head = node;
            previous = node.get();
        }
        if (!hasNext) return true;
        if constexpr (!Ar::reading) node = core::Ref<Node>(node->nextSibling());
    }
}

} // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() = default;

core::Ref<Node> Renderer::readNodesFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    core::Ref<Node> head;
    return nodeList(ar, head, 1) ? head : nullptr;
}

bool Renderer::writeNodesToStream(std::ostream& out, const Node* head) {
    core::ObjectWriter ar(out);
    core::Ref<Node> list(const_cast<Node*>(head));
    return nodeList(ar, list, 1) && ar.ok();
}

// "REND" v1.2 exactly, the node list, two spare words, the name and the
// background colour.
template <class Self, class Ar> bool Renderer::describe(Self& self, Ar& ar) {
    if (!ar.header(rendererHeader)) return false;
    core::Ref<Node> root = self.root_;
    if (!nodeList(ar, root, 1)) return false;
    if constexpr (Ar::reading) self.root_ = std::move(root);
    return ar(self.words_[0], self.words_[1], self.name_, self.backgroundColor_);
}

bool Renderer::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    return describe(*this, ar);
}

bool Renderer::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return describe(*this, ar);
}

bool Renderer::checkTree(core::PointerSet& seen) {
    struct Entry {
        Node* node;
        Node* parent;
        int depth;
    };
    auto& log = core::Log::instance();
    std::vector<Entry> stack;
    std::vector<Entry> nodes;
    if (root_) stack.push_back({root_.get(), nullptr, 1});
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        if (!seen.insert(e.node)) {
            log.print("SVG: renderer \"%s\": node \"%s\" is reached twice", name_.c_str(), e.node->name().c_str());
            return false;
        }
        Node* declared = e.node->linkedParent() ? e.node->linkedParent().get() : e.node->parent();
        if (declared != e.parent) {
            log.print("SVG: renderer \"%s\": node \"%s\" names another parent than the one it is under", name_.c_str(),
                      e.node->name().c_str());
            return false;
        }
        if (e.depth > maxTreeDepth) {
            log.print("SVG: node tree nested deeper than %d levels", maxTreeDepth);
            return false;
        }
        nodes.push_back(e);
        if (Node* next = e.node->nextSibling()) stack.push_back({next, e.parent, e.depth});
        if (Node* child = e.node->firstChild()) stack.push_back({child, e.node, e.depth + 1});
    }
    for (const Entry& e : nodes) {
        e.node->linkedParent().reset();
        e.node->setParent(e.parent);
    }
    return true;
}

void Renderer::releaseTree() {
    drawList_.clear();
    camera_ = nullptr;
    particleSystems_.clear();
    if (!root_) return;
    // Hold every node first: releasing one node's links may free others.
    std::vector<core::Ref<Node>> nodes;
    core::PointerSet seen;
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (!seen.insert(node)) continue;
        nodes.emplace_back(node);
        if (node->nextSibling()) stack.push_back(node->nextSibling());
        if (node->firstChild()) stack.push_back(node->firstChild());
    }
    for (const auto& node : nodes)
        node->releaseLinks();
    nodes.clear();
    root_.reset();
}

bool Renderer::prepare() {
    if (!root_) return true;
    // Parents follow the tree; a parent record read from a stream is no
    // longer needed (and would otherwise hold its parent alive). The nodes
    // are noted in pre-order on the way, so that the passes below go down a
    // list whose next nodes can be fetched ahead (a loaded tree lies all
    // over the heap) rather than from link to link.
    std::vector<Node*> order;
    walkNodes(root_.get(), [&order](Node& node, int) {
        order.push_back(&node);
        node.linkedParent().reset();
        for (Node* child = node.firstChild(); child; child = child->nextSibling()) child->setParent(&node);
    });
    root_->setParent(nullptr);
    for (Node* top = root_->nextSibling(); top; top = top->nextSibling()) top->setParent(nullptr);
    constexpr size_t ahead = 8;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + ahead < order.size()) order[i + ahead]->prefetchLinks();
        order[i]->link();
    }
    drawList_.clear();
    drawList_.reserve(128);
    camera_ = nullptr;
    particleSystems_.clear();
    particleSystems_.reserve(8);
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + ahead < order.size()) __builtin_prefetch(order[i + ahead]);
        Node& node = *order[i];
        if (auto* drawable = core::fastCast<Drawable>(&node); drawable && node.hasFlag(Node::Listed))
            drawList_.push_back(drawable);
        if (auto* camera = core::fastCast<Camera>(&node)) camera_ = camera;
        if (auto* particles = core::fastCast<ParticleSystem>(&node)) particleSystems_.push_back(particles);
        if (auto* springs = core::fastCast<SpringSystem>(&node)) springs->prepare();
    }
    return true;
}

void Renderer::update(double time) {
    if (!root_) return;
    root_->transform().flags |= NodeTransform::LocalLocked | NodeTransform::WorldLocked;
    root_->update(time);
}

void Renderer::draw(vg::Context& context) {
    // Without a camera the scene is drawn in surface coordinates.
    const math::Mat3 view = camera_ ? camera_->viewMatrix() : math::Mat3::identity();
    for (Drawable* drawable : drawList_)
        if (drawable->hasFlag(Node::Visible)) drawable->draw(context, view, drawable->transform());
}

} // namespace tyx::svg
