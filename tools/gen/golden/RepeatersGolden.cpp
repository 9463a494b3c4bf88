// Golden cases of the drawables that draw others (clones, transformers) and
// of the path sequences and spider graphs.
#include "GoldenCase.h"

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

namespace tyx::gen::golden {
namespace {

using core::Ref;
namespace make = demo::make;

// The drawable that every repeater case points at; callers also place it in the scene themselves,
// so it exists there as an ordinary node as well as the target of the repeater's pointer.
Ref<svg::Model> dot() { return make::model("dot", make::circle({0, 0}, 6), make::solid({0.9f, 0.4f, 0.1f, 1})); }

// Two linear keys, `from` at time 0 and `to` at time 8; callers pass different ends for each
// field, so an envelope stored under the wrong field reads back with visibly wrong numbers.
Ref<math::Envelope> ramp(double from, double to) { return make::envelope({make::key(0, from), make::key(8, to)}); }

// A scene "golden" with `dot` first, then `node`, shown on lane 0.
void addScene(demo::DemoBuilder& b, Ref<svg::Model> source, Ref<svg::Node> node) {
    // Builds the scene by hand rather than through a shared helper because the source has to go in
    // as a sibling of the node that refers to it.
    auto root = make::group("root");
    root->appendChild(source);
    root->appendChild(node);
    b.addScene("golden", root);
    // One lane entry is enough for the scene to be shown; every case in this file uses lane 0 with
    // the same 0 and 16.
    b.addLaneEntry(0, "golden", 0, 16);
}

// Each field differs from the others (count 7, angles 0.25 to 3, radius 50, scale 2), so two
// fields swapped in the stream give a different summary.
Ref<svg::RadialClone> radialOf(Ref<svg::Drawable> source) {
    Ref<svg::RadialClone> radial(new svg::RadialClone);
    radial->setName("radial");
    radial->setGeometryScale(2);
    radial->count = 7;
    radial->startAngle = 0.25f;
    radial->endAngle = 3;
    radial->radius = 50;
    radial->sources = {source};
    // Runs after count, angles, radius and sources are set, so whatever it derives from them sees
    // their final values.
    radial->computeBounds();
    return radial;
}

// The caller must also put `track` in the scene, because the clone only points at it; both callers
// append it to root before the clone.
Ref<svg::PathClone> pathCloneOn(Ref<svg::Model> track, Ref<svg::Drawable> source) {
    Ref<svg::PathClone> clone(new svg::PathClone);
    clone->setName("marchers");
    clone->setGeometryScale(1.5f);
    clone->pathModel = track;
    // The scale grows from 0.5 at time 0 to 2 at time 8.
    clone->scaleEnvelope = ramp(0.5, 2);
    clone->count = 9;
    clone->offset = 3.5;
    clone->spacing = 12;
    // PingPong is chosen so the stored wrap mode differs from a plain default.
    clone->wrapMode = svg::PathClone::PingPong;
    clone->sources = {source};
    return clone;
}

// A 4 by 3 grid gives 12 copies; the cell spacing is 15 across and 25 down, unequal so swapped
// axes show.
Ref<svg::GridClone> gridOf(Ref<svg::Drawable> source) {
    Ref<svg::GridClone> grid(new svg::GridClone);
    grid->setName("grid");
    grid->setGeometryScale(0.5f);
    grid->cellSpacing = {15, 25};
    grid->columns = 4;
    grid->rows = 3;
    grid->sources = {source};
    return grid;
}

// Three frames whose rectangles are 10, 15 and 20 wide (10 + 5 * i), so frames stored out of order
// change the summary.
Ref<svg::PathSequence> flipBook() {
    Ref<svg::PathSequence> sequence(new svg::PathSequence);
    sequence->setName("flip-book");
    sequence->setGeometryScale(3);
    sequence->sequenceStart = 1.5f;
    sequence->frameDuration = 0.75f;
    sequence->sequenceMode = svg::PathSequence::Repeat;
    for (int i = 0; i < 3; ++i)
        sequence->appendChild(
            make::model("frame", make::rectangle(0, 0, 10.0f + 5 * i, 10), make::solid({0, 0, 1, 1})));
    return sequence;
}

static const Register clone("Clone", [](demo::DemoBuilder& b) {
    auto source = dot();
    Ref<svg::Clone> node(new svg::Clone);
    node->setName("clone");
    node->source = source;
    // The translation flag is set together with the value so the transform carries a translation
    // that is not the default.
    node->transform().flags = svg::NodeTransform::HasTranslation;
    node->transform().translation = {40, 20};
    addScene(b, source, node);
});

static const Register radialClone("RadialClone", [](demo::DemoBuilder& b) {
    auto source = dot();
    addScene(b, source, radialOf(source));
});

static const Register radialCloneController("RadialCloneController", [](demo::DemoBuilder& b) {
    auto source = dot();
    auto radial = radialOf(source);
    // The controller's four ramps sit on top of a radial clone whose own fields are already set,
    // so both the clone's and the controller's values are stored.
    Ref<svg::RadialCloneController> controller(new svg::RadialCloneController);
    controller->count = ramp(3, 12);
    controller->startAngle = ramp(0, 1);
    controller->endAngle = ramp(6, 4);
    controller->radius = ramp(20, 90);
    radial->addController(controller);
    addScene(b, source, radial);
});

// Needs a third child, the track, so it builds its own root instead of calling addScene; the track
// goes first, then the source, then the clone that points at both.
static const Register pathClone("PathClone", [](demo::DemoBuilder& b) {
    auto source = dot();
    auto root = make::group("root");
    auto track = make::model("track", make::polygon({{0, 0}, {100, 30}, {200, 0}}), nullptr, make::solid({0, 0, 0, 1}));
    root->appendChild(track);
    root->appendChild(source);
    root->appendChild(pathCloneOn(track, source));
    b.addScene("golden", root);
    b.addLaneEntry(0, "golden", 0, 16);
});

static const Register pathCloneController("PathCloneController", [](demo::DemoBuilder& b) {
    auto source = dot();
    auto root = make::group("root");
    // A circular track here rather than the polygon, so the two path-clone cases store different
    // path shapes.
    auto track = make::model("track", make::circle({0, 0}, 60), nullptr, make::solid({0, 0, 0, 1}));
    auto clone = pathCloneOn(track, source);
    Ref<svg::PathCloneController> controller(new svg::PathCloneController);
    controller->count = ramp(2, 20);
    controller->offset = ramp(0, 100);
    controller->spacing = ramp(5, 15);
    clone->addController(controller);
    root->appendChild(track);
    root->appendChild(source);
    root->appendChild(clone);
    b.addScene("golden", root);
    b.addLaneEntry(0, "golden", 0, 16);
});

static const Register gridClone("GridClone", [](demo::DemoBuilder& b) {
    auto source = dot();
    addScene(b, source, gridOf(source));
});

static const Register gridCloneController("GridCloneController", [](demo::DemoBuilder& b) {
    auto source = dot();
    auto grid = gridOf(source);
    Ref<svg::GridCloneController> controller(new svg::GridCloneController);
    // Columns rise from 1 to 6 while rows fall from 4 to 2, so the two ramps cannot be mistaken
    // for each other.
    controller->columns = ramp(1, 6);
    controller->rows = ramp(4, 2);
    controller->spacingX = ramp(10, 30);
    controller->spacingY = ramp(30, 10);
    grid->addController(controller);
    addScene(b, source, grid);
});

static const Register pathTransformer("PathTransformer", [](demo::DemoBuilder& b) {
    auto source = dot();
    Ref<svg::PathTransformer> node(new svg::PathTransformer);
    node->setName("path transformer");
    node->setGeometryScale(1.25f);
    // The grid is 5 by 2 with an extent of 0.5 by 0.75, giving unequal pairs so swapped components
    // show.
    node->setGridSize(5, 2);
    node->extent = {0.5f, 0.75f};
    node->pathA = make::polygon({{0, 0}, {120, 0}, {120, 60}});
    node->pathB = make::circle({0, 0}, 40);
    // Each path's phase, scale and scale offset mixes ramps and constants in a different pattern
    // for A and B, so a mix-up between the six envelopes shows.
    node->phaseA = ramp(0, 1);
    node->phaseB = make::constant(0.25);
    node->scaleA = ramp(1, 2);
    node->scaleB = make::constant(0.5);
    node->scaleOffsetA = make::constant(0.1);
    node->scaleOffsetB = ramp(0, 0.5);
    // Called once both paths are in place.
    node->measurePaths();
    // The second source slot is set to null, so the golden file holds one set and one empty
    // reference.
    node->sources = {source, nullptr};
    addScene(b, source, node);
});

static const Register multiTransformer("MultiTransformer", [](demo::DemoBuilder& b) {
    auto source = dot();
    Ref<svg::MultiTransformer> node(new svg::MultiTransformer);
    node->setName("multi");
    node->setGeometryScale(0.75f);
    // Two stages, matching the two path and envelope slots filled below.
    node->stageCount = 2;
    node->stagePaths[0] = make::circle({0, 0}, 80);
    node->stageEnvelopes[0] = ramp(0, 500);
    node->stagePaths[1] = make::polygon({{0, 0}, {0, 40}, {20, 40}});
    node->stageEnvelopes[1] = make::constant(15);
    // Six identity matrices, so the instance list is stored with a count above zero.
    node->instances.assign(6, math::Mat3::identity());
    node->timeStep = 0.375;
    node->timeScale = 1.5;
    node->sources = {source};
    addScene(b, source, node);
});

static const Register drawTransformer("DrawTransformer", [](demo::DemoBuilder& b) {
    auto source = dot();
    Ref<svg::DrawTransformer> node(new svg::DrawTransformer);
    node->setName("draw transformer");
    node->setGeometryScale(2.5f);
    node->setGridSize(6, 3);
    node->extent = {100, 0.5f};
    node->polar = true;
    // Only the Rotation and ColumnPhase slots get envelopes; the other slots keep whatever the
    // class starts with.
    node->envelopes[svg::DrawTransformer::Rotation] = ramp(0, 3);
    node->envelopes[svg::DrawTransformer::ColumnPhase] = ramp(0, 2);
    node->sources = {source};
    addScene(b, source, node);
});

// A path sequence has no separate source, so root holds only the sequence.
static const Register pathSequence("PathSequence", [](demo::DemoBuilder& b) {
    auto root = make::group("root");
    root->appendChild(flipBook());
    b.addScene("golden", root);
    b.addLaneEntry(0, "golden", 0, 16);
});

static const Register pathSequenceController("PathSequenceController", [](demo::DemoBuilder& b) {
    auto root = make::group("root");
    auto sequence = flipBook();
    Ref<svg::PathSequenceController> controller(new svg::PathSequenceController);
    controller->sequenceStart = ramp(0, 2);
    // Frame duration falls from 0.5 to 0.125 while the start rises from 0 to 2, opposite
    // directions for the two ramps.
    controller->frameDuration = ramp(0.5, 0.125);
    sequence->addController(controller);
    root->appendChild(sequence);
    b.addScene("golden", root);
    b.addLaneEntry(0, "golden", 0, 16);
});

static const Register spiderGraph("SpiderGraph", [](demo::DemoBuilder& b) {
    auto root = make::group("root");
    auto a = make::group("a"), c = make::group("c");
    a->transform().translation = {10, 20};
    c->transform().translation = {200, 120};
    // Both groups are added to root before the graph, so the nodes its edges point at are in the
    // scene.
    root->appendChild(a);
    root->appendChild(c);
    Ref<svg::SpiderGraph> graph(new svg::SpiderGraph);
    graph->setName("web");
    graph->strokeWidth = 3;
    // Two edges in opposite directions with different numbers (0.5, 4 and 2, 2.5), so swapped ends
    // or swapped values change the summary.
    graph->addEdge(a, c, 0.5, 4);
    graph->addEdge(c, a, 2, 2.5);
    root->appendChild(graph);
    b.addScene("golden", root);
    b.addLaneEntry(0, "golden", 0, 16);
});

} // namespace
} // namespace tyx::gen::golden
