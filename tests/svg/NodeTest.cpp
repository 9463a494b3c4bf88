/*
 * Checks how NodeTransform builds localMatrix from pivot, translation, rotation, scale, skew,
 * their offsets and a pre-matrix, each used only when its flag is set. Also checks how Node runs
 * controllers on update and passes world and paint matrices from parent to child. Further tests
 * cover deep cloning with new names and envelopes, stream round trips and truncated reads, freeing
 * a long sibling chain, and appendChild keeping order while other calls change the list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "SceneFixtures.h"
#include "svg/Group.h"
#include "svg/RotationController.h"
#include "svg/TranslateController.h"

namespace tyx::svg {
namespace {

using math::Mat3;
using math::Vec2;
using test::group;
using test::shape;

// Compares within a tolerance, since rotations and composed matrices carry float rounding.
void expectNear(Vec2 a, Vec2 b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

void expectNear(const Mat3& a, const Mat3& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

TEST(NodeTransform, NoComponentFlagsGiveTheIdentity) {
    NodeTransform t;
    t.translation = {5, 6};
    t.rotation = 1;
    t.preMatrix = Mat3::scaling(3, 3);
    // With no component flags set, even the pre-matrix is left out and the result is the identity.
    t.updateLocal();
    EXPECT_EQ(t.localMatrix, Mat3::identity());
}

TEST(NodeTransform, RotationAboutAPivot) {
    NodeTransform t;
    t.flags = NodeTransform::HasPivot | NodeTransform::HasRotation;
    t.pivot = {1, 0};
    t.rotation = float(std::numbers::pi / 2);
    t.updateLocal();
    // Turning (2,0) a quarter turn about (1,0) takes its offset (1,0) to (0,1), ending at (1,1).
    expectNear(t.localMatrix.transformPoint({2, 0}), {1, 1});
}

// The written-out matrix must equal T(p + t) R(r) S(s) K(k) T(-p), built here
// from separate factors.
TEST(NodeTransform, ComponentsComposeInOrder) {
    NodeTransform t;
    t.flags = NodeTransform::ComponentMask;
    t.pivot = {3, -2};
    t.translation = {10, 20};
    t.translationOffset = {1, 2};
    t.scale = {2, 0.5f};
    t.skew = {0.3f, -0.2f};
    t.rotation = 0.4f;
    t.rotationOffset = 0.1f;
    t.preMatrix = Mat3::translation(7, 0) * Mat3::scaling(1, 3);
    t.updateLocal();

    // The shear puts skew.x at m[0][1] and skew.y at m[1][0].
    Mat3 shear;
    shear.m[0][1] = 0.3f;
    shear.m[1][0] = -0.2f;
    // moved is (3,-2)+(10,20)+(1,2) = (14,20), and the rotation below is 0.4 plus the 0.1 offset.
    const Vec2 p = t.pivot, moved = t.pivot + t.translation + t.translationOffset;
    // The pre-matrix sits outermost on the left, so it is applied to points last.
    const Mat3 expected = t.preMatrix * Mat3::translation(moved.x, moved.y) * Mat3::rotation(0.5f) *
                          Mat3::scaling(2, 0.5f) * shear * Mat3::translation(-p.x, -p.y);
    expectNear(t.localMatrix, expected, 1e-4f);
}

TEST(NodeTransform, OffsetsNeedTheirFlags) {
    NodeTransform t;
    t.flags = NodeTransform::HasTranslation;
    t.translation = {1, 1};
    t.translationOffset = {5, 5};
    t.rotationOffset = 1;
    t.updateLocal();
    // HasTranslation alone leaves out both the translation offset and the rotation offset.
    EXPECT_EQ(t.localMatrix, Mat3::translation(1, 1));
}

TEST(Node, ChildrenComposeWithTheirParentsNewWorldMatrix) {
    auto parent = group("parent");
    auto child = shape("child");
    parent->appendChild(child);
    parent->transform().flags = NodeTransform::HasTranslation;
    auto move = core::Ref<TranslateController>(new TranslateController);
    move->x = test::linear({{0, 0}, {10, 100}});
    move->y = test::constant(0);
    parent->addController(move);
    child->transform().flags = NodeTransform::HasTranslation;
    child->transform().translation = {1, 2};
    child->setLocalBounds(math::Box2({0, 0}, {1, 1}));

    // The linear envelope gives x 50 at time 5. The child's world translation is therefore (50+1,
    // 0+2), and its 1×1 bounds move to start at (51,2).
    parent->update(5);
    EXPECT_EQ(child->transform().worldMatrix, Mat3::translation(51, 2));
    EXPECT_EQ(child->worldOrigin(), Vec2(51, 2));
    EXPECT_EQ(child->worldBounds(), math::Box2({51, 2}, {52, 3}));
}

TEST(Node, WorldLockKeepsTheWorldMatrixWhileControllersRun) {
    auto node = group("locked");
    node->transform().flags = NodeTransform::HasRotation | NodeTransform::WorldLocked;
    auto spin = core::Ref<RotationController>(new RotationController);
    spin->r = test::constant(1.25);
    node->addController(spin);
    // With WorldLocked, the controller still sets rotation and rebuilds localMatrix, but
    // worldMatrix stays the identity.
    node->update(1);
    EXPECT_EQ(node->transform().rotation, 1.25f);
    EXPECT_EQ(node->transform().worldMatrix, Mat3::identity());
    EXPECT_NE(node->transform().localMatrix, Mat3::identity());
}

TEST(Node, PaintChainsComposeOnlyWithTheirFlags) {
    auto parent = group("p");
    auto child = group("c");
    parent->appendChild(child);
    parent->transform().fillPaintMatrix = Mat3::scaling(2, 2);
    parent->transform().flags = NodeTransform::FillPaintChain;
    child->transform().fillPaintMatrix = Mat3::translation(1, 0);
    child->transform().strokePaintMatrix = Mat3::translation(0, 9);
    child->transform().flags = NodeTransform::FillPaintChain;
    parent->update(0);
    // Both nodes have FillPaintChain, so the child's fill world matrix is the parent's scale times
    // its own translation. Neither has the stroke chain flag, so the child's (0,9) stroke matrix
    // is not used.
    EXPECT_EQ(child->transform().fillPaintWorldMatrix, Mat3::scaling(2, 2) * Mat3::translation(1, 0));
    EXPECT_EQ(child->transform().strokePaintWorldMatrix, Mat3::identity());
}

TEST(Node, CopyClonesControllersAndChildren) {
    auto a = group("A");
    a->setFlags(Node::defaultFlags | Node::CopyClearedBit);
    auto spin = core::Ref<RotationController>(new RotationController);
    spin->r = test::constant(0.5);
    a->addController(spin);
    a->appendChild(shape("one"));
    a->appendChild(group("two"));
    a->firstChild()->nextSibling()->appendChild(shape("three"));

    core::Ref<Node> copy = a->clone();
    EXPECT_EQ(copy->name(), "Copy of A");
    // CopyClearedBit is not carried to the copy; only the default flags remain.
    EXPECT_EQ(copy->flags(), Node::defaultFlags);
    ASSERT_EQ(copy->controllers().size(), 1u);
    auto copiedSpin = copy->controllers()[0].cast<RotationController>();
    ASSERT_TRUE(copiedSpin);
    EXPECT_NE(copiedSpin.get(), spin.get());
    EXPECT_NE(copiedSpin->r.get(), spin->r.get()); // envelopes are copied, not shared
    EXPECT_EQ(copiedSpin->r->evaluate(3), 0.5);

    Node* one = copy->firstChild();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name(), "Copy of one");
    EXPECT_NE(one, a->firstChild());
    // Each cloned child is relinked to its copied parent, down to the grandchild.
    EXPECT_EQ(one->parent(), copy.get());
    ASSERT_TRUE(one->nextSibling());
    EXPECT_EQ(one->nextSibling()->parent(), copy.get());
    ASSERT_TRUE(one->nextSibling()->firstChild());
    EXPECT_EQ(one->nextSibling()->firstChild()->name(), "Copy of three");
    EXPECT_EQ(one->nextSibling()->firstChild()->parent(), one->nextSibling());
}

TEST(Node, StreamRoundTripKeepsNodeData) {
    auto shapeNode = shape("body");
    shapeNode->setGeometryScale(2.5f);
    shapeNode->transform().flags = NodeTransform::HasScale | NodeTransform::TransientBit;
    shapeNode->transform().scale = {3, 4};
    shapeNode->setLocalBounds(math::Box2({1, 2}, {3, 4}));
    auto move = core::Ref<TranslateController>(new TranslateController);
    move->x = test::constant(1);
    move->y = test::constant(2);
    shapeNode->addController(move);

    std::string bytes;
    auto back = test::roundTrip(*shapeNode, &bytes).cast<test::TestShape>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), "body");
    EXPECT_EQ(back->geometryScale(), 2.5f);
    EXPECT_EQ(back->transform().flags, NodeTransform::HasScale); // the transient bit is dropped
    EXPECT_EQ(back->transform().scale, Vec2(3, 4));
    EXPECT_EQ(back->localBounds(), math::Box2({1, 2}, {3, 4}));
    ASSERT_EQ(back->controllers().size(), 1u);
    EXPECT_TRUE(back->controllers()[0].cast<TranslateController>());

    for (size_t n = 0; n < bytes.size(); n += 7) { // truncations fail with an exception, never a crash
        std::istringstream in(bytes.substr(0, n));
        // Links are cleared before and after each partial read so one failure leaves nothing for
        // the next. Every seventh length from 0 upward is tried.
        core::Factory::instance().clearLinker();
        EXPECT_THROW(core::Factory::instance().readFromStream(in), core::FactoryException) << n;
        core::Factory::instance().clearLinker();
    }
}

TEST(Node, LongSiblingListsAreFreedWithoutRecursion) {
    // liveCount before and after the block shows all 300000 nodes were freed once the parent went
    // out of scope.
    const uint64_t before = core::Object::liveCount();
    {
        auto parent = group("many");
        core::Ref<Node> head = shape("0");
        Node* last = head.get();
        for (int i = 1; i < 300000; ++i) {
            core::Ref<Node> next = shape("");
            // Siblings are chained by hand with setNextSibling, not appendChild, and only the head
            // is given to the parent, as its first child.
            last->setNextSibling(next);
            last = next.get();
        }
        parent->setFirstChild(head);
    }
    EXPECT_EQ(core::Object::liveCount(), before);
}

// Appending starts where the last append ended, so the list must stay in
// order through every change that takes children out of it.
TEST(Node, AppendsKeepTheirOrderThroughListChanges) {
    auto names = [](const Node& parent) {
        std::string out;
        for (const Node* child = parent.firstChild(); child; child = child->nextSibling())
            out += child->name();
        return out;
    };
    auto parent = group("p");
    parent->appendChild(shape("a"));
    parent->appendChild(shape("b"));
    EXPECT_EQ(names(*parent), "ab");
    // After clearChildren, the next append makes c the only child.
    parent->clearChildren();
    parent->appendChild(shape("c"));
    EXPECT_EQ(names(*parent), "c");
    parent->setFirstChild(shape("d"));
    // setFirstChild replaced the list with d, and e goes after it.
    parent->appendChild(shape("e"));
    EXPECT_EQ(names(*parent), "de");
    // A sibling added behind the last append by hand, as loading links them.
    parent->firstChild()->nextSibling()->setNextSibling(shape("f"));
    parent->appendChild(shape("g"));
    EXPECT_EQ(names(*parent), "defg");
    // A child that lets go of its links takes the siblings after it out.
    core::Ref<Node> keep(parent->firstChild()->nextSibling());
    // e stays in the list but drops its link to f, so f and g leave and h follows e.
    keep->releaseLinks();
    parent->appendChild(shape("h"));
    EXPECT_EQ(names(*parent), "deh");
    // Many children appended one by one, in order.
    auto many = group("many");
    // 100000 appends; the walk below checks the count and that the first and last names are at the
    // ends.
    for (int i = 0; i < 100000; ++i)
        many->appendChild(shape(i == 0 ? "first" : i == 99999 ? "last" : ""));
    const Node* child = many->firstChild();
    EXPECT_EQ(child->name(), "first");
    int count = 1;
    while (child->nextSibling()) {
        child = child->nextSibling();
        ++count;
    }
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(child->name(), "last");
}

} // namespace
} // namespace tyx::svg
