/*
 * Tests that compose descriptions of repeater, sequence and graph nodes build the expected scene
 * objects. Each test writes a song, SVG frame files and a demo.json into a ComposeFolder, then
 * builds it through BuiltDemo and looks nodes up by name with find<T>. The first test checks how
 * names, numbers and animate blocks become links, fields and controllers. It then plays the scene,
 * saves it and loads the result into a fresh player. The second test checks that each malformed
 * description fails with a message containing the expected text.
 */
#include <gtest/gtest.h>

#include "ComposeFixture.h"
#include "compose/Compose.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/DrawableGroup.h"
#include "svg/Model.h"
#include "svg/Renderer.h"
#include "svg/System.h"
#include "svg/graphs/PathSequence.h"
#include "svg/graphs/SpiderGraph.h"
#include "svg/repeaters/Clone.h"
#include "svg/repeaters/DrawTransformer.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/MultiTransformer.h"
#include "svg/repeaters/PathClone.h"
#include "svg/repeaters/PathTransformer.h"
#include "svg/repeaters/RadialClone.h"
#include "vg/Path.h"

namespace tyx::test {
namespace {

using Built = BuiltDemo;

// Joins every diagnostic, formatted and one per line, so a failed assertion prints all of them and
// not just the first.
std::string messages(const compose::Diagnostics& diagnostics) {
    std::string text;
    for (const auto& m : diagnostics.messages())
        text += compose::Diagnostics::format(m) + "\n";
    return text;
}

// A 20 x 20 document holding one 10 x 10 rect with id "box". The sequence uses it whole as one
// frame and, by id, as another frame; the pathTransformer uses the rect as a path.
const char* const frameSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">
  <g><rect id="box" x="0" y="0" width="10" height="10" fill="red"/></g></svg>)";

TEST(RepeatersDescription, EveryNodeTypeIsBuilt) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("f1.svg", frameSvg);
    folder.write("f2.svg", frameSvg);
    // The node list covers every repeater type. Several nodes refer to earlier ones by name: c
    // clones dot, r repeats both dot and c, and dt repeats the grid g.
    folder.write("demo.json", description(R"([
      {"type": "model", "name": "dot", "path": "M-5 -5 H5 V5 H-5 Z"},
      {"type": "model", "name": "track", "path": "M0 0 L100 0"},
      {"type": "clone", "name": "c", "source": "dot", "translate": [10, 0]},
      {"type": "radialClone", "name": "r", "sources": ["dot", "c"], "count": 6, "radius": 40,
       "startAngle": 90, "animate": {"count": [[0, 3], [8, 12]], "radius": 50}},
      {"type": "pathClone", "name": "p", "sources": ["dot"], "model": "track", "count": 4, "spacing": 20,
       "wrap": "repeat", "scaleAlong": [[0, 1], [100, 2]], "animate": {"offset": [[0, 0], [8, 100]]}},
      {"type": "pathClone", "name": "p2", "sources": ["dot"], "path": "M0 0 V50", "count": 2},
      {"type": "gridClone", "name": "g", "sources": ["dot"], "columns": 3, "rows": 2, "spacing": [10, 20],
       "animate": {"columns": [[0, 1], [8, 5]]}},
      {"type": "pathTransformer", "name": "pt", "sources": ["dot"], "columns": 2, "rows": 3,
       "pathA": "M0 0 H100", "pathB": {"file": "f1.svg", "id": "box"}, "phaseA": [[0, 0], [8, 1]]},
      {"type": "multiTransformer", "name": "mt", "sources": ["dot"], "copies": 4, "timeStep": 2,
       "stages": [{"path": "M0 0 H50", "distance": [[0, 0], [8, 50]]}]},
      {"type": "drawTransformer", "name": "dt", "sources": ["g"], "columns": 4, "rows": 2, "polar": true,
       "extent": [50, 1], "rotation": [[0, 0], [1, 3]]},
      {"type": "sequence", "name": "s", "frames": ["f1.svg", {"file": "f2.svg", "id": "box"}],
       "frameDuration": 2, "mode": "pingpong", "animate": {"start": 4}},
      {"type": "group", "name": "a", "translate": [0, 0]},
      {"type": "group", "name": "b", "translate": [50, 50]},
      {"type": "spiderGraph", "name": "web", "edges": [["a", "b", 0, 4]], "strokeWidth": 2}
    ])"));
    Built built(folder.file("demo.json"));
    // On failure, the diagnostics are printed so the broken node can be seen.
    ASSERT_TRUE(built.ok) << messages(built.diagnostics);
    auto* clone = built.find<svg::Clone>("c");
    ASSERT_TRUE(clone);
    // Names are resolved to the built objects, so this compares pointers and not copies.
    EXPECT_EQ(clone->source.get(), built.find<svg::Model>("dot"));
    auto* radial = built.find<svg::RadialClone>("r");
    ASSERT_TRUE(radial);
    // Sources keep their written order, and a repeater may itself be a source: index 1 is the
    // clone c.
    EXPECT_EQ(radial->sources[1].get(), clone);
    // Angles are written in degrees and stored in radians: 90 · π / 180 ≈ 1.5707964.
    EXPECT_NEAR(radial->startAngle, 1.5707964f, 1e-6f);
    // One animate block gives a single controller, even though it drives both count and radius.
    EXPECT_EQ(radial->controllers().size(), 1u);
    auto* path = built.find<svg::PathClone>("p");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->pathModel.get(), built.find<svg::Model>("track"));
    // The envelope is keyed by distance, so 50 lies halfway between [0, 1] and [100, 2], giving
    // 1.5.
    EXPECT_EQ(path->scaleEnvelope->evaluate(50), 1.5); // a distance, not a time
    // p2 writes an inline "path" instead of naming a model, so the builder still makes a path
    // model for it.
    auto* hidden = built.find<svg::PathClone>("p2");
    ASSERT_TRUE(hidden && hidden->pathModel);
    // That generated model only guides the clones and is not drawn itself.
    EXPECT_FALSE(hidden->pathModel->hasFlag(svg::Node::Visible));
    auto* grid = built.find<svg::GridClone>("g");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns, 3);
    EXPECT_EQ(grid->cellSpacing, math::Vec2(10, 20));
    auto* pt = built.find<svg::PathTransformer>("pt");
    ASSERT_TRUE(pt);
    // 2 columns × 3 rows gives 6 instances.
    EXPECT_EQ(pt->instances.size(), 6u);
    EXPECT_NEAR(pt->lengthB, 40, 1e-3); // the outline of the 10 x 10 box
    auto* mt = built.find<svg::MultiTransformer>("mt");
    ASSERT_TRUE(mt);
    EXPECT_EQ(mt->stageCount, 1u);
    // "copies": 4 gives four instances, and the single entry in "stages" gives stageCount 1.
    EXPECT_EQ(mt->instances.size(), 4u);
    auto* dt = built.find<svg::DrawTransformer>("dt");
    ASSERT_TRUE(dt);
    EXPECT_TRUE(dt->polar);
    EXPECT_EQ(dt->sources[0].get(), grid);
    auto* sequence = built.find<svg::PathSequence>("s");
    ASSERT_TRUE(sequence);
    // Only DrawableGroup children are counted: one per frame, whether the frame is a whole file
    // (f1.svg) or a single element picked by id (box in f2.svg).
    int frames = 0;
    for (svg::Node* f = sequence->firstChild(); f; f = f->nextSibling())
        frames += dynamic_cast<svg::DrawableGroup*>(f) ? 1 : 0;
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(sequence->sequenceMode, svg::PathSequence::PingPong);
    auto* web = built.find<svg::SpiderGraph>("web");
    ASSERT_TRUE(web);
    ASSERT_EQ(web->edges.size(), 1u);
    // Edge endpoints are given as names and resolved to nodes, so "b" is reached through the
    // pointer.
    EXPECT_EQ(web->edges[0].to->name(), "b");

    // The scene plays and the demo file loads back.
    svg::Renderer* scene = built.player.system().findRenderer("main");
    // Steps in half seconds up to 15.5, past every keyframe (the last is at 8), so each animated
    // controller is evaluated across and beyond its range.
    for (double t = 0; t < 16; t += 0.5)
        scene->update(t);
    // The saved file must load into a new player with its own config, which checks that every node
    // type round-trips.
    ASSERT_TRUE(built.player.save(folder.file("out.tyx")));
    demo::DemoConfig config;
    demo::DemoPlayer loaded(&config);
    EXPECT_TRUE(loaded.load(folder.file("out.tyx")));
    loaded.reset();
}

// Each case pairs a faulty node list with a piece of text its error must contain. Matching a
// substring keeps the test stable if the wording around it changes.
TEST(RepeatersDescription, MistakesAreClearErrors) {
    const struct {
        const char* nodes;
        const char* message;
    } cases[] = {
        {R"([{"type": "clone", "source": "nobody"}])", "no node named \"nobody\""},
        {R"([{"type": "group", "name": "g"}, {"type": "clone", "source": "g"}])", "is not drawn"},
        {R"([{"type": "pathClone", "sources": []}])", "either \"model\""},
        {R"([{"type": "gridClone", "sources": [], "columns": 2000, "rows": 2000}])", "cells"},
        {R"([{"type": "radialClone", "sources": [], "count": 5000000}])", "must lie between"},
        {R"([{"type": "multiTransformer", "sources": [], "stages": []}])", "1 to 8 stages"},
        {R"([{"type": "spiderGraph", "edges": [["a"]]}])", "[from, to, begin, end]"},
        {R"([{"type": "sequence", "frames": []}])", "list of frames"},
    };
    // A fresh folder for each case keeps one case's files out of the next.
    for (const auto& c : cases) {
        ComposeFolder folder;
        folder.writeSong();
        folder.write("demo.json", description(c.nodes));
        Built built(folder.file("demo.json"));
        // Streaming the node list names the case that failed. The gridClone case asks for 2000 ×
        // 2000 = 4,000,000 cells and the radialClone case for 5,000,000 copies; both must be
        // refused.
        EXPECT_FALSE(built.ok) << c.nodes;
        EXPECT_NE(messages(built.diagnostics).find(c.message), std::string::npos) << c.nodes << "\n"
                                                                                  << messages(built.diagnostics);
    }
}

} // namespace
} // namespace tyx::test
