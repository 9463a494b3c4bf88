/*
 * Tests for the image field, grid field and object layer nodes, their controller, and the field
 * math helpers. Sources are Recorder nodes that log each draw's world matrix and the context's
 * colour transform, so placement and fading can be checked on a bare vg::Context without
 * rendering. expectPlacedAt compares a logged matrix with a double-precision scale and turn about
 * the source's centre. Further tests cover pass-through when no grid can be used, bounds and
 * source hiding, what clones keep, the cycle and copy budget whose warning goes to a per-test log
 * file, and stream round trips, including truncated input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SceneFixtures.h"
#include "core/Log.h"
#include "support/TempDir.h"
#include "svg/Renderer.h"
#include "svg/fields/FieldMath.h"
#include "svg/fields/GridField.h"
#include "svg/fields/ImageField.h"
#include "svg/fields/ObjectGrid.h"
#include "svg/fields/ObjectLayer.h"
#include "svg/fields/ObjectLayerController.h"
#include "svg/fields/ReplicaScope.h"
#include "vg/Context.h"

namespace tyx::svg {
namespace {

using core::Ref;
using math::Mat3;
using math::Vec2;

// One logged draw: the drawing node, the world matrix it was given, and the context's colour
// transform at that moment.
struct Drawn {
    const Node* node;
    Mat3 world;
    math::Vec4 colorScale;
    math::Vec4 colorBias;
    bool colorEnabled;
};

// A drawable that writes down every draw it receives.
class Recorder : public test::TestShape {
public:
    // The log is not owned. The vector must outlive the recorder and every clone of it.
    explicit Recorder(std::vector<Drawn>* log) : log_(log) {}
    // Ignores the parent matrix and records the transform passed in, since a field passes its
    // computed matrix there.
    void draw(vg::Context& context, const Mat3&, const NodeTransform& t) override {
        log_->push_back({this, t.worldMatrix, context.colorXformScale, context.colorXformBias, context.colorXformEnabled});
    }
    // The clone writes to the same log, so draws by copies land in the vector the test reads.
    // copyTo carries the base node state across.
    Ref<Node> clone() const override {
        Ref<Recorder> copy(new Recorder(log_));
        copyTo(*copy);
        return copy;
    }

private:
    std::vector<Drawn>* log_;
};

// A source whose geometry is the box of half-size 1 around (0, 0), placed
// with its centre at `at`.
Ref<Recorder> sourceAt(std::vector<Drawn>& log, Vec2 at) {
    // The bounds box has half-size 1, so the centre in local space is (0, 0). update(0) turns the
    // translation into worldMatrix = translation(at).
    Ref<Recorder> r(new Recorder(&log));
    r->setLocalBounds(math::Box2({-1, -1}, {1, 1}));
    r->transform().flags = NodeTransform::HasTranslation;
    r->transform().translation = at;
    r->update(0);
    return r;
}

// Doubles keep the reference positions free of float rounding, so the 1e-4 tolerance measures only
// the field's own error.
struct DPoint {
    double x, y;
};

// M (c + R(angle) scale (q - c)) in doubles, for M a translation by `at`
// (the source's matrix) and the centre c = (0, 0) in the source's space.
DPoint expectedPoint(Vec2 at, double scale, double angle, DPoint q) {
    // For example, at = (25, 30), scale 1, angle -0.8 and q = (1, 0) give (25 + cos 0.8, 30 - sin
    // 0.8).
    const double c = std::cos(angle), s = std::sin(angle);
    return {at.x + scale * (c * q.x - s * q.y), at.y + scale * (s * q.x + c * q.y)};
}

void expectPlacedAt(const Mat3& world, Vec2 at, double scale, double angle, const std::string& what) {
    // The four points include (-2, 3), off the axes, so both the linear part and the translation
    // of the matrix are checked.
    for (DPoint q : {DPoint{0, 0}, DPoint{1, 0}, DPoint{0, 1}, DPoint{-2, 3}}) {
        const DPoint e = expectedPoint(at, scale, angle, q);
        const Vec2 got = world.transformPoint({float(q.x), float(q.y)});
        EXPECT_NEAR(got.x, e.x, 1e-4) << what;
        EXPECT_NEAR(got.y, e.y, 1e-4) << what;
    }
}

class FieldsTest : public testing::Test {
protected:
    // Each test gets its own log file in a fresh temp dir, so logText sees only this test's
    // messages. The log is closed again in TearDown.
    void SetUp() override { core::Log::instance().open(dir.file("demo.log")); }
    void TearDown() override { core::Log::instance().close(); }
    std::string logText() { return test::readFile(dir.file("demo.log")); }
    test::TempDir dir;
    vg::Context context;
    std::vector<Drawn> drawn;
};

// Expected placement: the nearest grid point is round(centre / 10), v is the distance to it
// divided by the radius 5, the scale is w = min(1, v), and the turn is (1 - 2w) * turn.
TEST_F(FieldsTest, GridFieldScalesAndTurnsByGridDistance) {
    Ref<GridField> field(new GridField);
    field->cellSize = {10, 10};
    field->radius = 5;
    field->minScale = 0;
    field->maxScale = 1;
    field->turn = 0.8f;
    struct Case {
        Vec2 centre;
        bool drawn;
    };
    const Case cases[] = {
        {{20, 30}, false},     // on a grid point
        {{22.5f, 30}, true},   // 2.5 away: scale 0.5, no turn
        {{25, 30}, true},      // 5 away: scale 1, turned by -turn
        {{-27, 33}, true},     // sqrt(9 + 9) away
        {{31, 10.5f}, true},   // v = sqrt(1.25) / 5
        {{20.03f, 30}, false}, // v below 0.01
        {{4, 44}, true},       // 5.66 away: clamped to scale 1
    };
    for (const Case& c : cases) {
        drawn.clear();
        field->sources = {sourceAt(drawn, c.centre)};
        field->draw(context, Mat3(), field->transform());
        if (!c.drawn) {
            EXPECT_TRUE(drawn.empty()) << c.centre.x;
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << c.centre.x;
        // For (31, 10.5): the grid point is (3, 1), the offset is (1, 0.5), v = sqrt(1.25) / 5 ≈
        // 0.224, and the turn is (1 - 0.447) * 0.8 ≈ 0.442.
        const double gx = std::round(c.centre.x / 10.0), gy = std::round(c.centre.y / 10.0);
        const double v = std::hypot(c.centre.x - gx * 10, c.centre.y - gy * 10) / 5;
        const double w = std::min(1.0, v);
        expectPlacedAt(drawn[0].world, c.centre, w, (1 - 2 * w) * 0.8, "grid " + std::to_string(c.centre.x));
    }
}

// The cell value picks an entry by the grid coordinate modulo columns and rows and multiplies v by
// it. A value of 0 skips the copy. k is clamped to [minScale, maxScale], the scale is 2k, and the
// turn is (1 - 2k) * turn.
TEST_F(FieldsTest, ImageFieldWeighsByTheCellValue) {
    Ref<ImageField> field(new ImageField);
    field->columns = 2;
    field->rows = 2;
    field->values = {0, 1, 1, 0.6f};
    field->cellSize = {10, 10};
    field->radius = 5;
    field->minScale = 0.2f;
    field->maxScale = 0.7f;
    field->turn = 0.5f;
    struct Case {
        Vec2 centre;
        double value; // the cell's entry; 0 skips
    };
    const Case cases[] = {
        {{12.5f, 0}, 1},      // grid (1, 0): row 0, column 1
        {{-7.5f, 0}, 1},      // grid (-1, 0): the same cell
        {{2.5f, 0}, 0},       // grid (0, 0): weight 0
        {{2.5f, 10}, 1},      // grid (0, 1): row 1, column 0
        {{11.5f, 11}, 0.6},   // grid (1, 1)
        {{-31, -9.5f}, 0.6},  // grid (-3, -1): |-3| mod 2 = 1, row 1
        {{5, 0}, 1},          // 0.5 rounds away from zero: grid (1, 0), 5 away
        {{10.5f, 0}, 1},      // v = 0.1 < minScale: k = minScale
        {{13.95f, 0.1f}, 1},  // v near 0.79 > maxScale: k = maxScale
    };
    for (const Case& c : cases) {
        drawn.clear();
        auto source = sourceAt(drawn, c.centre);
        field->sources = {source};
        field->draw(context, Mat3(), field->transform());
        if (c.value == 0) {
            EXPECT_TRUE(drawn.empty()) << c.centre.x;
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << c.centre.x;
        // Rounds halves away from zero: 5 / 10 = 0.5 gives grid 1, and -0.75 gives -1.
        auto away = [](double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); };
        const double gx = away(c.centre.x / 10.0), gy = away(c.centre.y / 10.0);
        const double v = std::hypot(c.centre.x - gx * 10, c.centre.y - gy * 10) / 5 * c.value;
        // For (11.5, 11): the grid point is (1, 1), the distance is sqrt(3.25) ≈ 1.80, v = 0.36 *
        // 0.6 ≈ 0.216, so k is 0.216, the scale ≈ 0.433 and the turn ≈ 0.284.
        const double k = v < 0.2 ? 0.2 : std::min(0.7, v);
        expectPlacedAt(drawn[0].world, c.centre, 2 * k, (1 - 2 * k) * 0.5, "image " + std::to_string(c.centre.x));
    }

    // v = 0.3 with minScale 0.5: k = 0.5, scale 1 and no turn.
    field->minScale = 0.5f;
    field->maxScale = 1;
    // All values are 1, so the cell value leaves v unchanged at 1.5 / 5 = 0.3.
    field->values = {1, 1, 1, 1};
    drawn.clear();
    field->sources = {sourceAt(drawn, {11.5f, 0})};
    field->draw(context, Mat3(), field->transform());
    ASSERT_EQ(drawn.size(), 1u);
    expectPlacedAt(drawn[0].world, {11.5f, 0}, 1, 0, "minScale");
}

// Each case breaks one requirement of the image grid. A short value list gives 3 entries for 4
// cells, and 2^33 rows times 2^33 columns is 2^66, which does not fit in 64 bits. Every case must
// draw the source exactly once with its own world matrix.
TEST_F(FieldsTest, FieldsWithoutAUsableGridDrawTheirSourcesUnchanged) {
    struct Case {
        const char* what;
        void (*setUp)(ImageField&);
    };
    const Case cases[] = {
        {"zero cell width", [](ImageField& f) { f.cellSize = {0, 10}; }},
        {"nan cell", [](ImageField& f) { f.cellSize = {NAN, 10}; }},
        {"no columns", [](ImageField& f) { f.columns = 0; }},
        {"no rows", [](ImageField& f) { f.rows = 0; }},
        {"values short", [](ImageField& f) { f.values.pop_back(); }},
        {"rows x columns overflows", [](ImageField& f) { f.rows = f.columns = uint64_t(1) << 33; }},
    };
    for (const Case& c : cases) {
        Ref<ImageField> field(new ImageField);
        field->columns = field->rows = 2;
        field->values = {0, 0, 0, 0};
        field->cellSize = {10, 10};
        c.setUp(*field);
        drawn.clear();
        auto source = sourceAt(drawn, {20, 20}); // on a grid point: a usable grid would skip it
        field->sources = {source};
        field->draw(context, Mat3(), field->transform());
        ASSERT_EQ(drawn.size(), 1u) << c.what;
        EXPECT_EQ(drawn[0].world, source->transform().worldMatrix) << c.what;
    }
    // A grid field left at its defaults also passes its source through unchanged, so those
    // defaults give no usable grid.
    Ref<GridField> grid(new GridField);
    drawn.clear();
    grid->sources = {sourceAt(drawn, {0, 0})};
    grid->draw(context, Mat3(), grid->transform());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].world, Mat3::translation(0, 0));
}

// The null entry and the disabled b are skipped, so only a is drawn, once per field. The
// fill-paint matrices are set to other values, yet the expected matrices use only worldMatrix and
// a's matrices.
TEST_F(FieldsTest, FieldsSkipDisabledAndMissingSourcesAndComposeTheirMatrices) {
    Ref<ImageField> image(new ImageField);
    Ref<GridField> grid(new GridField);
    auto a = sourceAt(drawn, {3, 4});
    auto b = sourceAt(drawn, {5, 6});
    b->setFlag(Node::Enabled, false);
    image->sources = {a, nullptr, b};
    grid->sources = {a, nullptr, b};
    NodeTransform t;
    t.worldMatrix = Mat3::rotation(0.5f) * Mat3::scaling(2, 3);
    t.fillPaintWorldMatrix = Mat3::translation(7, 7);
    a->transform().fillPaintWorldMatrix = Mat3::scaling(9, 9);
    image->draw(context, Mat3(), t);
    grid->draw(context, Mat3(), t);
    ASSERT_EQ(drawn.size(), 2u);
    // The two fields compose in opposite orders: the image field puts its own world matrix first,
    // while the grid field puts a's local matrix first.
    EXPECT_EQ(drawn[0].world, t.worldMatrix * a->transform().worldMatrix);
    EXPECT_EQ(drawn[1].world, a->transform().localMatrix * t.worldMatrix);
}

// After the update only FillPaintChain remains among the field's flags, and its world matrix is
// just the parent's translation(10, 0). The field's own translation (50, 50) and scale 3 are
// dropped.
TEST_F(FieldsTest, GridFieldLiesInItsParentsSpace) {
    auto parent = test::group("parent");
    parent->transform().flags = NodeTransform::HasTranslation;
    parent->transform().translation = {10, 0};
    Ref<GridField> field(new GridField);
    field->transform().flags = NodeTransform::HasTranslation | NodeTransform::HasScale | NodeTransform::FillPaintChain;
    field->transform().translation = {50, 50};
    field->transform().scale = {3, 3};
    parent->appendChild(field);
    parent->update(0);
    EXPECT_EQ(field->transform().flags, uint64_t(NodeTransform::FillPaintChain));
    EXPECT_EQ(field->transform().worldMatrix, Mat3::translation(10, 0));
}

TEST_F(FieldsTest, BoundsUniteTheSourcesAndHideThem) {
    auto a = sourceAt(drawn, {0, 0});
    auto b = sourceAt(drawn, {0, 0});
    b->setLocalBounds(math::Box2({5, -3}, {8, 0}));
    Ref<ImageField> image(new ImageField);
    image->sources = {a, nullptr, b};
    // The null source is skipped, and the bounds of a and b unite to (-1, -3)..(8, 1). a keeps
    // both flags after this call.
    image->computeBounds();
    EXPECT_EQ(image->localBounds(), math::Box2({-1, -3}, {8, 1}));
    EXPECT_EQ(a->flags(), uint64_t(Node::Enabled | Node::Visible));
    Ref<GridField> grid(new GridField);
    grid->sources = {a};
    // The grid field's bounds pass clears Visible on its source a but leaves Enabled.
    grid->computeBounds();
    EXPECT_EQ(a->flags(), uint64_t(Node::Enabled));
    EXPECT_EQ(grid->localBounds(), math::Box2({-1, -1}, {1, 1}));
    Ref<ObjectLayer> layer(new ObjectLayer);
    layer->sources = {b};
    layer->computeBounds();
    // The layer's bounds come out as the unit box, not the box (5, -3)..(8, 0) of its source b.
    EXPECT_EQ(layer->localBounds(), math::Box2({-1, -1}, {1, 1}));
}

TEST_F(FieldsTest, ObjectLayerDrawsEveryPlacementFadedAndRestoresTheColourTransform) {
    Ref<ObjectLayer> layer(new ObjectLayer);
    layer->fade = 0.25f;
    layer->objectScale = 2;
    layer->objects = {{10, 20, 1}, {-5, 0, 0.5f}, {0, 7, 3}};
    auto a = sourceAt(drawn, {1, 2});
    auto b = sourceAt(drawn, {3, 4});
    a->setFlag(Node::Visible | Node::Enabled, false); // not consulted
    layer->sources = {a, b};
    context.colorXformScale = {0.5f, 0.4f, 0.3f, 0.2f};
    context.colorXformBias = {0.1f, 0.1f, 0.1f, 0.1f};
    context.colorXformEnabled = false;
    NodeTransform t;
    t.worldMatrix = Mat3::translation(100, 0) * Mat3::rotation(0.3f);
    layer->draw(context, Mat3(), t);
    // Three objects times two sources give six draws, each object drawing every source in order. a
    // is drawn even though it is disabled and hidden.
    ASSERT_EQ(drawn.size(), 6u);
    const Node* order[] = {a.get(), b.get(), a.get(), b.get(), a.get(), b.get()};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(drawn[i].node, order[i]) << i;
        // Every copy is drawn with scale 1 - fade = 0.75 in all channels and bias 0. These replace
        // the context's previous 0.5, 0.4, 0.3, 0.2 instead of multiplying them.
        EXPECT_EQ(drawn[i].colorScale, math::Vec4(0.75f, 0.75f, 0.75f, 0.75f));
        EXPECT_EQ(drawn[i].colorBias, math::Vec4(0, 0, 0, 0));
        EXPECT_TRUE(drawn[i].colorEnabled);
    }
    // Copy 3: object 1 (-5, 0, scale 0.5 x 2 = 1) with source b at (3, 4):
    // the point (1, 1) of b lands at W (P (4, 5)) = W (-1, 5).
    const double c = std::cos(0.3), s = std::sin(0.3);
    const Vec2 got = drawn[3].world.transformPoint({1, 1});
    // W = translation(100, 0) * rotation(0.3), so (-1, 5) maps to (100 + c * -1 - s * 5, s * -1 +
    // c * 5).
    EXPECT_NEAR(got.x, 100 + c * -1 - s * 5, 1e-4);
    EXPECT_NEAR(got.y, s * -1 + c * 5, 1e-4);
    // After the draw the context's earlier scale, bias and disabled state are all back.
    EXPECT_EQ(context.colorXformScale, math::Vec4(0.5f, 0.4f, 0.3f, 0.2f));
    EXPECT_EQ(context.colorXformBias, math::Vec4(0.1f, 0.1f, 0.1f, 0.1f));
    EXPECT_FALSE(context.colorXformEnabled);
}

TEST_F(FieldsTest, ObjectLayerControllerDrivesOnlyLayers) {
    Ref<ObjectLayer> layer(new ObjectLayer);
    Ref<ObjectLayerController> controller(new ObjectLayerController);
    controller->fade = test::linear({{0, 0}, {10, 1}});
    layer->addController(controller);
    // The fade envelope is linear from 0 at time 0 to 1 at time 10, so at time 4 it gives 0.4.
    layer->update(4);
    EXPECT_FLOAT_EQ(layer->fade, 0.4f);
    EXPECT_EQ(layer->objectScale, 1); // no envelope: kept
    controller->objectScale = test::constant(3);
    layer->update(5);
    EXPECT_EQ(layer->objectScale, 3);
    auto other = test::shape("other");
    // Applying to a node that is not a layer must simply return.
    controller->apply(*other, 1); // nothing to drive

    // A clone copies the envelopes into new objects, and a stream round trip keeps both envelopes.
    auto copy = controller->clone().cast<ObjectLayerController>();
    ASSERT_TRUE(copy && copy->fade && copy->objectScale);
    EXPECT_NE(copy->fade.get(), controller->fade.get());
    auto back = test::roundTrip(*controller).cast<ObjectLayerController>();
    ASSERT_TRUE(back && back->fade && back->objectScale);

    Ref<ObjectLayerController> empty(new ObjectLayerController);
    // A controller with no envelopes fails its round trip. The linker is cleared afterwards so the
    // failed read leaves nothing for later tests.
    EXPECT_THROW(test::roundTrip(*empty), core::FactoryException);
    core::Factory::instance().clearLinker();
}

TEST_F(FieldsTest, ClonedLayerDrawsItsOwnChildren) {
    Ref<ObjectLayer> layer(new ObjectLayer);
    layer->objects = {{1, 1, 1}};
    layer->fade = 0.5f;
    layer->objectScale = 4;
    auto child = sourceAt(drawn, {0, 0});
    layer->appendChild(child);
    layer->appendChild(test::group("not drawable"));
    auto outside = sourceAt(drawn, {0, 0});
    layer->sources = {outside};
    // The copy takes its sources from its own children: only the drawable first child becomes a
    // source, while the plain group and the outside source do not.
    auto copy = layer->clone().cast<ObjectLayer>();
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->sources.size(), 1u);
    EXPECT_EQ(copy->sources[0].get(), copy->firstChild());
    EXPECT_EQ(copy->objectScale, 4);
    EXPECT_EQ(copy->fade, 0.5f);
    copy->draw(context, Mat3(), copy->transform());
    // One object times one source gives a single draw, and it comes from the copy's own child.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].node, copy->firstChild());

    Ref<ImageField> image(new ImageField);
    image->values = {1, 2};
    image->columns = 2;
    image->sources = {outside};
    auto imageCopy = image->clone().cast<ImageField>();
    // Field clones drop the sources but keep values and spare bytes.
    EXPECT_TRUE(imageCopy->sources.empty());
    EXPECT_EQ(imageCopy->values, image->values);
    Ref<GridField> grid(new GridField);
    grid->spare[63] = 9;
    grid->sources = {outside};
    auto gridCopy = grid->clone().cast<GridField>();
    EXPECT_TRUE(gridCopy->sources.empty());
    EXPECT_EQ(gridCopy->spare[63], 9);
}

TEST_F(FieldsTest, SourceCyclesAndRunawayCopiesAreBounded) {
    Ref<ObjectLayer> a(new ObjectLayer);
    Ref<ImageField> b(new ImageField);
    a->objects = {{0, 0, 1}, {1, 1, 1}};
    // a and b list each other and themselves, forming cycles through Ref sources.
    a->sources = {b, a};
    b->sources = {a, b};
    a->draw(context, Mat3(), a->transform()); // returns: each is entered once
    a->prepare(context);

    // 1000 x 1000 copies asked for; the budget stops them.
    Ref<ObjectLayer> outer(new ObjectLayer);
    Ref<ObjectLayer> inner(new ObjectLayer);
    // 1000 outer copies of an inner layer with 1000 copies each ask for 10^6 draws. The shared
    // budget caps the total at maxCopies and logs a warning.
    outer->objects.assign(1000, {0, 0, 1});
    inner->objects.assign(1000, {0, 0, 1});
    outer->sources = {inner};
    inner->sources = {sourceAt(drawn, {0, 0})};
    outer->draw(context, Mat3(), outer->transform());
    EXPECT_LE(drawn.size(), ReplicaScope::maxCopies);
    EXPECT_GT(drawn.size(), ReplicaScope::maxCopies / 2);
    EXPECT_NE(logText().find("copies of field and layer sources in one draw"), std::string::npos);
    // The next draw has a budget of its own.
    drawn.clear();
    Ref<ObjectLayer> small(new ObjectLayer);
    small->objects = {{0, 0, 1}};
    small->sources = {sourceAt(drawn, {0, 0})};
    small->draw(context, Mat3(), small->transform());
    EXPECT_EQ(drawn.size(), 1u);
    // Clearing the links breaks the a and b cycles so that both nodes can be freed.
    a->releaseLinks();
    b->releaseLinks();
}

// root -> [a, b, image field, grid field, object layer -> [c], object grid]
Ref<Renderer> fieldScene() {
    auto root = test::group("root");
    auto a = test::shape("a");
    auto b = test::shape("b");
    Ref<ImageField> image(new ImageField);
    image->setName("image");
    image->columns = 3;
    image->rows = 1;
    image->values = {0.5f, 1, 0.25f};
    image->cellSize = {40, 30};
    image->minScale = 0.1f;
    image->maxScale = 0.9f;
    image->turn = 1.5f;
    image->radius = 12;
    image->sources = {a, b};
    Ref<GridField> grid(new GridField);
    grid->setName("grid");
    grid->cellSize = {16, 16};
    grid->minScale = 0.25f;
    grid->maxScale = 2;
    grid->turn = -1;
    grid->radius = 6;
    grid->spare[0] = 1;
    grid->spare[63] = 0xee;
    grid->sources = {b};
    Ref<ObjectLayer> layer(new ObjectLayer);
    layer->setName("layer");
    layer->objects = {{1, 2, 3}, {4, 5, 6}};
    layer->fade = 0.3f;
    layer->objectScale = 0.7f;
    auto c = test::shape("c");
    layer->appendChild(c);
    layer->sources = {c, a};
    Ref<ObjectLayerController> controller(new ObjectLayerController);
    controller->objectScale = test::constant(2);
    layer->addController(controller);
    Ref<ObjectGrid> objects(new ObjectGrid);
    objects->setName("objects");
    objects->columns = 12;
    objects->rows = 5;
    objects->spacing = 32;
    for (Ref<Node> n : {Ref<Node>(a), Ref<Node>(b), Ref<Node>(image), Ref<Node>(grid), Ref<Node>(layer),
                        Ref<Node>(objects)})
        root->appendChild(n);
    Ref<Renderer> renderer(new Renderer);
    renderer->setName("fields");
    renderer->setRoot(root);
    return renderer;
}

TEST_F(FieldsTest, StreamRoundTripKeepsFieldsLayersAndSources) {
    auto renderer = fieldScene();
    std::string bytes;
    auto back = test::roundTrip(*renderer, &bytes).cast<Renderer>();
    ASSERT_TRUE(back);
    core::PointerSet seen;
    // The tree passes its consistency check, and each source now points at the read-back node in
    // the same position, not at the original.
    ASSERT_TRUE(back->checkTree(seen));
    Node* a = back->root()->firstChild();
    Node* b = a->nextSibling();
    auto* image = dynamic_cast<ImageField*>(b->nextSibling());
    ASSERT_TRUE(image);
    auto* grid = dynamic_cast<GridField*>(image->nextSibling());
    ASSERT_TRUE(grid);
    auto* layer = dynamic_cast<ObjectLayer*>(grid->nextSibling());
    ASSERT_TRUE(layer);
    auto* objects = dynamic_cast<ObjectGrid*>(layer->nextSibling());
    ASSERT_TRUE(objects);
    EXPECT_EQ(image->values, (std::vector<float>{0.5f, 1, 0.25f}));
    EXPECT_EQ(image->columns, 3u);
    EXPECT_EQ(image->cellSize, Vec2(40, 30));
    ASSERT_EQ(image->sources.size(), 2u);
    EXPECT_EQ(image->sources[0].get(), a);
    EXPECT_EQ(image->sources[1].get(), b);
    EXPECT_EQ(grid->spare[63], 0xee);
    EXPECT_EQ(grid->radius, 6);
    ASSERT_EQ(layer->objects.size(), 2u);
    EXPECT_EQ(layer->objects[1].scale, 6);
    EXPECT_EQ(layer->fade, 0.3f);
    ASSERT_EQ(layer->sources.size(), 2u);
    EXPECT_EQ(layer->sources[0].get(), layer->firstChild());
    EXPECT_EQ(layer->controllers().size(), 1u);
    EXPECT_EQ(objects->rows, 5u);
    EXPECT_EQ(objects->spacing, 32);

    std::string again;
    auto third = test::roundTrip(*back, &again).cast<Renderer>();
    // A second round trip gives identical bytes, so nothing was lost or reordered in the first.
    EXPECT_EQ(again, bytes);
    // Every third prefix length, starting from empty input, must throw. The linker is cleared
    // around each attempt so a partial read leaves no links behind.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        std::istringstream in(bytes.substr(0, n));
        core::Factory::instance().clearLinker();
        EXPECT_ANY_THROW(core::Factory::instance().readFromStream(in)) << n;
        core::Factory::instance().clearLinker();
    }
    // Releasing the three trees frees their nodes, including the links between sources.
    renderer->releaseTree();
    back->releaseTree();
    third->releaseTree();
}

TEST(FieldMath, ScaleTurnAboutKeepsTheCentre) {
    const Mat3 m = scaleTurnAbout({3, 4}, 2, 0.25f);
    const Vec2 c = m.transformPoint({3, 4});
    EXPECT_NEAR(c.x, 3, 1e-5);
    EXPECT_NEAR(c.y, 4, 1e-5);
    // (4, 4) lies one unit to the right of the centre, so it lands 2 away from (3, 4) at angle
    // 0.25.
    const Vec2 q = m.transformPoint({4, 4});
    EXPECT_NEAR(q.x, 3 + 2 * std::cos(0.25), 1e-5);
    EXPECT_NEAR(q.y, 4 + 2 * std::sin(0.25), 1e-5);
    EXPECT_TRUE(std::isnan(gridDistance({20, 20}, {10, 10}, 0).weight)); // 0 / 0
}

} // namespace
} // namespace tyx::svg
