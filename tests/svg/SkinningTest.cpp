/*
 * Tests for skinned models. Bones are collected from a model's children, and bindPose records the
 * rest points and per-point weights in a PathDeformer. Updating the tree then moves path points by
 * the bones' weighted motion. The calls must come in this order: collectBones, then bindPose, then
 * updates. The tests cover the falloff curves, failures logged under the model's name, nested
 * models, cloning, and stream round trips. They also cover damaged data, which is refused at read
 * or dropped at link.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SceneFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/Group.h"
#include "svg/Renderer.h"
#include "svg/skinning/SkinnedBone.h"
#include "svg/skinning/SkinnedModel.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Vec2;

// Builds a path from raw commands and coordinates, and the test expects setData to accept them.
Ref<vg::Path> path(std::vector<uint8_t> commands, std::vector<float> coordinates) {
    Ref<vg::Path> p(new vg::Path);
    EXPECT_TRUE(p->setData(commands, coordinates));
    return p;
}

// A line of points at x = 0, 25, 50, 100 on y = 0.
Ref<vg::Path> line() {
    return path({vg::Path::MoveTo, vg::Path::LineTo, vg::Path::LineTo, vg::Path::LineTo}, {0, 0, 25, 0, 50, 0, 100, 0});
}

// The bone's position is only its translation. It defaults to radius 50 and falloff 0.
Ref<SkinnedBone> bone(const std::string& name, Vec2 at, float radius = 50, int32_t falloff = 0) {
    Ref<SkinnedBone> b(new SkinnedBone);
    b->setName(name);
    b->boneRadius = radius;
    b->falloff = falloff;
    b->transform().flags = NodeTransform::HasTranslation;
    b->transform().translation = at;
    return b;
}

Ref<SkinnedModel> skinned(const std::string& name, Ref<vg::Path> shape) {
    Ref<SkinnedModel> model(new SkinnedModel);
    model->setName(name);
    model->path = shape;
    model->fillPaint = new vg::Paint;
    return model;
}

// Pairs up the coordinates as points. The i + 1 bound drops a trailing odd value.
std::vector<Vec2> points(const vg::Path& p) {
    std::vector<Vec2> result;
    for (size_t i = 0; i + 1 < p.coordinates().size(); i += 2)
        result.push_back({p.coordinates()[i], p.coordinates()[i + 1]});
    return result;
}

class SkinningTest : public testing::Test {
protected:
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
};

// The weight uses g = distance / radius. Falloff 1 gives 1 - g², falloff 2 gives 1 - sqrt(g), and
// any other value (0, 3, -7) gives 1 - g. At distance 25 with radius 50, g = 0.5, so the weights
// are 0.75, about 0.293 and 0.5. A point at distance 0 gets weight 1.
TEST_F(SkinningTest, BindingWeighsPointsByDistanceAndFalloff) {
    struct Case {
        int32_t falloff;
        double distance;
    };
    const Case cases[] = {{1, 25}, {2, 25}, {0, 25}, {3, 25}, {-7, 25}, {1, 50}, {2, 50}, {0, 0}, {2, 10}};
    for (const Case& c : cases) {
        auto model = skinned("m", path({vg::Path::MoveTo, vg::Path::LineTo}, {float(c.distance), 0, 500, 500}));
        model->appendChild(bone("b", {0, 0}, 50, c.falloff));
        ASSERT_TRUE(model->collectBones());
        const double g = c.distance / 50;
        double expected = c.falloff == 1 ? 1 - g * g : c.falloff == 2 ? 1 - std::sqrt(g) : 1 - g;
        // A point at the radius gets no weight. The second point (500, 500) is always out of
        // reach, so distance 50 leaves no weights at all and bindPose fails.
        if (c.distance >= 50) {
            EXPECT_FALSE(model->bindPose()) << c.distance; // the far point is out of reach too
            EXPECT_TRUE(model->deformer().weights.empty());
            continue;
        }
        ASSERT_TRUE(model->bindPose());
        ASSERT_EQ(model->deformer().weights.size(), 1u) << c.falloff << " " << c.distance;
        const BoneWeight& w = model->deformer().weights[0];
        EXPECT_EQ(w.bone, 0u);
        EXPECT_EQ(w.point, 0u);
        EXPECT_NEAR(w.weight, expected, 1e-6) << c.falloff << " " << c.distance;
    }
}

// MoveTo, CubicTo, QuadTo, SCubicTo, SQuadTo, LineTo and ClosePath carry 1, 3, 2, 2, 1, 1 and 0
// points: 10 in all. Radius 1000 reaches each of them, so there are 10 weights.
TEST_F(SkinningTest, BindingRecordsTheAbsolutePointsOfEveryCommand) {
    auto model = skinned("m", path({vg::Path::MoveTo, vg::Path::CubicTo, vg::Path::QuadTo, vg::Path::SCubicTo,
                                    vg::Path::SQuadTo, vg::Path::LineTo, vg::Path::ClosePath},
                                   {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}));
    model->appendChild(bone("b", {0, 0}, 1000));
    ASSERT_TRUE(model->collectBones());
    ASSERT_TRUE(model->bindPose());
    const PathDeformer& d = model->deformer();
    EXPECT_EQ(d.coordinateIndices, (std::vector<uint32_t>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    ASSERT_EQ(d.restPoints.size(), 10u);
    EXPECT_EQ(d.restPoints[7], Vec2(7, 7));
    EXPECT_EQ(d.weights.size(), 10u);
    EXPECT_EQ(model->path->cacheMode(), vg::CacheMode::None); // None stays; the multi-scale flag goes
}

// Each case builds its model with a captureless lambda stored as a plain function pointer. The
// collect flag leaves out collectBones for the one case that checks the order of calls.
TEST_F(SkinningTest, BindingFailuresAreLoggedWithTheModelName) {
    struct Case {
        const char* message;
        Ref<SkinnedModel> (*make)();
        bool collect; // call collectBones first
    };
    const Case cases[] = {
        {"SkinnedModel(arm): needs a valid path before calling bindPose()",
         [] {
             auto m = skinned("arm", nullptr);
             m->appendChild(bone("b", {0, 0}));
             return m;
         },
         true},
        {"SkinnedModel(arm): You must collectBones() before calling bindPose()",
         [] {
             auto m = skinned("arm", line());
             m->appendChild(bone("b", {0, 0}));
             return m;
         },
         false},
        {"SkinnedModel(arm): Invalid path segments in bindPose()",
         [] {
             auto m = skinned("arm", path({vg::Path::MoveTo, vg::Path::HLineTo}, {0, 0, 10}));
             m->appendChild(bone("b", {0, 0}));
             return m;
         },
         true},
        {"SkinnedModel(arm): Invalid path segments in bindPose()",
         [] {
             auto m = skinned("arm", path({vg::Path::MoveTo, vg::Path::LineTo | vg::Path::Relative}, {0, 0, 10, 0}));
             m->appendChild(bone("b", {0, 0}));
             return m;
         },
         true},
        {"SkinnedModel(arm): failed to map any bones to path in bindPose()",
         [] {
             auto m = skinned("arm", line());
             m->appendChild(bone("b", {1000, 1000}));
             return m;
         },
         true},
    };
    // Each message is searched for in the same log, so each case only needs its own line to appear
    // somewhere in it.
    for (const Case& c : cases) {
        auto model = c.make();
        if (c.collect) {
            ASSERT_TRUE(model->collectBones());
        }
        EXPECT_FALSE(model->bindPose()) << c.message;
        EXPECT_NE(logText().find(c.message), std::string::npos) << c.message;
    }
    auto bare = skinned("arm", line());
    // A model with no bone children fails collectBones and logs its name.
    EXPECT_FALSE(bare->collectBones());
    EXPECT_NE(logText().find("SkinnedModel(arm): found no bones in collectBones()"), std::string::npos);
}

TEST_F(SkinningTest, MovedBoneMovesWeightedPointsInTheModelsCoordinates) {
    // The model sits turned and scaled under a translated parent; the bone is
    // moved by (10, 0) in the model's own coordinates.
    auto parent = test::group("parent");
    parent->transform().flags = NodeTransform::HasTranslation;
    parent->transform().translation = {300, 200};
    auto model = skinned("m", line());
    model->transform().flags = NodeTransform::HasRotation | NodeTransform::HasScale;
    model->transform().rotation = 0.7f;
    model->transform().scale = {2, 3};
    auto b = bone("b", {0, 0}, 50, 0);
    model->appendChild(b);
    parent->appendChild(model);
    parent->update(0);
    ASSERT_TRUE(model->collectBones());
    ASSERT_TRUE(model->bindPose());
    // The bone position is reported in the model's own coordinates: the parent's translation and
    // the model's rotation and scale do not show in it.
    EXPECT_EQ(model->bonePositions()[0], Vec2(0, 0));

    b->transform().translation = {10, 0};
    parent->update(1);
    EXPECT_NEAR(model->bonePositions()[0].x, 10, 1e-4);
    EXPECT_NEAR(model->bonePositions()[0].y, 0, 1e-4);
    // Linear falloff over radius 50: weights 1, 0.5, 0 and none at x = 100.
    const double weights[] = {1, 0.5, 0, 0};
    const double restX[] = {0, 25, 50, 100};
    const auto moved = points(*model->path);
    ASSERT_EQ(moved.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Each point moves by 10 times its weight: x = 0 goes to 10, and x = 25 goes to 35.
        EXPECT_NEAR(moved[i].x, restX[i] + 10 * weights[i], 1e-3) << i;
        EXPECT_NEAR(moved[i].y, 0, 1e-3) << i;
    }
    EXPECT_TRUE(model->path->flattenDirty());

    // Two bones add their pulls: weights are not normalised.
    auto second = bone("c", {50, 0}, 50, 0);
    model->appendChild(second);
    // The first bone goes back to the origin and the tree is updated before binding again, so the
    // new binding takes its rest positions where the bones now stand.
    b->transform().translation = {0, 0};
    parent->update(2);
    // A bone added after binding counts only once the bones are collected and bound again.
    ASSERT_TRUE(model->collectBones());
    ASSERT_TRUE(model->bindPose());
    b->transform().translation = {0, 4};
    second->transform().translation = {50, 8};
    parent->update(3);
    const auto both = points(*model->path);
    // Point (25, 0): 0.5 of (0, 4) plus 0.5 of (0, 8).
    EXPECT_NEAR(both[1].y, 0.5 * 4 + 0.5 * 8, 1e-3);
    EXPECT_NEAR(both[2].y, 8, 1e-3);   // only the second bone reaches x = 50 with weight 1
    EXPECT_NEAR(both[3].y, 0, 1e-3);   // x = 100 lies at the second bone's radius
}

// Bones under the nested skinned model stay with it, but a bone under a plain group after that
// model is still collected. The order is depth first: "first", then "afterInner".
TEST_F(SkinningTest, NestedSkinnedModelsKeepTheirBones) {
    auto outer = skinned("outer", line());
    auto inner = skinned("inner", line());
    inner->appendChild(bone("innerBone", {0, 0}));
    auto holder = test::group("holder");
    holder->appendChild(inner);
    holder->appendChild(bone("afterInner", {0, 0}));
    outer->appendChild(bone("first", {0, 0}));
    outer->appendChild(holder);
    ASSERT_TRUE(outer->collectBones());
    std::vector<std::string> names;
    for (const auto& b : outer->boneNodes())
        names.push_back(b->name());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "afterInner"}));
    EXPECT_EQ(outer->boneRadii().size(), 2u);
    EXPECT_EQ(outer->bonePositions(), (std::vector<Vec2>{{0, 0}, {0, 0}}));
}

// The clone gets its own bone, parented to the copy, and its own path. Its deformer points at the
// copy's path and keeps the bone's rest position (25, 0).
TEST_F(SkinningTest, CloneBindsItsOwnBonesWhereTheyStand) {
    auto model = skinned("m", line());
    auto b = bone("b", {25, 0}, 40, 1);
    model->appendChild(b);
    model->update(0);
    ASSERT_TRUE(model->collectBones());
    ASSERT_TRUE(model->bindPose());

    auto copy = model->clone().cast<SkinnedModel>();
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->boneNodes().size(), 1u);
    SkinnedBone* copiedBone = copy->boneNodes()[0].get();
    EXPECT_NE(copiedBone, b.get());
    EXPECT_EQ(copiedBone->parent(), copy.get());
    EXPECT_EQ(copiedBone->falloff, 1);
    EXPECT_EQ(copiedBone->boneRadius, 40);
    EXPECT_NE(copy->path.get(), model->path.get());
    EXPECT_EQ(copy->deformer().path.get(), copy->path.get());
    EXPECT_EQ(copy->deformer().bones[0].rest, Vec2(25, 0));
    EXPECT_EQ(copy->deformer().weights.size(), model->deformer().weights.size());

    // Updating the clone unmoved leaves its shape; moving its bone moves
    // only its own path.
    copy->update(0);
    EXPECT_EQ(copy->path->coordinates(), model->path->coordinates());
    copiedBone->transform().translation = {25, 10};
    copy->update(1);
    model->update(1);
    // Point 1 at x = 25 sits under the bone, where falloff 1 gives 1 - 0² = 1, so it moves the
    // full 10.
    EXPECT_NEAR(points(*copy->path)[1].y, 10, 1e-4); // the point under the bone has weight 1
    EXPECT_EQ(points(*model->path)[1], Vec2(25, 0));

    auto lonely = skinned("lonely", line());
    // Cloning a model with no bones logs the failure under the clone's name.
    lonely->clone();
    EXPECT_NE(logText().find("SkinnedModel(Copy of lonely): found no bones in collectBones()"), std::string::npos);
}

// The model with two bones in a renderer, so that children and pointers
// travel with it.
Ref<Renderer> skinnedScene() {
    auto root = test::group("root");
    auto model = skinned("arm", line());
    model->appendChild(bone("shoulder", {0, 0}, 30, 1));
    model->appendChild(bone("hand", {100, 0}, 60, 2));
    root->appendChild(model);
    // The root is updated before binding, so the bone positions come from their translations.
    root->update(0);
    EXPECT_TRUE(model->collectBones());
    EXPECT_TRUE(model->bindPose());
    Ref<Renderer> renderer(new Renderer);
    renderer->setName("scene");
    renderer->setRoot(root);
    return renderer;
}

TEST_F(SkinningTest, StreamRoundTripKeepsBindingAndBones) {
    auto renderer = skinnedScene();
    auto* original = static_cast<SkinnedModel*>(renderer->root()->firstChild());
    std::string bytes;
    auto back = test::roundTrip(*renderer, &bytes).cast<Renderer>();
    ASSERT_TRUE(back);
    core::PointerSet seen;
    // The tree read back must pass checkTree and prepare before it is used.
    ASSERT_TRUE(back->checkTree(seen));
    ASSERT_TRUE(back->prepare());
    auto* model = dynamic_cast<SkinnedModel*>(back->root()->firstChild());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->deformer().path.get(), model->path.get());
    EXPECT_EQ(model->deformer().restPoints, original->deformer().restPoints);
    EXPECT_EQ(model->deformer().weights.size(), original->deformer().weights.size());
    EXPECT_EQ(model->boneFalloffs(), (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(model->boneNodes().size(), 2u);
    EXPECT_EQ(model->boneNodes()[0].get(), model->firstChild());
    EXPECT_EQ(model->boneNodes()[1]->boneRadius, 60);

    // The loaded model deforms without binding again.
    // (The root is updated directly: a renderer's update would lock the
    // root's matrices, which changes its stored flags.)
    model->boneNodes()[1]->transform().translation = {100, 20};
    back->root()->update(1);
    // Point 3 at x = 100 sits under the hand, where falloff 2 gives 1 - sqrt(0) = 1. The
    // shoulder's radius of 30 does not reach it, so it rises the full 20.
    EXPECT_NEAR(points(*model->path)[3].y, 20, 1e-4);
    // The bone is moved back and the tree updated, so the next write can match the first bytes
    // exactly.
    model->boneNodes()[1]->transform().translation = {100, 0};
    back->root()->update(2);

    std::string again;
    auto third = test::roundTrip(*back, &again).cast<Renderer>();
    EXPECT_EQ(again, bytes);
    // Every fifth prefix of the record must throw when read.
    for (size_t n = 0; n < bytes.size(); n += 5) {
        std::istringstream in(bytes.substr(0, n));
        core::Factory::instance().clearLinker();
        EXPECT_ANY_THROW(core::Factory::instance().readFromStream(in)) << n;
        core::Factory::instance().clearLinker();
    }
    back->releaseTree();
    third->releaseTree();
    renderer->releaseTree();
}

// Writes `model` alone (its children stay behind), lets `damage` change the
// deformer or the bone arrays first, and reads it back.
bool readsBack(SkinnedModel& model) {
    // The function returns true only if the read gives a non-null object without a
    // FactoryException. The linker is cleared before and after the read.
    std::ostringstream out;
    auto& factory = core::Factory::instance();
    factory.beginWrite();
    factory.writeToStream(out, &model);
    std::istringstream in(out.str());
    factory.clearLinker();
    bool ok = true;
    try {
        Ref<core::Object> back(factory.readFromStream(in));
        ok = bool(back);
    } catch (const core::FactoryException&) {
        ok = false;
    }
    factory.clearLinker();
    return ok;
}

TEST_F(SkinningTest, HostileIndicesAndCountsAreRefusedAtRead) {
    struct Case {
        const char* what;
        void (*damage)(PathDeformer&);
    };
    // The bone index 2 and the point index 4 each lie one past the end: the scene has two bones
    // and the line has four points.
    const Case cases[] = {
        {"bone index", [](PathDeformer& d) { d.weights[0].bone = 2; }},
        {"huge bone index", [](PathDeformer& d) { d.weights[0].bone = 0xffffffffu; }},
        {"point index", [](PathDeformer& d) { d.weights[0].point = 4; }},
        {"rest points short", [](PathDeformer& d) { d.restPoints.pop_back(); }},
    };
    for (const Case& c : cases) {
        auto renderer = skinnedScene();
        auto* model = static_cast<SkinnedModel*>(renderer->root()->firstChild());
        // The model first reads back intact, so the refusal that follows comes only from the
        // damage.
        EXPECT_TRUE(readsBack(*model)) << c.what;
        c.damage(model->deformer());
        EXPECT_FALSE(readsBack(*model)) << c.what;
        renderer->releaseTree();
    }
    EXPECT_NE(logText().find("a weight names a bone or point it does not have"), std::string::npos);
}

TEST_F(SkinningTest, BindingOutsideThePathIsDroppedAtLink) {
    auto renderer = skinnedScene();
    auto* model = static_cast<SkinnedModel*>(renderer->root()->firstChild());
    // Index 4000 lies far past the line's eight coordinates. The read still succeeds, but the
    // binding is dropped when the scene is linked.
    model->deformer().coordinateIndices[2] = 4000;
    auto back = test::roundTrip(*renderer).cast<Renderer>();
    ASSERT_TRUE(back);
    core::PointerSet seen;
    ASSERT_TRUE(back->checkTree(seen));
    ASSERT_TRUE(back->prepare());
    EXPECT_NE(logText().find("SkinnedModel(arm): the binding does not fit the path"), std::string::npos);
    auto* loaded = static_cast<SkinnedModel*>(back->root()->firstChild());
    const std::vector<float> before = loaded->path->coordinates();
    EXPECT_TRUE(loaded->boneNodes().empty());
    // Moving the bone child changes nothing, because no bones are bound after the binding was
    // dropped.
    loaded->firstChild()->transform().translation = {5, 5};
    back->root()->update(1);
    EXPECT_EQ(loaded->path->coordinates(), before); // drawn undeformed
    back->releaseTree();
    renderer->releaseTree();

    // Arrays of different lengths fail the read.
    PathDeformer plain;
    EXPECT_TRUE(plain.consistent());
    plain.restPoints.push_back({1, 1});
    EXPECT_FALSE(plain.consistent());
}

// Index 0 fits, so the first point becomes its rest point (1, 1) plus a whole (1, 1) bone offset:
// (2, 2). Index 7 would need coordinates 7 and 8 of an eight-float path, and 0xfffffffe is far out
// of range, so both are skipped.
TEST_F(SkinningTest, DeformingSkipsIndicesWithoutRoomInThePath) {
    PathDeformer d;
    d.path = line();
    d.coordinateIndices = {0, 7, 0xfffffffeu};
    d.restPoints = {{1, 1}, {2, 2}, {3, 3}};
    d.bones = {{{0, 0}, {1, 1}, 10, 0}};
    d.weights = {{0, 0, 1, 0}, {0, 1, 1, 0}, {0, 2, 1, 0}};
    d.deform();
    EXPECT_EQ(d.path->coordinates(), (std::vector<float>{2, 2, 25, 0, 50, 0, 100, 0}));
}

} // namespace
} // namespace tyx::svg
