/*
 * Tests composing a demo from a JSON description. Each kind of bad input must give exactly one
 * error at a JSON-pointer place and leave neither output nor temporary file behind, and a failed
 * compose must keep the older output. A good description must set lanes, channels, triggers,
 * controllers, paints, stroke styles, morph shapes and effects as expected. Built runs buildDemo
 * into a player of its own, so a test reads the scene tree and player state directly;
 * ComposeFolder covers the path that writes a file. The sample demo must compose the same bytes
 * every time, and a load and save must return them unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "ComposeFixture.h"
#include "compose/Compose.h"
#include "demo/DemoConfig.h"
#include "demo/DemoPlayer.h"
#include "svg/FollowPathController.h"
#include "svg/Group.h"
#include "svg/LookAtController.h"
#include "svg/Model.h"
#include "svg/MorphModel.h"
#include "svg/Renderer.h"
#include "svg/RotationController.h"
#include "svg/System.h"
#include "vg/ColorRamp.h"
#include "vg/DashPattern.h"
#include "vg/Paint.h"

namespace tyx::test {
namespace {

using compose::Diagnostics;

// A single 10 by 10 closed square named box: a harmless scene for cases where only the extra
// members matter.
const char* const square = R"([{"type": "model", "name": "box", "path": "M0 0 H10 V10 H0 Z"}])";

// Builds a description in a player of its own.
struct Built {
    demo::DemoConfig config;
    // Declared after config because members are built in order, so config exists before the player
    // takes its address.
    demo::DemoPlayer player{&config};
    Diagnostics diagnostics;
    bool ok = false;

    // Dependencies are dropped; ok and diagnostics hold the result whatever it is.
    explicit Built(const std::string& file) {
        std::vector<std::string> dependencies;
        ok = compose::buildDemo(file, player, diagnostics, dependencies);
    }
    // Null when the scene has no renderer or no node of that name.
    svg::Node* find(const std::string& scene, const std::string& name) {
        svg::Renderer* renderer = player.system().findRenderer(scene);
        return renderer ? findIn(renderer->root(), name) : nullptr;
    }
    // A node's own subtree is searched before its later siblings, so the first match in document
    // order wins.
    static svg::Node* findIn(svg::Node* node, const std::string& name) {
        for (; node; node = node->nextSibling()) {
            if (node->name() == name) return node;
            if (svg::Node* found = findIn(node->firstChild(), name)) return found;
        }
        return nullptr;
    }
};

// Wraps an empty list in depth groups; for example, depth 2 gives [{"type": "group", "children":
// [{"type": "group", "children": []}]}]. The table uses 150 to pass the reader's nesting limit.
std::string nestedGroups(int depth) {
    std::string nodes = "[]";
    for (int i = 0; i < depth; ++i)
        nodes = R"([{"type": "group", "children": )" + nodes + "}]";
    return description(nodes);
}

// One failing description and the text its single error must contain.
struct ErrorCase {
    // Printed by SCOPED_TRACE to name the failing case.
    const char* what;
    std::string text;  // the description; empty: no description file at all
    const char* where; // expected message start after the file name
    const char* says;  // part of the message
};

// Each bad description gives exactly one error, naming the place.
const ErrorCase errorCases[] = {
    {"missing description file", "", "", "cannot open the description file"},
    {"JSON syntax error, reported by line", "{\n\"scenes\": {\n}}}\n", ":3: error:", "JSON syntax error"},
    {"number too large for a double, reported by line", "{\n\"unit\":\n 5e999999\n}\n", ":3: error:",
     "number overflow parsing '5e999999'"},
    {"tempo of the wrong type", R"({"song": {"file": "song.wav", "bpm": "fast"}, "scenes": {}})",
     ":/song/bpm: error:", "a whole number is expected, not a string"},
    {"scene nodes not an array", R"({"song": "song.wav", "scenes": {"main": {"nodes": {}}}})",
     ":/scenes/main/nodes: error:", "an array is expected"},
    {"unknown renderer in a lane", description(square, R"("lanes": [{"scene": "mian", "start": 0, "end": 4}])"),
     ":/lanes/0/scene: error:", "unknown scene \"mian\""},
    {"malformed path string", description(R"([{"type": "model", "path": "M0 0 L10"}])"),
     ":/scenes/main/nodes/0/path: error:", "malformed path data at character 8"},
    {"missing song file", R"({"song": {"file": "nothing.ogg"}, "scenes": {}})", ":/song/file: error:", "the song file"},
    {"song that is not audio", R"({"song": "fake.wav", "scenes": {}})", ":/song: error:", "cannot be played"},
    {"unknown channel", description(square, R"("channels": {"backgroundPurple": 3})"),
     ":/channels/backgroundPurple: error:", "unknown channel"},
    {"unknown controller type", description(R"([{"path": "M0 0 H1 V1 Z", "controllers": [{"type": "wobble"}]}])"),
     ":/scenes/main/nodes/0/controllers/0/type: error:", "unknown controller type \"wobble\""},
    {"reference to a node that does not exist",
     description(R"([{"path": "M0 0 H1 V1 Z", "controllers": [{"type": "lookAt", "target": "ghost"}]}])"),
     ":/scenes/main/nodes/0/controllers/0/target: error:", "no node named \"ghost\""},
    {"failed reference after one that points back at the scene root (the abandoned nodes must be freed)",
     description(R"([{"type": "group", "controllers": [{"type": "lookAt", "target": "main"}]},
                     {"type": "group", "controllers": [{"type": "lookAt", "target": "gone"}]}])"),
     ":/scenes/main/nodes/1/controllers/0/target: error:", "no node named \"gone\""},
    {"dash controller on a group",
     description(R"([{"type": "group", "controllers": [{"type": "strokeLength", "length": 4}]}])"),
     ":/scenes/main/nodes/0/controllers/0: error:", "drives a model"},
    {"missing SVG file", description(R"([{"file": "none.svg"}])"), "none.svg: error:", "cannot open the SVG file"},
    {"lane of a scene that failed (no second error)",
     description(R"([{"file": "none.svg"}])", R"("lanes": [{"scene": "main", "start": 0, "end": 4}])"),
     "none.svg: error:", "cannot open the SVG file"},
    // Named files are read whole: a device would never end (or fill memory).
    {"SVG file naming a device", description(R"([{"file": "/dev/zero"}])"), "/dev/zero: error:",
     "cannot open the SVG file: it is not a regular file"},
    {"song naming a device", R"({"song": "/dev/zero", "scenes": {}})", ":/song: error:", "is not a regular file"},
    {"shader naming a device",
     description(square, R"("effects": [{"vertex": "/dev/zero", "fragment": "fake.wav"}])"),
     ":/effects/0/vertex: error:", "is not a regular file"},
    {"negative stroke width", description(R"([{"path": "M0 0 H1 V1 Z", "stroke": "red", "strokeWidth": -2}])"),
     ":/scenes/main/nodes/0/strokeWidth: error:", "cannot be negative"},
    {"miter limit below 1", description(R"([{"path": "M0 0 H1 V1 Z", "miterLimit": 0.5}])"),
     ":/scenes/main/nodes/0/miterLimit: error:", "at least 1"},
    {"geometry scale of 0", description(R"([{"path": "M0 0 H1 V1 Z", "geometryScale": 0}])"),
     ":/scenes/main/nodes/0/geometryScale: error:", "must be above 0"},
    {"geometry scale past the player's range", description(R"([{"path": "M0 0 H1 V1 Z", "geometryScale": 1e30}])"),
     ":/scenes/main/nodes/0/geometryScale: error:", "at most 65536"},
    {"bad key shape", description(square, R"("channels": {"gamma": [[0, 1, "wiggle"]]})"),
     ":/channels/gamma/0: error:", "unknown key shape"},
    {"trigger of an unknown sample", description(square, R"("triggers": [{"sample": "kick", "at": 0}])"),
     ":/triggers/0/sample: error:", "unknown sample"},
    {"nodes nested too deep for the recursive reader", nestedGroups(150), ":/scenes/main/nodes/0/children/0/",
     "nested too deep"},
    {"morph shapes that cannot blend", description(R"([{"shapes": ["M0 0 L1 1", "M0 0 Q1 1 2 2"]}])"),
     ":/scenes/main/nodes/0/shapes/1: error:", "cannot be blended"},
};

TEST(Description, EachErrorIsOneClearMessageAndWritesNoFile) {
    for (const ErrorCase& c : errorCases) {
        SCOPED_TRACE(c.what);
        ComposeFolder folder;
        // Every case gets a fresh folder with a valid quarter-second song.wav.
        folder.writeSong();
        // Starts with RIFF but holds no wave data; cases that name fake.wav rely on it being a
        // readable regular file.
        folder.write("fake.wav", "RIFF but not really a wave file");
        // An empty text leaves demo.json unwritten, which is the missing-description case.
        if (!c.text.empty()) folder.write("demo.json", c.text);
        EXPECT_FALSE(folder.compose("demo.json", "out.tyx"));
        const auto errors = folder.errors();
        // Exactly one error is allowed, so follow-on errors, such as a lane naming a scene that
        // already failed, must be held back.
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        // An empty where, as in the missing-file case, matches at offset 0 of any message.
        EXPECT_NE(errors[0].find(c.where), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
        // The output must not be created, even when it did not exist before.
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.tyx")));
        // Nothing else is left behind in the folder either (no temporary).
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".tmp", 0), std::string::npos);
    }
}

TEST(Description, FailedBuildKeepsTheOlderDemoFile) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json", description(square));
    ASSERT_TRUE(folder.compose("demo.json", "out.tyx"));
    const std::string before = readFile(folder.file("out.tyx"));
    // A path ending "M0 0 L" with no point makes this compose fail after a good one.
    folder.write("demo.json", description(R"([{"path": "M0 0 L"}])"));
    EXPECT_FALSE(folder.compose("demo.json", "out.tyx"));
    // The earlier output must be left exactly as it was.
    EXPECT_EQ(readFile(folder.file("out.tyx")), before);
}

// A misspelt key would silently lose what it sets: every unknown key is an
// error with its path (DescriptionChecksTest has the suggestions).
TEST(Description, UnknownKeysAreErrorsWithTheirPath) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json", description(R"([{"path": "M0 0 H1 V1 Z", "colour": "red"}])", R"("tempo": 3)"));
    // Both unknown keys fail the compose, and neither stops the other from being reported.
    EXPECT_FALSE(folder.compose("demo.json", "out.tyx"));
    const auto errors = folder.errors();
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(errors);
    SCOPED_TRACE(testing::PrintToString(errors));
    // The top-level key is listed first, even though it comes after the scenes in the text.
    EXPECT_NE(errors[0].find("demo.json:/tempo: error: unknown key"), std::string::npos);
    EXPECT_NE(errors[1].find("demo.json:/scenes/main/nodes/0/colour: error: unknown key"), std::string::npos);
}

TEST(Description, TimesInRowsBeatsAndSeconds) {
    // 120 bpm and 4 rows per beat: 8 rows per second.
    ComposeFolder folder;
    folder.writeSong();
    // A second quarter-second tone for the triggers to play.
    folder.writeSong("kick.wav");
    folder.write("demo.json", description(square, R"(
        "unit": "beats",
        "lanes": [{"scene": "main", "start": 2, "end": 4},
                  {"lane": 3, "scene": "main", "start": 1, "length": 2, "unit": "seconds"},
                  {"lane": 7, "scene": "main", "start": 5, "end": 9, "unit": "rows"}],
        "channels": {"exposure": {"keys": [[1, 0], [2, 1]]},
                     "gamma": {"keys": [[1, 2]], "unit": "seconds"}},
        "samples": {"kick": "kick.wav"},
        "triggers": [{"sample": "kick", "at": 3}, {"sample": "kick", "at": 0.5, "unit": "seconds", "volume": 2}])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok) << testing::PrintToString(built.diagnostics.messages().size());
    const auto& lanes = built.player.lanes;
    // Lane 0 is used when no lane is named; start 2 and end 4 in the top-level unit, beats, become
    // rows 8 and 16.
    ASSERT_EQ(lanes[0].size(), 1u);
    EXPECT_FLOAT_EQ(lanes[0][0].start, 8);
    EXPECT_FLOAT_EQ(lanes[0][0].end, 16);
    ASSERT_EQ(lanes[3].size(), 1u);
    // Lane 3 counts in seconds: start 1 s is row 8, and length 2 s ends at 3 s, which is row 24.
    EXPECT_FLOAT_EQ(lanes[3][0].start, 8);
    EXPECT_FLOAT_EQ(lanes[3][0].end, 24);
    ASSERT_EQ(lanes[7].size(), 1u);
    // Lane 7's own unit, rows, takes 5 as given.
    EXPECT_FLOAT_EQ(lanes[7][0].start, 5);
    const math::Envelope& exposure = built.player.channel(demo::DemoPlayer::Exposure);
    // Exposure keys at beats 1 and 2 land on rows 4 and 8; row 6 is halfway between them, giving
    // 0.5 between values 0 and 1.
    EXPECT_DOUBLE_EQ(exposure.firstKey()->time, 4);
    EXPECT_DOUBLE_EQ(exposure.lastKey()->time, 8);
    EXPECT_DOUBLE_EQ(exposure.evaluate(6), 0.5);
    // The gamma channel's own unit, seconds, overrides beats: 1 s is row 8.
    EXPECT_DOUBLE_EQ(built.player.channel(demo::DemoPlayer::Gamma).firstKey()->time, 8);
    ASSERT_EQ(built.player.triggers.size(), 2u);
    // 3 beats is row 12 and 0.5 s is row 4; the volume of 2 is clamped to 1.
    EXPECT_EQ(built.player.triggers[0].row, 12);
    EXPECT_EQ(built.player.triggers[1].row, 4);
    EXPECT_FLOAT_EQ(built.player.triggers[1].volume, 1); // clamped
    EXPECT_EQ(built.player.config().song.beatsPerMinute, 120);
    EXPECT_EQ(built.player.config().song.rowsPerBeat, 4);
    const std::string song = readFile(folder.file("song.wav"));
    // The song reaches the player byte for byte as the file holds it.
    EXPECT_EQ(built.player.music().songData, std::vector<uint8_t>(song.begin(), song.end()));
}

TEST(Description, ControllersSetTheTransformPartsTheyDriveAndFindTheirNodes) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json", description(R"([
        {"name": "track", "path": "M0 0 L100 0", "stroke": "white", "fill": "none",
         "controllers": [{"type": "strokeSegment", "start": 0, "end": 50}]},
        {"type": "group", "name": "rider", "controllers": [
            {"type": "followPath", "model": "track", "distance": [[0, 0], [8, 100]], "wrap": "pingpong"}]},
        {"name": "eye", "path": "M0 0 H1 V1 Z", "rotate": 90, "pivot": "center", "controllers": [
            {"type": "lookAt", "target": "rider"},
            {"type": "rotate", "angle": [[0, 0], [4, 180]]},
            {"type": "shake", "amplitude": [1, 2]}]}])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok);
    using T = svg::NodeTransform;
    auto* track = dynamic_cast<svg::Model*>(built.find("main", "track"));
    // The node gives no dash, so the pattern comes from the strokeSegment controller on it.
    ASSERT_TRUE(track && track->dashPattern);
    EXPECT_GE(track->dashPattern->dashLengths().size(), 4u); // room for the segment's four lengths
    svg::Node* rider = built.find("main", "rider");
    ASSERT_TRUE(rider);
    // With followPath on it, rider's transform must carry both translation and rotation parts.
    EXPECT_EQ(rider->transform().flags & (T::HasTranslation | T::HasRotation), T::HasTranslation | T::HasRotation);
    auto* follow = dynamic_cast<svg::FollowPathController*>(rider->controllers()[0].get());
    ASSERT_TRUE(follow);
    // Names resolve to the built node objects themselves, including nodes listed earlier in the
    // scene.
    EXPECT_EQ(follow->model.get(), track);
    EXPECT_EQ(follow->wrap, svg::FollowPathController::PingPong);
    svg::Node* eye = built.find("main", "eye");
    ASSERT_TRUE(eye);
    const uint64_t wanted = T::HasRotation | T::HasPivot | T::HasRotationOffset | T::HasTranslationOffset;
    EXPECT_EQ(eye->transform().flags & wanted, wanted);
    // A pivot of "center" on the unit square gives x 0.5, and the static rotate of 90 degrees is
    // stored as π/2.
    EXPECT_FLOAT_EQ(eye->transform().pivot.x, 0.5f);
    EXPECT_NEAR(eye->transform().rotation, M_PI / 2, 1e-6);
    EXPECT_EQ(dynamic_cast<svg::LookAtController*>(eye->controllers()[0].get())->target.get(), rider);
    // Angles are in degrees unless said otherwise.
    auto* rotate = dynamic_cast<svg::RotationController*>(eye->controllers()[1].get());
    ASSERT_TRUE(rotate && rotate->r);
    // The key of 180 at row 4 evaluates to π.
    EXPECT_NEAR(rotate->r->evaluate(4), M_PI, 1e-6);
}

TEST(Description, MorphShapesFromSvgCarryTheirStyle) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("shapes.svg", R"(<svg xmlns="http://www.w3.org/2000/svg">
        <path id="a" d="M0 0 L10 0 L5 8 Z" fill="red" stroke="blue" stroke-width="3" transform='translate(5 5)'/>
        <path id="b" d="M0 0 L12 0 L6 12 Z"/></svg>)");
    // Shapes are picked out of an SVG file by id; the style of shape a, the only styled one, must
    // end up on the morph.
    folder.write("demo.json", description(R"([{"name": "m", "shapes": [{"file": "shapes.svg", "id": "a"},
        {"file": "shapes.svg", "id": "b"}], "position": [[0, 0], [4, 1]]}])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok);
    auto* morph = dynamic_cast<svg::MorphModel*>(built.find("main", "m"));
    ASSERT_TRUE(morph);
    EXPECT_EQ(morph->morphPaths().size(), 2u);
    ASSERT_TRUE(morph->fillPaint && morph->strokePaint);
    EXPECT_EQ(morph->fillPaint->color(), math::Vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(morph->strokeWidth, 3);
    // The element's transform attribute becomes the node's pre-matrix.
    EXPECT_EQ(morph->transform().preMatrix, math::Mat3::translation(5, 5));
    // The position key list gives the node its one controller.
    EXPECT_EQ(morph->controllers().size(), 1u);
}

TEST(Description, PaintsAndStrokeStyle) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("demo.json", description(R"([
        {"name": "flat", "path": "M0 0 H9 V9 Z", "fill": "#ff000080", "stroke": [0, 0, 1], "strokeWidth": 3,
         "cap": "square", "join": "bevel", "miterLimit": 5, "dash": [4, 2, 1], "dashOffset": 2, "fillRule": "evenodd"},
        {"name": "linear", "path": "M0 0 H9 V9 Z", "stroke": "none",
         "fill": {"linear": {"from": [1, 2], "to": [3, 4]}, "stops": [[0, "red"], [1, "blue"]], "spread": "repeat"}},
        {"name": "radial", "path": "M0 0 H9 V9 Z",
         "fill": {"radial": {"center": [5, 5], "focus": [50, 5], "radius": 4}, "stops": [[0, "red"]], "tint": "lime"}},
        {"name": "conical", "path": "M0 0 H9 V9 Z",
         "fill": {"conical": {"center": [1, 1]}, "stops": [[0, "red"]], "offset": 0.5}},
        {"name": "spherical", "path": "M0 0 H9 V9 Z",
         "fill": {"spherical": {"center": [2, 2], "radius": 0}, "stops": [[0, "red"]]}},
        {"name": "plain", "path": "M0 0 H9 V9 Z"}])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok);
    auto model = [&](const char* name) { return dynamic_cast<svg::Model*>(built.find("main", name)); };
    svg::Model* flat = model("flat");
    ASSERT_TRUE(flat && flat->fillPaint && flat->strokePaint);
    // In #ff000080 the alpha byte 0x80 is 128, so alpha is 128/255.
    EXPECT_EQ(flat->fillPaint->color(), math::Vec4(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(flat->strokePaint->color(), math::Vec4(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(flat->strokeWidth, 3);
    EXPECT_EQ(flat->capStyle, vg::CapStyle::Square);
    EXPECT_EQ(flat->joinStyle, vg::JoinStyle::Bevel);
    EXPECT_FLOAT_EQ(flat->miterLimit, 5);
    // The odd dash list [4, 2, 1] is repeated to even length: 4 2 1 4 2 1.
    EXPECT_EQ(flat->dashPattern->dashLengths(), (std::vector<float>{4, 2, 1, 4, 2, 1}));
    EXPECT_FLOAT_EQ(flat->dashPhase, 2);
    EXPECT_EQ(flat->fillRule, vg::FillRule::EvenOdd);

    const vg::Paint& linear = *model("linear")->fillPaint;
    // "none" leaves no stroke paint at all.
    EXPECT_EQ(model("linear")->strokePaint.get(), nullptr);
    EXPECT_EQ(linear.paintType(), vg::Paint::Linear);
    EXPECT_EQ(linear.start(), math::Vec2(1, 2));
    EXPECT_EQ(linear.end(), math::Vec2(3, 4));
    // A spread of "repeat" gives the ramp's Repeat mode.
    EXPECT_EQ(linear.colorRamp()->spreadMode(), vg::ColorRamp::Repeat);
    EXPECT_EQ(linear.colorRamp()->stops().size(), 2u);

    const vg::Paint& radial = *model("radial")->fillPaint;
    EXPECT_EQ(radial.paintType(), 7); // tinted radial
    // The tint "lime" becomes the paint colour (0, 1, 0, 1).
    EXPECT_EQ(radial.color(), math::Vec4(0, 1, 0, 1));
    // The focus at (50, 5) lies outside the circle of radius 4 around (5, 5), so it is pulled back
    // to 0.999 of the radius: x = 5 + 3.996.
    EXPECT_NEAR(radial.end().x, 5 + 4 * 0.999f, 1e-4); // focus pulled inside the circle
    EXPECT_EQ(model("conical")->fillPaint->paintType(), vg::Paint::Conical);
    // The conical paint's "offset" sets its ramp offset.
    EXPECT_FLOAT_EQ(model("conical")->fillPaint->rampOffset(), 0.5f);
    EXPECT_EQ(model("spherical")->fillPaint->paintType(), vg::Paint::Spherical);
    // A radius of 0 is raised to the paint's minimum radius.
    EXPECT_FLOAT_EQ(model("spherical")->fillPaint->radius(), vg::Paint::minimumRadius);
    ASSERT_TRUE(model("plain")->fillPaint); // neither paint given: filled black
    EXPECT_EQ(model("plain")->fillPaint->color(), math::Vec4(0, 0, 0, 1));
    EXPECT_EQ(model("plain")->strokePaint.get(), nullptr);
}

// Every controller type makes its class, with the node, paint or wrap it names.
TEST(Description, EveryControllerType) {
    struct Case {
        const char* json;
        const char* className; // as the factory names it
    } cases[] = {
        {R"({"type": "translate", "x": 1})", "TranslateController"},
        {R"({"type": "scale", "x": 2})", "ScaleController"},
        {R"({"type": "scale", "s": 2})", "UniformScaleController"},
        {R"({"type": "rotate", "angle": 90})", "RotationController"},
        {R"({"type": "skew", "x": 10})", "SkewController"},
        {R"({"type": "pivot", "y": 1})", "PivotPointController"},
        {R"({"type": "shake", "amplitude": [1, 1]})", "ShakeStaggerController"},
        {R"({"type": "visible", "on": 1})", "VisibleController"},
        {R"({"type": "enable", "on": 0})", "EnableController"},
        {R"({"type": "lookAt", "target": "other"})", "LookAtController"},
        {R"({"type": "followPath", "model": "other", "distance": 3})", "FollowPathController"},
        {R"({"type": "echo", "targets": ["other"], "delay": 2})", "LazyObjectsController"},
        {R"({"type": "keepDistance", "targets": ["other"], "distance": 5})", "KeepAverageDistanceController"},
        {R"({"type": "color", "stops": [[0, "red"]], "position": 0, "paint": "stroke"})", "ColorController"},
        {R"({"type": "gradient", "radius": 4})", "PaintGradientController"},
        {R"({"type": "gradientOffset", "offset": 0.5})", "PaintGradientOffsetController"},
        {R"({"type": "dashPhase", "phase": 1})", "DashPhaseController"},
        {R"({"type": "strokeLength", "length": 1})", "StrokeLengthController"},
        {R"({"type": "strokeSegment", "start": 0, "end": 1})", "StrokeSegmentController"},
        {R"({"type": "morph", "position": 0.5})", "MorphModelController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ComposeFolder folder;
        folder.writeSong();
        // "other" is a target for the controllers that name one, and "node" is a two-shape morph,
        // so every controller type has a node it can drive.
        folder.write("demo.json", description(std::string(R"([{"name": "other", "path": "M0 0 H9"},
            {"name": "node", "shapes": ["M0 0 L5 5", "M0 0 L9 9"], "controllers": [)") +
                                              c.json + "]}]"));
        Built built(folder.file("demo.json"));
        ASSERT_TRUE(built.ok) << testing::PrintToString(built.diagnostics.messages().size());
        svg::Node* node = built.find("main", "node");
        ASSERT_TRUE(node);
        // Exactly one controller, so the one checked is the one this case made.
        ASSERT_EQ(node->controllers().size(), 1u);
        // The mangled name holds the class name after its length.
        const std::string name = typeid(*node->controllers()[0]).name();
        // Itanium-ABI mangling puts each name's length before it, so the test looks for
        // "15ColorController". The prefix also keeps "11ScaleController" from matching inside
        // "22UniformScaleController".
        const std::string wanted = std::to_string(std::strlen(c.className)) + c.className;
        EXPECT_NE(name.find(wanted), std::string::npos) << name;
    }
}

// Where two byte strings first differ (npos when equal), for short messages.
size_t firstDifference(const std::string& a, const std::string& b) {
    // Example: "abc" against "abd" gives 2, "ab" against "abc" gives 2 (the shorter length), and
    // equal strings give npos.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : n;
}

// Composing, reading the file back and writing it again gives the same
// bytes; composing twice does too.
TEST(Description, RoundTripAndDeterministicOutput) {
    // Both the plain and the compressed output go through the full cycle.
    for (const char* output : {"demo.tyx", "demo.tyz"}) {
        SCOPED_TRACE(output);
        ComposeFolder folder;
        copyContent(folder);
        ASSERT_TRUE(folder.compose("demo.json", output)) << testing::PrintToString(folder.errors());
        // The sample content must compose without a single warning.
        EXPECT_TRUE(folder.warnings().empty()) << testing::PrintToString(folder.warnings());
        const std::string first = readFile(folder.file(output));
        // output + 5 skips "demo." and leaves the extension, so this compose writes again.tyx or
        // again.tyz.
        ASSERT_TRUE(folder.compose("demo.json", std::string("again.") + (output + 5)));
        // firstDifference keeps a failure message down to one offset instead of two binary
        // strings.
        EXPECT_EQ(firstDifference(readFile(folder.file(std::string("again.") + (output + 5))), first),
                  std::string::npos);

        demo::DemoConfig config;
        demo::DemoPlayer player(&config);
        // A fresh player must load the composed file, and saving it again must give the very bytes
        // that compose wrote.
        ASSERT_TRUE(player.load(folder.file(output)));
        EXPECT_EQ(player.system().renderers().size(), 6u); // sunrise, city, repeaters, lettering, finale, simulations
        ASSERT_TRUE(player.save(folder.file(std::string("resaved.") + (output + 5))));
        EXPECT_EQ(firstDifference(readFile(folder.file(std::string("resaved.") + (output + 5))), first),
                  std::string::npos);
    }
}

TEST(Description, EffectsCarryTheirShaderText) {
    ComposeFolder folder;
    folder.writeSong();
    folder.write("fx.vert", "void main() { gl_Position = vec4(0); }\n");
    folder.write("fx.frag", "out vec4 c; void main() { c = vec4(1); }\n");
    folder.write("demo.json", description(square, R"("effects": [{"name": "flash", "vertex": "fx.vert",
        "fragment": "fx.frag", "parameters": [[1, 2], [3, 4, 5, 6]], "target": "out", "textures": ["a", "b"]}])"));
    Built built(folder.file("demo.json"));
    ASSERT_TRUE(built.ok);
    ASSERT_EQ(built.player.effects.size(), 1u);
    const auto& effect = *built.player.effects[0];
    EXPECT_EQ(effect.name, "flash");
    EXPECT_EQ(effect.vertexSource, "void main() { gl_Position = vec4(0); }\n");
    EXPECT_EQ(effect.fragmentSource, "out vec4 c; void main() { c = vec4(1); }\n");
    ASSERT_EQ(effect.parameters.size(), 2u);
    // A two-number parameter is padded with zeros to four.
    EXPECT_EQ(effect.parameters[0], math::Vec4(1, 2, 0, 0));
    EXPECT_EQ(effect.targetName, "out");
    EXPECT_EQ(effect.textureNames[1], "b");
    // The quad's corners come only in the attribute named POSITION.
    ASSERT_TRUE(folder.compose("demo.json", "out.tyx"));
    const auto warnings = folder.warnings();
    // The vertex shader never names POSITION, so composing gives exactly that one warning.
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find("demo.json:/effects/0/vertex: warning: the vertex shader never names POSITION"),
              std::string::npos)
        << warnings[0];
    // Once the rewritten shader names POSITION, the next compose gives no warning.
    folder.write("fx.vert", "in vec2 POSITION; void main() { gl_Position = vec4(POSITION, 0, 1); }\n");
    ASSERT_TRUE(folder.compose("demo.json", "out.tyx"));
    EXPECT_TRUE(folder.warnings().empty()) << testing::PrintToString(folder.warnings());
}

} // namespace
} // namespace tyx::test
