/*
 * Tests that compose descriptions of skinned models, bones and field nodes bind and link them as
 * written. The first test builds the family node list, then checks bone order and rest positions,
 * which source a field draws, the parsed numbers and which controllers animate blocks create. It
 * then composes the same description to out.tyx and loads it into a fresh player. The second test
 * composes faulty lists and expects the first error to contain the given text.
 */
#include <gtest/gtest.h>

#include "ComposeFixture.h"
#include "compose/Compose.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "svg/fields/GridField.h"
#include "svg/fields/ImageField.h"
#include "svg/fields/ObjectGrid.h"
#include "svg/fields/ObjectLayer.h"
#include "svg/fields/ObjectLayerController.h"
#include "svg/skinning/SkinnedBone.h"
#include "svg/skinning/SkinnedModel.h"

namespace tyx::test {
namespace {

using Built = BuiltDemo;

// The README's examples, together.
const char* const family = R"([
    {"type": "skinned", "name": "arm", "path": "M0 0 L200 0 L200 20 L0 20 Z", "fill": "#3a6",
     "children": [
        {"type": "bone", "name": "shoulder", "translate": [0, 10], "radius": 80},
        {"type": "bone", "name": "hand", "translate": [200, 10], "radius": 120, "falloff": "quadratic",
         "controllers": [{"type": "translate", "x": 200, "y": [[0, 10], [8, 60]]}]}]},
    {"type": "group", "name": "hidden", "visible": false, "children": [
        {"name": "dot", "path": "M-5 -5 H5 V5 H-5 Z", "fill": "white"}]},
    {"type": "gridField", "name": "ripple", "sources": ["dot"], "cellSize": [40, 40],
     "scale": [0.5, 1.5], "turn": 45, "radius": 20},
    {"type": "imageField", "name": "mask", "sources": ["dot"], "values": [[1, 0.5], [0.25, 1]],
     "cellSize": [32, 32], "radius": 16},
    {"type": "objectLayer", "name": "swarm", "sources": ["dot"], "objects": [[100, 100], [200, 120, 2]],
     "fade": [[0, 0], [16, 1]], "objectScale": 1.5},
    {"type": "objectGrid", "name": "layout", "columns": 8, "rows": 4, "spacing": 40}])";

// Builds the whole family once and checks each node type in turn.
TEST(SkinFieldsDescription, EveryNodeTypeComposesBoundAndLinked) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json", description(family));
    Built built(folder.file("demo.json"));
    // Reports the folder's errors rather than the build diagnostics when the build fails.
    ASSERT_TRUE(built.ok) << testing::PrintToString(folder.errors());

    auto* arm = built.find<svg::SkinnedModel>("arm");
    ASSERT_TRUE(arm);
    // Bones are the skinned model's "bone" children, kept in order, so index 1 is hand with its
    // quadratic falloff and radius 120.
    ASSERT_EQ(arm->boneNodes().size(), 2u);
    EXPECT_EQ(arm->boneNodes()[1]->falloff, svg::SkinnedBone::Quadratic);
    EXPECT_EQ(arm->boneNodes()[1]->boneRadius, 120);
    // The arm path has four corners (M plus three L), so four rest points are recorded.
    EXPECT_EQ(arm->deformer().restPoints.size(), 4u);
    EXPECT_FALSE(arm->deformer().weights.empty());
    // The bone's rest position is taken from its translate [200, 10] at bind time, not from its
    // animated y.
    EXPECT_EQ(arm->deformer().bones[1].rest, math::Vec2(200, 10)); // bound where the bone stands

    auto* dot = built.find<svg::Drawable>("dot");
    auto* ripple = built.find<svg::GridField>("ripple");
    ASSERT_TRUE(dot && ripple);
    ASSERT_EQ(ripple->sources.size(), 1u);
    // The field's source is the dot inside the hidden group, found by name even though it is
    // nested.
    EXPECT_EQ(ripple->sources[0].get(), dot);
    // "turn" is written in degrees: 45 → π/4 radians.
    EXPECT_NEAR(ripple->turn, M_PI / 4, 1e-6);
    // "scale": [0.5, 1.5] is a range, and its first entry becomes minScale.
    EXPECT_EQ(ripple->minScale, 0.5f);
    EXPECT_FALSE(dot->hasFlag(svg::Node::Listed)); // drawn by the fields, not by the scene
    auto* mask = built.find<svg::ImageField>("mask");
    ASSERT_TRUE(mask);
    // A value grid of two rows with two entries each gives 2 columns × 2 rows.
    EXPECT_EQ(mask->columns, 2u);
    EXPECT_EQ(mask->rows, 2u);
    // The rows are flattened one after another: [[1, 0.5], [0.25, 1]] becomes 1, 0.5, 0.25, 1.
    EXPECT_EQ(mask->values, (std::vector<float>{1, 0.5f, 0.25f, 1}));
    auto* swarm = built.find<svg::ObjectLayer>("swarm");
    ASSERT_TRUE(swarm);
    ASSERT_EQ(swarm->objects.size(), 2u);
    // An object entry's third number is its scale, so [200, 120, 2] has scale 2.
    EXPECT_EQ(swarm->objects[1].scale, 2);
    EXPECT_EQ(swarm->objectScale, 1.5f);
    // Only "fade" is animated, so the single controller has a fade envelope and no objectScale
    // envelope; objectScale stays fixed at 1.5.
    ASSERT_EQ(swarm->controllers().size(), 1u);
    auto* fading = dynamic_cast<svg::ObjectLayerController*>(swarm->controllers()[0].get());
    ASSERT_TRUE(fading && fading->fade && !fading->objectScale);
    auto* layout = built.find<svg::ObjectGrid>("layout");
    ASSERT_TRUE(layout);
    // "spacing" is one number here, and columns is stored unsigned.
    EXPECT_EQ(layout->columns, 8u);
    EXPECT_EQ(layout->spacing, 40);

    // The demo file reads back.
    ASSERT_TRUE(folder.compose("demo.json", "out.tyx")) << testing::PrintToString(folder.errors());
    demo::DemoConfig config;
    demo::DemoPlayer loaded(&config);
    EXPECT_TRUE(loaded.load(folder.file("out.tyx")));
}

// Each case is composed on its own. Only the first error is checked, so the expected problem must
// be reported before any other.
TEST(SkinFieldsDescription, MistakesAreOneClearError) {
    struct Case {
        const char* nodes;
        const char* message;
    };
    // The gridField cases refer to g before the group is declared, yet the error is about cell
    // size or the source's kind, never "no node named". So names resolve across the whole list,
    // not only from earlier entries.
    const Case cases[] = {
        {R"([{"type": "skinned", "path": "M0 0 L10 0"}])", "needs \"bone\" nodes"},
        {R"([{"type": "skinned", "path": "M0 0 A5 5 0 0 1 10 0", "children": [{"type": "bone"}]}])", "no arcs"},
        {R"([{"type": "skinned", "path": "M0 0 L10 0", "children": [{"type": "bone", "translate": [900, 0]}]}])",
         "within the radius"},
        {R"([{"type": "bone", "falloff": "cubic"}])", "unknown falloff"},
        {R"([{"type": "bone", "radius": 0}])", "radius must be above 0"},
        {R"([{"type": "gridField", "sources": ["g"], "cellSize": [0, 10]}, {"type": "group", "name": "g"}])",
         "cell size above 0"},
        {R"([{"type": "gridField", "sources": ["g"], "cellSize": [10, 10]}, {"type": "group", "name": "g"}])",
         "cannot be a source"},
        {R"([{"type": "gridField", "sources": ["nobody"], "cellSize": [10, 10]}])", "no node named"},
        {R"([{"type": "imageField", "sources": [], "cellSize": [10, 10], "values": [[1, 2], [3]]}])",
         "same number of entries"},
        {R"([{"type": "objectLayer", "sources": [], "objects": [[1]]}])", "[x, y] or [x, y, scale]"},
        {R"([{"type": "objectGrid", "rows": -1}])", "cannot be negative"},
    };
    // A fresh folder per case, composing to the same output name, keeps cases apart.
    for (const Case& c : cases) {
        ComposeFolder folder;
        folder.writeSong();
        folder.write("demo.json", description(c.nodes));
        EXPECT_FALSE(folder.compose("demo.json", "out.tyx")) << c.nodes;
        const auto errors = folder.errors();
        // ASSERT ensures errors[0] exists before it is read.
        ASSERT_FALSE(errors.empty()) << c.nodes;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
}

} // namespace
} // namespace tyx::test
