#include <gtest/gtest.h>

#include "../vg/ContextGLFixture.h"
#include "svg/Model.h"
#include "svg/fields/GridField.h"
#include "svg/fields/ObjectLayer.h"
#include "vg/Paint.h"
#include "vg/Path.h"

namespace tyx::svg {
namespace {

using core::Ref;
using vg::test::Rgba;

// A square of half-size 10 around (0, 0), filled with `color`, placed at `at`.
Ref<Model> square(math::Vec4 color, math::Vec2 at) {
    Ref<vg::Path> path(new vg::Path);
    const uint8_t commands[] = {vg::Path::MoveTo, vg::Path::LineTo, vg::Path::LineTo, vg::Path::LineTo,
                                vg::Path::ClosePath};
    const float coordinates[] = {-10, -10, 10, -10, 10, 10, -10, 10};
    EXPECT_TRUE(path->setData(commands, coordinates));
    Ref<Model> model(new Model);
    model->setPath(path);
    model->fillPaint = new vg::Paint;
    model->fillPaint->setColor(color);
    model->transform().flags = NodeTransform::HasTranslation;
    model->transform().translation = at;
    model->update(0);
    return model;
}

class FieldsGLTest : public vg::test::ContextGLTest {};

TEST_F(FieldsGLTest, ObjectLayerFadesItsCopiesAsItsColourScaleSays) {
    auto source = square({1, 0.5f, 0, 1}, {0, 0});
    Ref<ObjectLayer> layer(new ObjectLayer);
    layer->fade = 0.25f;
    layer->objects = {{200, 200, 1}, {400, 200, 2}};
    layer->sources = {source};
    const vg::test::Frame frame = render([&](vg::Context& c) { layer->draw(c, math::Mat3(), layer->transform()); });
    // Premultiplied source colour times 1 - fade in all four channels, over
    // a transparent black target.
    const Rgba faded = vg::test::toRgba({0.75f, 0.375f, 0, 0.75f});
    for (auto [x, y] : {std::pair{200, 200}, std::pair{400, 200}, std::pair{417, 217}})
        EXPECT_TRUE(vg::test::near(frame.at(x, y), faded, 2)) << x << " " << vg::test::show(frame.at(x, y));
    EXPECT_TRUE(vg::test::near(frame.at(215, 200), Rgba{0, 0, 0, 0}, 0)); // outside the unscaled copy
    EXPECT_FALSE(context().colorXformEnabled);
}

TEST_F(FieldsGLTest, GridFieldDrawsCopiesAtTheirGridScale) {
    // Cells of 100 and radius 40: a source 20 from its grid point is drawn
    // at half size (half-size 5), one 50 away at full size (half-size 10).
    auto half = square({1, 1, 1, 1}, {320, 200});
    auto full = square({1, 1, 1, 1}, {650, 250});
    Ref<GridField> field(new GridField);
    field->cellSize = {100, 100};
    field->radius = 40;
    field->sources = {half, full};
    const vg::test::Frame frame = render([&](vg::Context& c) { field->draw(c, math::Mat3(), field->transform()); });
    const Rgba white{255, 255, 255, 255}, clear{0, 0, 0, 0};
    EXPECT_TRUE(vg::test::near(frame.at(323, 203), white, 2)) << vg::test::show(frame.at(323, 203));
    EXPECT_TRUE(vg::test::near(frame.at(327, 200), clear, 2)) << vg::test::show(frame.at(327, 200));
    EXPECT_TRUE(vg::test::near(frame.at(658, 250), white, 2)) << vg::test::show(frame.at(658, 250));
    EXPECT_TRUE(vg::test::near(frame.at(662, 250), clear, 2)) << vg::test::show(frame.at(662, 250));
}

} // namespace
} // namespace tyx::svg
