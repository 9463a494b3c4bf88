#include "svg/Renderer.h"

#include <istream>
#include <ostream>
#include <stdexcept>

#include "core/Factory.h"
#include "core/Log.h"
#include "io/Field.h"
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

core::Ref<Node> readNodeList(std::istream& in, int depth) {
    if (depth > Renderer::maxTreeDepth) {
        core::Log::instance().print("SVG: node tree nested deeper than %d levels", Renderer::maxTreeDepth);
        return nullptr;
    }
    core::Ref<Node> head;
    Node* previous = nullptr;
    for (;;) {
        core::Ref<Node> node(dynamic_cast<Node*>(core::Factory::instance().readFromStream(in)));
        if (!node) return nullptr;
        bool hasChildren = false, hasNext = false;
        if (!io::readValue(in, hasChildren) || !io::readValue(in, hasNext))
            throw std::runtime_error("tyx::svg::Renderer::readNodesFromStream() failed to read linking info");
        if (hasChildren) {
            core::Ref<Node> children = readNodeList(in, depth + 1);
            if (!children) return nullptr;
            node->setFirstChild(std::move(children));
        }
        if (previous)
            previous->setNextSibling(node);
        else
            head = node;
        previous = node.get();
        if (!hasNext) return head;
    }
}

bool writeNodeList(std::ostream& out, const Node* head, int depth) {
    if (depth > Renderer::maxTreeDepth) {
        core::Log::instance().print("SVG: node tree nested deeper than %d levels", Renderer::maxTreeDepth);
        return false;
    }
    auto& factory = core::Factory::instance();
    for (const Node* node = head; node; node = node->nextSibling()) {
        factory.writeToStream(out, node);
        io::writeValue(out, node->firstChild() != nullptr);
        io::writeValue(out, node->nextSibling() != nullptr);
        if (out.fail())
            throw std::runtime_error("tyx::svg::Renderer::writeNodesToStream() failed to write linking info");
        if (node->firstChild() && !writeNodeList(out, node->firstChild(), depth + 1)) return false;
    }
    return !out.fail();
}

} // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() = default;

core::Ref<Node> Renderer::readNodesFromStream(std::istream& in) { return readNodeList(in, 1); }

bool Renderer::writeNodesToStream(std::ostream& out, const Node* head) { return writeNodeList(out, head, 1); }

bool Renderer::readFromStream(std::istream& in) {
    core::ObjectReader ar(in);
    if (!ar.header(rendererHeader)) return false;
    root_ = readNodesFromStream(in);
    if (!root_) return false;
    return ar(words_[0], words_[1], name_, backgroundColor_);
}

bool Renderer::writeToStream(std::ostream& out) const {
    core::ObjectWriter ar(out);
    return ar.header(rendererHeader) && writeNodesToStream(out, root_.get()) &&
           ar(words_[0], words_[1], name_, backgroundColor_);
}

bool Renderer::checkTree(std::unordered_set<const Node*>& seen) {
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
        if (!seen.insert(e.node).second) {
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
    std::unordered_set<const Node*> seen;
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        if (!seen.insert(node).second) continue;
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
    // longer needed (and would otherwise hold its parent alive).
    walkNodes(root_.get(), [](Node& node, int) {
        node.linkedParent().reset();
        for (Node* child = node.firstChild(); child; child = child->nextSibling()) child->setParent(&node);
    });
    root_->setParent(nullptr);
    for (Node* top = root_->nextSibling(); top; top = top->nextSibling()) top->setParent(nullptr);
    walkNodes(root_.get(), [](Node& node, int) { node.link(); });
    drawList_.clear();
    drawList_.reserve(128);
    camera_ = nullptr;
    particleSystems_.clear();
    particleSystems_.reserve(8);
    walkNodes(root_.get(), [this](Node& node, int) {
        if (auto* drawable = dynamic_cast<Drawable*>(&node); drawable && node.hasFlag(Node::Listed))
            drawList_.push_back(drawable);
        if (auto* camera = dynamic_cast<Camera*>(&node)) camera_ = camera;
        if (auto* particles = dynamic_cast<ParticleSystem*>(&node)) particleSystems_.push_back(particles);
        if (auto* springs = dynamic_cast<SpringSystem*>(&node)) springs->prepare();
    });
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
