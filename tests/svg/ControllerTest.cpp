/*
 * Tests for node controllers. Each test attaches controllers to a group node from the scene
 * fixtures and calls update, which runs the controllers in the order they were added, then checks
 * the fields they wrote into the node's transform or flags. Constant envelopes keep each expected
 * value plain. The helpers write a controller to a stream and read it back into a fresh one,
 * clearing the factory linker around each read so that tests share no link state. Other tests
 * cover shake randomness, look-at, the distance-keeping and echo controllers, and what clones copy
 * or share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "SceneFixtures.h"
#include "svg/EnableController.h"
#include "svg/KeepAverageDistanceController.h"
#include "svg/LazyObjectsController.h"
#include "svg/LookAtController.h"
#include "svg/PivotPointController.h"
#include "svg/RotationController.h"
#include "svg/ScaleController.h"
#include "svg/ShakeStaggerController.h"
#include "svg/SkewController.h"
#include "svg/TranslateController.h"
#include "svg/UniformScaleController.h"
#include "svg/VisibleController.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Vec2;
using test::constant;
using test::group;

// Gives a reference-held new T, so a controller can be set up before or after it is added to a
// node and still be changed through the same Ref.
template <class T> Ref<T> make() { return Ref<T>(new T); }

TEST(Controllers, TransformControllersDriveTheirFields) {
    auto node = group("n");
    auto translate = make<TranslateController>();
    translate->x = constant(3);
    translate->y = constant(4);
    auto scale = make<ScaleController>();
    scale->x = constant(2);
    scale->y = constant(5);
    auto pivot = make<PivotPointController>();
    // With no x envelope, the stored pivot x of 9 set below survives the update, as the check of
    // Vec2(9, 7) shows.
    pivot->y = constant(7); // x stays as stored
    auto skew = make<SkewController>();
    // The envelope holds an angle. The expected skew.x of 0.5 shows that the field receives its
    // tangent: tan(atan(0.5)) = 0.5. Skew y has no envelope, so the stored 0.25 stays.
    skew->x = constant(std::atan(0.5));
    node->transform().pivot = {9, 9};
    node->transform().skew = {0, 0.25f};
    // All four controllers are added before the single update, so one update drives every field.
    for (auto c : {Ref<Controller>(translate), Ref<Controller>(scale), Ref<Controller>(pivot), Ref<Controller>(skew)})
        node->addController(c);
    node->update(0);
    const NodeTransform& t = node->transform();
    EXPECT_EQ(t.translation, Vec2(3, 4));
    EXPECT_EQ(t.scale, Vec2(2, 5));
    EXPECT_EQ(t.pivot, Vec2(9, 7));
    EXPECT_NEAR(t.skew.x, 0.5f, 1e-6);
    EXPECT_EQ(t.skew.y, 0.25f);
}

// Two rotation controllers write the same field in one update. The expected rotation of 2 shows
// that the one added second overrides the first. The uniform scale writes its one value to both
// axes.
TEST(Controllers, LaterControllerOfTheSameFieldWins) {
    auto node = group("n");
    for (double angle : {1.0, 2.0}) {
        auto spin = make<RotationController>();
        spin->r = constant(angle);
        node->addController(spin);
    }
    auto uniform = make<UniformScaleController>();
    uniform->s = constant(3);
    node->addController(uniform);
    node->update(0);
    EXPECT_EQ(node->transform().rotation, 2.0f);
    EXPECT_EQ(node->transform().scale, Vec2(3, 3));
}

// The threshold is strict: 0.5 gives false and 0.51 gives true. The second update flips both flags
// the other way, so flags are set and cleared on every update rather than latched.
TEST(Controllers, FlagsSwitchAboveOneHalf) {
    auto node = group("n");
    auto enable = make<EnableController>();
    auto visible = make<VisibleController>();
    node->addController(enable);
    node->addController(visible);
    enable->e = constant(0.5); // exactly 0.5 clears
    visible->e = constant(0.51);
    node->update(0);
    EXPECT_FALSE(node->hasFlag(Node::Enabled));
    EXPECT_TRUE(node->hasFlag(Node::Visible));
    // The controllers are held by Ref, so new envelopes take effect on the next update without
    // re-adding them.
    enable->e = constant(1);
    visible->e = constant(0);
    node->update(0);
    EXPECT_TRUE(node->hasFlag(Node::Enabled));
    EXPECT_FALSE(node->hasFlag(Node::Visible));
}

// Starts a write on the factory singleton before serializing. The EXPECT fails the calling test if
// the controller reports a write error.
std::string write(const Controller& c) {
    std::ostringstream out;
    core::Factory::instance().beginWrite();
    EXPECT_TRUE(c.writeToStream(out));
    return out.str();
}

// Clears the linker before the read so that no earlier read can resolve links here, and clears it
// after so that this read leaves nothing behind. Returns whether the stream was accepted.
template <class T> bool read(const std::string& bytes) {
    std::istringstream in(bytes);
    auto c = make<T>();
    core::Factory::instance().clearLinker();
    const bool ok = c->readFromStream(in);
    core::Factory::instance().clearLinker();
    return ok;
}

// A translate controller needs both envelopes to be read back: with only x the read fails, and
// adding y makes it pass. Skew needs neither. Pivot, rotation and uniform scale fail when written
// with none.
TEST(Controllers, RequiredEnvelopesAreCheckedWhenRead) {
    auto onlyX = make<TranslateController>();
    onlyX->x = constant(1);
    EXPECT_FALSE(read<TranslateController>(write(*onlyX)));
    onlyX->y = constant(2);
    EXPECT_TRUE(read<TranslateController>(write(*onlyX)));

    EXPECT_TRUE(read<SkewController>(write(*make<SkewController>()))); // neither is required
    EXPECT_FALSE(read<PivotPointController>(write(*make<PivotPointController>())));
    EXPECT_FALSE(read<RotationController>(write(*make<RotationController>())));
    EXPECT_FALSE(read<UniformScaleController>(write(*make<UniformScaleController>())));
}

// A skew controller with no envelopes writes nothing, so the skew set by hand is kept.
TEST(Controllers, SkewWithoutEnvelopesLeavesTheStoredSkew) {
    auto node = group("n");
    node->transform().skew = {0.1f, 0.2f};
    node->addController(make<SkewController>());
    node->update(0);
    EXPECT_EQ(node->transform().skew, Vec2(0.1f, 0.2f));
}

// With amplitudeRotation 0, the rotation offset is still bounded by the r envelope's 2, so the
// envelope takes over that amplitude. A zero y amplitude gives exactly 0. The shake writes
// offsets, not the base translation or rotation.
TEST(Controllers, ShakeUsesAmplitudesOrEnvelopesAndClonesShakeDifferently) {
    auto shake = make<ShakeStaggerController>();
    shake->amplitude = {10, 0};
    shake->amplitudeRotation = 0;
    shake->r = constant(2);
    auto node = group("n");
    node->addController(shake);
    node->update(0);
    const NodeTransform& t = node->transform();
    EXPECT_LE(std::fabs(t.translationOffset.x), 10.0f);
    EXPECT_NE(t.translationOffset.x, 0.0f);
    EXPECT_EQ(t.translationOffset.y, 0.0f);
    EXPECT_LE(std::fabs(t.rotationOffset), 2.0f);

    // A clone is given its own random state rather than a copy, so it shakes differently from the
    // source.
    auto copy = shake->clone().cast<ShakeStaggerController>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->randomState, shake->randomState);
}

// The same times shake the same way however often they are drawn and in
// whatever order; another time, or a clone, shakes differently.
TEST(Controllers, ShakeIsAFunctionOfSeedAndTime) {
    auto shake = make<ShakeStaggerController>();
    shake->amplitude = {10, 10};
    shake->amplitudeRotation = 1;
    auto copy = shake->clone();
    // Calls apply directly, skipping update, on a fresh node for each call so no state carries
    // over between runs. Each time adds three floats: x offset, y offset and rotation offset.
    auto offsets = [](const Ref<Controller>& controller, std::initializer_list<double> times) {
        auto node = group("n");
        std::vector<float> values;
        for (double time : times) {
            controller->apply(*node, time);
            const NodeTransform& t = node->transform();
            values.insert(values.end(), {t.translationOffset.x, t.translationOffset.y, t.rotationOffset});
        }
        return values;
    };
    const std::vector<float> first = offsets(shake, {0.0, 1.5, 2.25});
    EXPECT_EQ(offsets(shake, {0.0, 1.5, 2.25}), first);
    // first[6] is the x offset of the third time, 2.25. Drawing that time alone gives the same
    // value, so the result does not depend on which times were drawn before.
    EXPECT_EQ(offsets(shake, {2.25})[0], first[6]);
    EXPECT_NE(first[0], first[3]);
    EXPECT_NE(offsets(copy, {0.0, 1.5, 2.25}), first);
}

// The node is at (1, 1) and the target at (1, 3), so the direction is (0, 2), whose angle is pi /
// 2 = acos(0). The turn goes into rotationOffset.
TEST(Controllers, LookAtTurnsTowardsTheTarget) {
    auto node = group("n");
    auto target = group("t");
    node->transform().translation = {1, 1};
    target->transform().translation = {1, 3};
    auto look = make<LookAtController>();
    node->addController(look);
    node->update(0); // no target: nothing happens
    EXPECT_EQ(node->transform().rotationOffset, 0.0f);
    look->target = target;
    node->update(0);
    EXPECT_NEAR(node->transform().rotationOffset, std::acos(0.0), 1e-6);
}

TEST(Controllers, KeepAverageDistancePushesCloseTargets) {
    auto node = group("center");
    auto near = group("near");
    auto far = group("far");
    // HasTranslation makes the targets' translations count, and updating them before the
    // controller runs builds their transforms from those positions.
    near->transform().flags = far->transform().flags = NodeTransform::HasTranslation;
    near->transform().translation = {6, 0};
    far->transform().translation = {0, 12};
    near->update(0);
    far->update(0);
    auto keep = make<KeepAverageDistanceController>();
    keep->distance = 10;
    keep->targets = {near, far};
    node->addController(keep);

    // The centre node sits at the origin. near is 6 away, inside the distance 10, and is pushed
    // out along x by 0.4 * 6 = 2.4. far is 12 away, beyond 10, and is left alone.
    node->update(1);
    EXPECT_NEAR(near->transform().translationOffset.x, 0.4f * 6, 1e-5);
    EXPECT_EQ(near->transform().translationOffset.y, 0.0f);
    EXPECT_EQ(far->transform().translationOffset, Vec2(0, 0));

    // A marker value, so the second update can be seen to write nothing.
    near->transform().translationOffset = {99, 99};
    node->update(1); // the same time again: nothing changes
    EXPECT_EQ(near->transform().translationOffset, Vec2(99, 99));
}

TEST(Controllers, LazyObjectsGiveTargetsEarlierWorldMatrices) {
    auto node = group("n");
    node->transform().flags = NodeTransform::HasTranslation;
    auto move = make<TranslateController>();
    // x goes linearly from 0 at time 0 to 100 at time 100, so x equals the time.
    move->x = test::linear({{0, 0}, {100, 100}});
    move->y = constant(0);
    node->addController(move);
    auto lazy = make<LazyObjectsController>();
    lazy->delay = 10;
    auto first = group("echo1"), second = group("echo2");
    lazy->targets = {first, second};
    node->addController(lazy);

    // At time 50 the node is at x = 50. With a delay of 10, the first echo gets the node's matrix
    // from time 40 and the second from time 30, one delay step further back for each.
    node->update(50);
    EXPECT_EQ(first->transform().worldMatrix, math::Mat3::translation(40, 0));
    EXPECT_EQ(second->transform().worldMatrix, math::Mat3::translation(30, 0));
    // The re-run controllers leave the node's components at the last echo's
    // time; only its world matrix from before is restored, and the node's own
    // matrix step then composes those components.
    EXPECT_EQ(node->transform().translation, math::Vec2(30, 0));
}

// A clone copies each envelope into a new object but keeps the same target nodes, as the pointer
// checks show.
TEST(Controllers, ClonesCopyEnvelopesAndShareTargets) {
    auto lazy = make<LazyObjectsController>();
    lazy->delayEnvelope = constant(2);
    lazy->targets = {group("t")};
    auto copy = lazy->clone().cast<LazyObjectsController>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->delayEnvelope.get(), lazy->delayEnvelope.get());
    EXPECT_EQ(copy->targets[0].get(), lazy->targets[0].get());
}

} // namespace
} // namespace tyx::svg
