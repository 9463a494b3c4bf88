/*
 * Tests the scene renderer's node tree: writing and reading the nested layout, refusing damaged
 * trees, nodes shared between renderers and overly deep chains, reporting truncated linking bytes,
 * the draw list and camera that prepare picks, renderer registration by name, a camera's view
 * matrix, and the root lock that each frame applies. makeRenderer builds one small three-level
 * tree that most tests damage or round-trip.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "SceneFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/Camera.h"
#include "svg/Renderer.h"
#include "svg/System.h"

namespace tyx::svg {
namespace {

using core::Ref;
using test::group;
using test::shape;

// root(shape) -> [a(group) -> [grandchild(shape)], b(shape)]
Ref<Renderer> makeRenderer() {
    Ref<Renderer> renderer(new Renderer);
    renderer->setName("scene");
    auto root = group("root");
    auto a = group("a");
    a->appendChild(shape("grandchild"));
    root->appendChild(a);
    root->appendChild(shape("b"));
    renderer->setRoot(root);
    return renderer;
}

// Renders siblings as comma-separated names, each followed by its children in parentheses, e.g.
// "root(a(grandchild),b)".
std::string shapeOf(const Node* head) {
    std::string text;
    for (const Node* n = head; n; n = n->nextSibling()) {
        text += n->name();
        if (n->firstChild()) text += "(" + shapeOf(n->firstChild()) + ")";
        if (n->nextSibling()) text += ",";
    }
    return text;
}

class RendererTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

TEST_F(RendererTest, NestedLayoutRoundTripsShapeAndBytes) {
    auto renderer = makeRenderer();
    std::string bytes;
    auto back = test::roundTrip(*renderer, &bytes).cast<Renderer>();
    ASSERT_TRUE(back);
    // checkTree records every node it reaches in `seen`; passing the same set to several renderers
    // lets a later check catch nodes that are already claimed.
    core::PointerSet seen;
    ASSERT_TRUE(back->checkTree(seen));
    EXPECT_EQ(shapeOf(back->root()), "root(a(grandchild),b)");
    EXPECT_EQ(back->name(), "scene");
    Node* grandchild = back->root()->firstChild()->firstChild();
    EXPECT_EQ(grandchild->parent(), back->root()->firstChild());
    EXPECT_EQ(back->root()->parent(), nullptr);

    std::string again;
    // A second round trip must give the same bytes as the first.
    auto third = test::roundTrip(*back, &again).cast<Renderer>();
    EXPECT_EQ(again, bytes);
    ASSERT_TRUE(third);
    // Prepared without a check, the parent records still give way to the tree.
    ASSERT_TRUE(third->prepare());
    EXPECT_EQ(third->root()->firstChild()->firstChild()->parent(), third->root()->firstChild());
    back->releaseTree();
    third->releaseTree();
}

TEST_F(RendererTest, TreesThatAreNotTreesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(Renderer&);
        const char* message;
    };
    const Case cases[] = {
        {"node is its own child", [](Renderer& r) { r.root()->firstChild()->setFirstChild(r.root()->firstChild()); },
         "is reached twice"},
        {"child shared by two parents",
         [](Renderer& r) {
             Node* a = r.root()->firstChild();
             a->nextSibling()->setFirstChild(Ref<Node>(a->firstChild()));
         },
         "is reached twice"},
        {"sibling loops back",
         [](Renderer& r) { r.root()->firstChild()->nextSibling()->setNextSibling(r.root()->firstChild()); },
         "is reached twice"},
        {"parent record names another node",
         [](Renderer& r) { r.root()->firstChild()->firstChild()->linkedParent() = r.root(); }, "names another parent"},
    };
    for (const Case& c : cases) {
        // Each damaged tree is built, checked and released inside a block, so the live count shows
        // whether releaseTree freed the cycles.
        const uint64_t before = core::Object::liveCount();
        {
            auto renderer = makeRenderer();
            c.damage(*renderer);
            core::PointerSet seen;
            EXPECT_FALSE(renderer->checkTree(seen)) << c.what;
            EXPECT_NE(logText().find(c.message), std::string::npos) << c.what << "\n" << logText();
            renderer->releaseTree();
        }
        EXPECT_EQ(core::Object::liveCount(), before) << c.what; // cycles are broken
    }
}

TEST_F(RendererTest, NodeReachedFromTwoRenderersIsRefused) {
    auto first = makeRenderer();
    auto second = makeRenderer();
    // The second renderer's root is a node that the first renderer already reaches.
    second->setRoot(Ref<Node>(first->root()->firstChild()));
    core::PointerSet seen;
    EXPECT_TRUE(first->checkTree(seen));
    // The shared set already holds that subtree from the first check, so the second check fails.
    EXPECT_FALSE(second->checkTree(seen));
}

// The nested layout of a chain of `depth` groups, each the only child of
// the one before, written record by record.
std::string nestedChain(int depth) {
    std::vector<Ref<Node>> nodes;
    std::ostringstream out;
    core::Factory::instance().beginWrite();
    for (int i = 0; i < depth; ++i) {
        nodes.push_back(group("g")); // each its own identifier
        core::Factory::instance().writeToStream(out, nodes.back().get());
        // Each record is the object, a has-children byte (1 for every group except the last) and a
        // has-next byte that is always 0.
        out.put(i + 1 < depth ? 1 : 0); // has children
        out.put(0);                     // has next
    }
    return out.str();
}

TEST_F(RendererTest, DeepNestingIsRefused) {
    // Exactly maxTreeDepth levels are read; one more level, or 20000, is refused with a null
    // result.
    for (int depth : {Renderer::maxTreeDepth, Renderer::maxTreeDepth + 1, 20000}) {
        std::istringstream in(nestedChain(depth));
        core::Factory::instance().clearLinker();
        Ref<Node> back = Renderer::readNodesFromStream(in);
        core::Factory::instance().clearLinker();
        EXPECT_EQ(bool(back), depth <= Renderer::maxTreeDepth) << depth;
    }
    EXPECT_NE(logText().find("SVG: node tree nested deeper than 1000 levels"), std::string::npos);

    // The writer refuses such a tree as well.
    Ref<Node> top = group("0");
    Node* last = top.get();
    // The top group plus maxTreeDepth nested groups form one level more than the limit allows.
    for (int i = 0; i < Renderer::maxTreeDepth; ++i) {
        auto next = group("");
        last->appendChild(next);
        last = next.get();
    }
    std::ostringstream out;
    EXPECT_FALSE(Renderer::writeNodesToStream(out, top.get()));
}

TEST_F(RendererTest, MissingLinkingBytesThrow) {
    auto node = group("x");
    std::ostringstream out;
    core::Factory::instance().beginWrite();
    core::Factory::instance().writeToStream(out, node.get());
    // Only one linking byte follows the object, where the layout holds two.
    std::istringstream in(out.str() + "\x01");
    core::Factory::instance().clearLinker();
    try {
        Renderer::readNodesFromStream(in);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "tyx::svg::Renderer::readNodesFromStream() failed to read linking info");
    }
    core::Factory::instance().clearLinker();
}

TEST_F(RendererTest, PrepareListsDrawablesInTreeOrderAndTakesTheLastCamera) {
    auto renderer = makeRenderer();
    auto hidden = shape("unlisted");
    hidden->setFlag(Node::Listed, false);
    // A node whose Listed flag is off must stay out of the draw list.
    renderer->root()->appendChild(hidden);
    Ref<Camera> first(new Camera), second(new Camera);
    // In tree order this camera comes before `second`, which is appended to the root later, so
    // prepare must end up with `second`.
    renderer->root()->firstChild()->appendChild(first);
    renderer->root()->appendChild(second);
    ASSERT_TRUE(renderer->prepare());
    std::vector<std::string> names;
    for (Drawable* d : renderer->drawList())
        names.push_back(d->name());
    // Only shapes appear, in tree order: groups, cameras and the unlisted shape are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"grandchild", "b"}));
    EXPECT_EQ(renderer->camera(), second.get());
}

TEST_F(RendererTest, RegisteringANameTwiceKeepsTheFirstRenderer) {
    Ref<System> system(new System);
    auto first = makeRenderer();
    auto second = makeRenderer();
    EXPECT_TRUE(system->registerRenderer("intro", first));
    // Registering a taken name still returns true, but the name keeps its first renderer.
    EXPECT_TRUE(system->registerRenderer("intro", second));
    EXPECT_EQ(system->findRenderer("intro"), first.get());
    EXPECT_EQ(first->name(), "intro");
    EXPECT_EQ(second->name(), "scene"); // not renamed: it was not registered
    // The log holds exactly one line for the registration and one for the refused duplicate.
    EXPECT_EQ(logText(), "SVG registered \"intro\"\nSVG \"intro\" already registered\n");
    EXPECT_FALSE(system->findRenderer("outro"));
    system->reset();
    EXPECT_FALSE(system->findRenderer("intro"));
}

TEST_F(RendererTest, CameraViewIsTheInverseOfItsLocalMatrix) {
    Ref<Camera> camera(new Camera);
    // Before any update the view is the zero matrix.
    EXPECT_EQ(camera->viewMatrix(), math::Mat3::zero());
    EXPECT_EQ(camera->localBounds(), math::Box2({0, 0}, {1280, 720}));
    camera->transform().flags = NodeTransform::HasTranslation;
    camera->transform().translation = {100, 50};
    camera->update(0);
    // The view is the inverse of the local matrix, so a translation of (100, 50) gives (-100,
    // -50).
    EXPECT_EQ(camera->viewMatrix(), math::Mat3::translation(-100, -50));
    camera->transform().flags = NodeTransform::HasScale;
    camera->transform().scale = {0, 1};
    camera->update(0);
    // A zero scale cannot be inverted, so the view falls back to zero.
    EXPECT_EQ(camera->viewMatrix(), math::Mat3::zero());
}

TEST_F(RendererTest, FrameLocksTheRoot) {
    auto renderer = makeRenderer();
    renderer->root()->transform().flags = NodeTransform::HasTranslation;
    renderer->root()->transform().translation = {5, 5};
    renderer->update(1);
    // Even with a translation set, a renderer's update forces the root's local matrix to identity
    // and marks its world matrix as locked.
    EXPECT_EQ(renderer->root()->transform().localMatrix, math::Mat3::identity());
    EXPECT_TRUE(renderer->root()->transform().flags & NodeTransform::WorldLocked);
}

} // namespace
} // namespace tyx::svg
