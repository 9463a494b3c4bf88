// Golden cases of the skinned models and bones, the fields, the object
// layer with its controller and the object grid.

#include "GoldenCase.h"
#include "demo/DemoBuilder.h"
#include "svg/Group.h"
#include "svg/Model.h"
#include "svg/fields/GridField.h"
#include "svg/fields/ImageField.h"
#include "svg/fields/ObjectGrid.h"
#include "svg/fields/ObjectLayer.h"
#include "svg/fields/ObjectLayerController.h"
#include "svg/skinning/SkinnedBone.h"
#include "svg/skinning/SkinnedModel.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::gen::golden {

namespace {

using core::Ref;
namespace make = demo::make;

// Allocates a default-constructed T held by a Ref and sets its name, so each node built here is
// named before any of its fields are filled in.
template <class T> Ref<T> node(const std::string& name) {
    Ref<T> n(new T);
    n->setName(name);
    return n;
}

// Each case in this file goes through here: the root becomes the scene "golden" and gets the same
// lane entry, addLaneEntry(0, "golden", 0, 16), so the cases differ only in their scene trees.
void addScene(demo::DemoBuilder& b, Ref<svg::Node> root) {
    b.addScene("golden", root);
    b.addLaneEntry(0, "golden", 0, 16);
}

// A strip of two curves bent by two bones with different reaches and
// falloffs, bound where they stand; the tip bone is animated.
Ref<svg::Group> skinnedScene() {
    auto root = make::group("root");
    auto skin = node<svg::SkinnedModel>("strip");
    // The five commands take 2 + 6 + 4 + 2 + 0 = 14 coordinates, matching the fourteen values
    // below: move to (100, 300), cubic to (400, 300) through (200, 250) and (300, 350), quad to
    // (600, 300) through (500, 260), line to (600, 340), then close.
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::CubicTo, vg::Path::QuadTo, vg::Path::LineTo,
                                vg::Path::ClosePath};
    const float coordinates[] = {100, 300, 200, 250, 300, 350, 400, 300, 500, 260, 600, 300, 600, 340};
    skin->path = make::path(commands, coordinates);
    skin->fillPaint = make::solid({0.2f, 0.6f, 0.3f, 1});
    skin->strokePaint = make::solid({0, 0, 0, 1});
    skin->strokeWidth = 3;
    auto base = node<svg::SkinnedBone>("base");
    base->boneRadius = 120;
    base->falloff = 1;
    base->transform().flags = svg::NodeTransform::HasTranslation;
    base->transform().translation = {150, 300};
    auto tip = node<svg::SkinnedBone>("tip");
    tip->boneRadius = 180;
    tip->falloff = 3;
    tip->transform().flags = svg::NodeTransform::HasTranslation;
    tip->transform().translation = {580, 310};
    // The tip's x stays at 580 while its y goes from 310 at key 0 to 380 at key 8. The base bone
    // has no controller, so it holds still while the tip pulls the strip's end.
    tip->addController(make::translate(make::constant(580), make::envelope({make::key(0, 310), make::key(8, 380)})));
    skin->appendChild(base);
    skin->appendChild(tip);
    root->appendChild(skin);
    // The tree is updated at time 0 before the bones are collected and bound. This way the bind
    // pose records the bones at their time-0 placement, with the tip at y 310.
    root->update(0);
    // Bones are collected only after both have been appended as children of the skin, and before
    // bindPose reads them.
    skin->collectBones();
    skin->bindPose();
    return root;
}

// A 12 x 12 square centred on the dot's own origin, spanning -6 to 6 on both axes.
Ref<svg::Model> dot(const std::string& name, math::Vec4 color) {
    auto model = make::model(name, make::rectangle(-6, -6, 12, 12), make::solid(color));
    return model;
}

// Two dots hidden under a group, drawn by the field or layer `replica`.
Ref<svg::Group> sourcesScene(Ref<svg::Node> replica, std::vector<Ref<svg::Drawable>>& sources) {
    auto root = make::group("root");
    auto hidden = make::group("sources");
    auto a = dot("a", {1, 0.5f, 0, 1});
    auto b = dot("b", {0, 0.5f, 1, 1});
    // The chained assignment gives both dots the translation flag; only the translations below
    // differ.
    a->transform().flags = b->transform().flags = svg::NodeTransform::HasTranslation;
    a->transform().translation = {212, 305};
    b->transform().translation = {431, 377};
    a->setFlag(svg::Node::Listed, false);
    b->setFlag(svg::Node::Listed, false);
    hidden->appendChild(a);
    hidden->appendChild(b);
    root->appendChild(hidden);
    root->appendChild(replica);
    // The out-parameter is filled last with the same two Refs that sit under "sources". Callers
    // pass the replica's own sources vector, so the replica refers to nodes that are also in the
    // tree.
    sources = {a, b};
    return root;
}

// Both class names build the same scene, since it holds one SkinnedModel and two SkinnedBones, and
// each name still gets a case of its own.
const Register skinnedModel("SkinnedModel", [](demo::DemoBuilder& b) { addScene(b, skinnedScene()); });
const Register skinnedBone("SkinnedBone", [](demo::DemoBuilder& b) { addScene(b, skinnedScene()); });

const Register imageField("ImageField", [](demo::DemoBuilder& b) {
    auto field = node<svg::ImageField>("image field");
    field->setGeometryScale(2);
    field->columns = 3;
    field->rows = 2;
    // Six values, one per cell of the 3 columns x 2 rows set above.
    field->values = {1, 0.25f, 0.75f, 0.5f, 0, 1};
    field->cellSize = {50, 40};
    field->minScale = 0.2f;
    field->maxScale = 0.9f;
    field->turn = 0.75f;
    field->radius = 18;
    addScene(b, sourcesScene(field, field->sources));
});

const Register gridField("GridField", [](demo::DemoBuilder& b) {
    auto field = node<svg::GridField>("grid field");
    field->setGeometryScale(0.5f);
    field->cellSize = {64, 48};
    field->minScale = 0.3f;
    field->maxScale = 1.7f;
    field->turn = -0.4f;
    field->radius = 20;
    // Fills whatever length spare has with 1, 4, 7, 10, …, so neighbouring bytes differ. The
    // uint8_t cast wraps the value modulo 256 once i reaches 85.
    for (size_t i = 0; i < field->spare.size(); ++i)
        field->spare[i] = uint8_t(i * 3 + 1);
    addScene(b, sourcesScene(field, field->sources));
});

// The ObjectLayer and ObjectLayerController cases share this layer, which has three objects of
// three numbers each.
Ref<svg::ObjectLayer> layer() {
    auto l = node<svg::ObjectLayer>("layer");
    l->setGeometryScale(3);
    l->objects = {{100, 80, 1.5f}, {640, 360, 0.5f}, {1000, 600, 2}};
    l->objectScale = 1.25f;
    l->fade = 0.35f;
    return l;
}

const Register objectLayer("ObjectLayer", [](demo::DemoBuilder& b) {
    auto l = layer();
    addScene(b, sourcesScene(l, l->sources));
});

const Register objectLayerController("ObjectLayerController", [](demo::DemoBuilder& b) {
    auto l = layer();
    Ref<svg::ObjectLayerController> controller(new svg::ObjectLayerController);
    // fade runs from 0 at key 0 to 0.9 at key 8. objectScale runs from 0.5 to 2 across keys 0 to
    // 16, the full span of the lane entry.
    controller->fade = make::envelope({make::key(0, 0), make::key(8, 0.9)});
    controller->objectScale = make::envelope({make::key(0, 0.5), make::key(16, 2)});
    l->addController(controller);
    addScene(b, sourcesScene(l, l->sources));
});

const Register objectGrid("ObjectGrid", [](demo::DemoBuilder& b) {
    auto root = make::group("root");
    auto grid = node<svg::ObjectGrid>("object grid");
    grid->columns = 7;
    grid->rows = 5;
    grid->spacing = 36;
    // The grid is stored with Visible cleared, so this case also carries that flag state.
    grid->setFlag(svg::Node::Visible, false);
    root->appendChild(grid);
    addScene(b, root);
});

} // namespace

} // namespace tyx::gen::golden
