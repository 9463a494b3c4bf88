/*
 * Assembles one demo scene named "repeaters" under a root group and hands it to a DemoPlayer
 * through a DemoBuilder. A small dot model and a three-point track are the shared inputs. Each
 * repeater, transformer, sequence and graph node below either references them as sources or builds
 * its own paths, and some of these nodes also get a controller. Every node is appended to the same
 * root. That root is then registered as a scene and placed on lane 0.
 */
#include "RepeaterDemoFixture.h"

#include "demo/DemoBuilder.h"
#include "math/Mat3.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/graphs/PathSequence.h"
#include "svg/graphs/PathSequenceController.h"
#include "svg/graphs/SpiderGraph.h"
#include "svg/repeaters/Clone.h"
#include "svg/repeaters/DrawTransformer.h"
#include "svg/repeaters/GridClone.h"
#include "svg/repeaters/GridCloneController.h"
#include "svg/repeaters/MultiTransformer.h"
#include "svg/repeaters/PathClone.h"
#include "svg/repeaters/PathCloneController.h"
#include "svg/repeaters/PathTransformer.h"
#include "svg/repeaters/RadialClone.h"
#include "svg/repeaters/RadialCloneController.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::test {

using core::Ref;
using namespace demo;

// Everything built here is owned through Ref handles held by root, so the local handles may go out
// of scope once the function returns.
void buildRepeaterDemo(DemoPlayer& player) {
    DemoBuilder builder(player);
    auto root = make::group("root");
    auto dot = make::model("dot", make::circle({0, 0}, 6), make::solid({1, 0.5f, 0, 1}));
    auto track =
        make::model("track", make::polygon({{0, 0}, {200, 40}, {400, 0}}), nullptr, make::solid({0, 0, 0, 1}), 2);
    // The dot and the track are drawn directly from root and are also referenced as sources or
    // paths by nodes further down.
    root->appendChild(dot);
    root->appendChild(track);

    Ref<svg::Clone> clone(new svg::Clone);
    clone->setName("clone");
    // The clone is itself used later as a source by the radial and draw-transformer nodes, so
    // repeaters are nested here.
    clone->source = dot;
    root->appendChild(clone);

    Ref<svg::RadialClone> radial(new svg::RadialClone);
    radial->setName("radial");
    radial->count = 12;
    radial->radius = 80;
    radial->sources = {dot, clone};
    Ref<svg::RadialCloneController> radialControl(new svg::RadialCloneController);
    // The controller's count goes from 6 at key 0 to 24 at key 8. The static count is 12, and the
    // static radius of 80 sits beside a constant radius of 90 on the controller.
    radialControl->count = make::envelope({make::key(0, 6), make::key(8, 24)});
    radialControl->radius = make::constant(90);
    radial->addController(radialControl);
    // Bounds are computed only after the sources and controller have been attached.
    radial->computeBounds();
    root->appendChild(radial);

    Ref<svg::PathClone> pathClone(new svg::PathClone);
    pathClone->setName("marchers");
    pathClone->pathModel = track;
    // The scale keys at 0 and 400 span the same range as the track's x coordinates.
    pathClone->scaleEnvelope = make::envelope({make::key(0, 0.5), make::key(400, 2)});
    pathClone->count = 10;
    pathClone->spacing = 40;
    // With Repeat, 10 copies spaced 40 apart cover 10 × 40 = 400 units, matching the controller's
    // offset sweep from 0 to 400.
    pathClone->wrapMode = svg::PathClone::Repeat;
    pathClone->sources = {dot};
    Ref<svg::PathCloneController> pathControl(new svg::PathCloneController);
    pathControl->offset = make::envelope({make::key(0, 0), make::key(8, 400)});
    pathClone->addController(pathControl);
    root->appendChild(pathClone);

    Ref<svg::GridClone> grid(new svg::GridClone);
    grid->setName("grid");
    grid->columns = 5;
    grid->rows = 3;
    // The grid has 5 × 3 = 15 cells, while its controller varies the column count from 2 to 6.
    grid->cellSpacing = {20, 30};
    grid->sources = {dot};
    Ref<svg::GridCloneController> gridControl(new svg::GridCloneController);
    gridControl->columns = make::envelope({make::key(0, 2), make::key(8, 6)});
    grid->addController(gridControl);
    root->appendChild(grid);

    Ref<svg::PathTransformer> pathTransformer(new svg::PathTransformer);
    pathTransformer->setName("path transformer");
    pathTransformer->setGridSize(4, 2);
    pathTransformer->pathA = make::polygon({{0, 0}, {100, 0}, {100, 100}});
    pathTransformer->pathB = make::circle({0, 0}, 50);
    pathTransformer->phaseA = make::envelope({make::key(0, 0), make::key(8, 1)});
    // The paths are measured after both pathA and pathB are assigned.
    pathTransformer->measurePaths();
    // The source list deliberately holds a null entry next to the dot.
    pathTransformer->sources = {dot, nullptr};
    root->appendChild(pathTransformer);

    Ref<svg::MultiTransformer> multi(new svg::MultiTransformer);
    multi->setName("multi");
    multi->stageCount = 2;
    multi->stagePaths[0] = make::circle({0, 0}, 100);
    multi->stageEnvelopes[0] = make::envelope({make::key(0, 0), make::key(8, 600)});
    multi->stagePaths[1] = make::polygon({{0, 0}, {0, 30}});
    multi->stageEnvelopes[1] = make::constant(10);
    // Five identity matrices give five instances. Both stage arrays are filled at indices 0 and 1,
    // matching stageCount.
    multi->instances.assign(5, math::Mat3::identity());
    multi->timeStep = 0.5;
    multi->timeScale = 2;
    multi->sources = {dot};
    root->appendChild(multi);

    Ref<svg::DrawTransformer> drawTransformer(new svg::DrawTransformer);
    drawTransformer->setName("draw transformer");
    drawTransformer->setGridSize(6, 4);
    drawTransformer->polar = true;
    drawTransformer->extent = {120, 1};
    drawTransformer->sources = {clone};
    root->appendChild(drawTransformer);

    Ref<svg::PathSequence> sequence(new svg::PathSequence);
    sequence->setName("flip-book");
    sequence->frameDuration = 0.5f;
    sequence->sequenceMode = svg::PathSequence::PingPong;
    // Frame radii are 5 + 5·i, giving 5, 10 and 15.
    for (int i = 0; i < 3; ++i)
        sequence->appendChild(make::model("frame", make::circle({0, 0}, 5.0f + 5 * i), make::solid({0, 0, 1, 1})));
    Ref<svg::PathSequenceController> sequenceControl(new svg::PathSequenceController);
    // The controller supplies a constant 0.25 beside the static frameDuration of 0.5.
    sequenceControl->frameDuration = make::constant(0.25);
    sequence->addController(sequenceControl);
    root->appendChild(sequence);

    auto a = make::group("a"), b = make::group("b"), c = make::group("c");
    a->transform().translation = {0, 0};
    b->transform().translation = {100, 0};
    // The three groups form a triangle at (0,0), (100,0) and (50,80), and the edges a→b, b→c, c→a
    // close it.
    c->transform().translation = {50, 80};
    root->appendChild(a);
    root->appendChild(b);
    root->appendChild(c);
    Ref<svg::SpiderGraph> graph(new svg::SpiderGraph);
    graph->setName("web");
    graph->addEdge(a, b, 0, 2);
    graph->addEdge(b, c, 1, 3);
    graph->addEdge(c, a, 2, 4);
    root->appendChild(graph);

    // The scene name must match the one used in the lane entry below.
    builder.addScene("repeaters", root);
    builder.addLaneEntry(0, "repeaters", 0, 64);
}

} // namespace tyx::test
