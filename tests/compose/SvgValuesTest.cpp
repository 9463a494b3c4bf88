#include <gtest/gtest.h>

#include <cmath>

#include "compose/SvgValues.h"

namespace tyx::compose {
namespace {

using math::Mat3;
using math::Vec2;
using math::Vec4;

Vec2 apply(const Mat3& m, Vec2 p) { return m.transformPoint(p); }

struct ColorCase {
    const char* text;
    Vec4 color;
};

const ColorCase colorCases[] = {
    {"#f00", {1, 0, 0, 1}},                        // short hex
    {"#00FF80", {0, 1, 128 / 255.0f, 1}},          // long hex, upper case
    {"#0f08", {0, 1, 0, 136 / 255.0f}},            // short hex with alpha
    {"#ff000080", {1, 0, 0, 128 / 255.0f}},        // long hex with alpha
    {"rgb(255, 128, 0)", {1, 128 / 255.0f, 0, 1}}, // functional, numbers
    {"rgb(100%, 50%, 0%)", {1, 0.5f, 0, 1}},       // functional, percentages
    {"RGBA(0,0,255,0.25)", {0, 0, 1, 0.25f}},      // with alpha, case-blind
    {" Navy ", {0, 0, 128 / 255.0f, 1}},           // a name with spaces around
    {"transparent", {0, 0, 0, 0}},
    {"rgb(300, -5, 0)", {1, 0, 0, 1}}, // channels clamp
    {"hsl(0, 100%, 50%)", {1, 0, 0, 1}},                     // hue 0 is red
    {"hsl(120, 100%, 25%)", {0, 0.5f, 0, 1}},                // dark green
    {"hsl(240deg, 100%, 75%)", {0.5f, 0.5f, 1, 1}},          // light blue, with a unit
    {"hsl(-60, 100%, 50%)", {1, 0, 1, 1}},                   // hues wrap round the circle
    {"hsl(30, 0%, 40%)", {0.4f, 0.4f, 0.4f, 1}},             // no saturation: grey
    {"hsla(60, 100%, 50%, 0.25)", {1, 1, 0, 0.25f}},         // yellow with alpha
    {"HSL(180, 50%, 50%)", {0.25f, 0.75f, 0.75f, 1}},        // case does not matter
    // The colour keywords beyond the common ones, in any case.
    {"seagreen", {46 / 255.0f, 139 / 255.0f, 87 / 255.0f, 1}},
    {"LightGoldenrodYellow", {250 / 255.0f, 250 / 255.0f, 210 / 255.0f, 1}},
    {"darkslategrey", {47 / 255.0f, 79 / 255.0f, 79 / 255.0f, 1}},
    {"rebeccapurple", {102 / 255.0f, 51 / 255.0f, 153 / 255.0f, 1}},
    {"aliceblue", {240 / 255.0f, 248 / 255.0f, 1, 1}},
    {"yellowgreen", {154 / 255.0f, 205 / 255.0f, 50 / 255.0f, 1}},
    // The space-separated syntax with a slash before the alpha; rgb and
    // rgba (hsl and hsla) are one function with or without alpha.
    {"rgb(255 128 0)", {1, 128 / 255.0f, 0, 1}},
    {"rgb(0 0 255 / 50%)", {0, 0, 1, 0.5f}},
    {"rgb(255, 0, 0, 0.5)", {1, 0, 0, 0.5f}},
    {"rgba(0, 128, 0)", {0, 128 / 255.0f, 0, 1}},
    {"rgba(0, 0, 255, 50%)", {0, 0, 1, 0.5f}},  // a percentage alpha
    {"rgb(10.4, 1e2, 0)", {10 / 255.0f, 100 / 255.0f, 0, 1}}, // numbers round to whole levels
    {"rgba(255, 0, 0, 1.5)", {1, 0, 0, 1}},     // alpha clamps
    {"rgba(255, 0, 0, -1)", {1, 0, 0, 0}},
    {"hsl(120deg 100% 25% / 0.5)", {0, 0.5f, 0, 0.5f}},
    {"hsla(120, 100%, 50%)", {0, 1, 0, 1}},
    {"hsl(0.5turn, 100%, 50%)", {0, 1, 1, 1}}, // hue units
    {"hsl(200grad, 100%, 50%)", {0, 1, 1, 1}},
    {"hsl(3.14159265rad, 100%, 50%)", {0, 1, 1, 1}},
};

TEST(SvgValues, Colors) {
    for (const ColorCase& c : colorCases) {
        SCOPED_TRACE(c.text);
        Vec4 v;
        ASSERT_TRUE(parseColor(c.text, v));
        EXPECT_NEAR(v.x, c.color.x, 1e-6);
        EXPECT_NEAR(v.y, c.color.y, 1e-6);
        EXPECT_NEAR(v.z, c.color.z, 1e-6);
        EXPECT_NEAR(v.w, c.color.w, 1e-6);
    }
    // As librsvg: mixed numbers and percentages, a slash in the comma
    // syntax, five arguments, units on channels, a trailing comma or
    // semicolon and ICC colours are all refused.
    for (const char* bad : {"", "#12", "#ggg", "#12345", "rgb(1,2)", "rgb(1,2,3", "blurple", "rgb(1,2,3) x",
                            "hsl(1, 2, 3)", "hsl(1,2%)", "hsla(1, 2%)", "rgb(100%, 0, 0)", "rgb(1, 2, 3 / 0.5)",
                            "rgb(1 2 3 0.5)", "rgb(1, 2, 3, 4, 5)", "rgb(1px, 2, 3)", "rgb(0,0,0,)", "red;",
                            "#0f0 icc-color(a, 1)", "hsl(1foo, 2%, 3%)", "rgb(nan, 0, 0)", "#abc def",
                            "rgb(1 2 3 / 0.5 / 1)"}) {
        Vec4 v{9, 9, 9, 9};
        EXPECT_FALSE(parseColor(bad, v)) << bad;
        EXPECT_EQ(v, Vec4(9, 9, 9, 9));
    }
}

struct AspectCase {
    const char* text;
    bool none, slice;
    Vec2 align;
};

const AspectCase aspectCases[] = {
    {"none", true, false, {0.5f, 0.5f}},
    {"xMinYMin", false, false, {0, 0}},
    {"xMidYMax meet", false, false, {0.5f, 1}},
    {"xMaxYMid slice", false, true, {1, 0.5f}},
    {"  defer  xMaxYMax  slice ", false, true, {1, 1}},
    {"none slice", true, true, {0.5f, 0.5f}},
};

TEST(SvgValues, AspectRatios) {
    for (const AspectCase& c : aspectCases) {
        SCOPED_TRACE(c.text);
        SvgAspect a;
        ASSERT_TRUE(parseAspectRatio(c.text, a));
        EXPECT_EQ(a.none, c.none);
        EXPECT_EQ(a.slice, c.slice);
        EXPECT_EQ(a.align, c.align);
    }
    for (const char* bad : {"", "xminymin", "xMidYMid cover", "xMidYMid meet slice", "defer", "xMidYMid meet x y"}) {
        SvgAspect a;
        a.slice = true;
        EXPECT_FALSE(parseAspectRatio(bad, a)) << bad;
        EXPECT_TRUE(a.slice); // unchanged
    }
}

TEST(SvgValues, ViewBoxes) {
    const float box[4] = {10, 20, 100, 50};
    struct Case {
        const char* aspect;
        Vec2 size, topLeft, bottomRight; // where the view box's corners go
    } cases[] = {
        {"xMidYMid meet", {400, 400}, {0, 100}, {400, 300}}, // scale 4, centred on y
        {"xMinYMin meet", {400, 400}, {0, 0}, {400, 200}},
        {"xMaxYMax meet", {400, 400}, {0, 200}, {400, 400}},
        {"xMidYMid slice", {400, 400}, {-200, 0}, {600, 400}}, // scale 8, centred on x
        {"xMinYMid slice", {400, 400}, {0, 0}, {800, 400}},
        {"xMaxYMin slice", {400, 400}, {-400, 0}, {400, 400}},
        {"none", {400, 400}, {0, 0}, {400, 400}}, // stretched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        SvgAspect a;
        ASSERT_TRUE(parseAspectRatio(c.aspect, a));
        const Mat3 m = viewBoxTransform(box, c.size, a);
        const Vec2 p = apply(m, {10, 20}), q = apply(m, {110, 70});
        EXPECT_NEAR(p.x, c.topLeft.x, 1e-4);
        EXPECT_NEAR(p.y, c.topLeft.y, 1e-4);
        EXPECT_NEAR(q.x, c.bottomRight.x, 1e-4);
        EXPECT_NEAR(q.y, c.bottomRight.y, 1e-4);
    }
}

TEST(SvgValues, Paints) {
    SvgPaint p;
    ASSERT_TRUE(parsePaint("none", p));
    EXPECT_EQ(p.kind, SvgPaint::Kind::None);
    ASSERT_TRUE(parsePaint("currentColor", p));
    EXPECT_EQ(p.kind, SvgPaint::Kind::CurrentColor);
    ASSERT_TRUE(parsePaint("url(#sky)", p));
    EXPECT_EQ(p.kind, SvgPaint::Kind::Url);
    EXPECT_EQ(p.url, "sky");
    EXPECT_FALSE(p.hasFallback);
    ASSERT_TRUE(parsePaint("url('#sky') red", p));
    EXPECT_EQ(p.url, "sky");
    EXPECT_EQ(p.fallbackOf().kind, SvgPaint::Kind::Color);
    EXPECT_EQ(p.fallbackOf().color, Vec4(1, 0, 0, 1));
    EXPECT_FALSE(parsePaint("url(sky)", p)); // not a fragment reference
    EXPECT_FALSE(parsePaint("bogus", p));
}

struct TransformCase {
    const char* text;
    Vec2 in, out; // a point and where the transform takes it
};

const TransformCase transformCases[] = {
    {"translate(10 20)", {1, 1}, {11, 21}},
    {"translate(10)", {1, 1}, {11, 1}}, // ty defaults to 0
    {"scale(2)", {3, 4}, {6, 8}},       // sy defaults to sx
    {"scale(2, -1)", {3, 4}, {6, -4}},
    {"rotate(90)", {1, 0}, {0, 1}},           // clockwise on the y-down surface
    {"rotate(90 10 10)", {11, 10}, {10, 11}}, // about a centre
    {"skewX(45)", {0, 2}, {2, 2}},
    {"skewY(45)", {2, 0}, {2, 2}},
    {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},      // (a c e; b d f)
    {"translate(10,0) scale(2)", {1, 1}, {12, 2}}, // the rightmost applies first
    {"scale(2) translate(10,0)", {1, 1}, {22, 2}},
    {"  rotate(180) , translate(1 1)  ", {0, 0}, {-1, -1}},
    {"", {5, 6}, {5, 6}}, // no transform: identity
};

TEST(SvgValues, UrlReferences) {
    const struct {
        const char* text;
        const char* id; // null: refused
    } cases[] = {
        {"url(#clip0)", "clip0"},
        {"  url( #a-b )  ", "a-b"},
        {"url('#q')", "q"},
        {"url(\"#dq\")", "dq"},
        {"URL(#upper)", "upper"},
        {"url(#)", nullptr},
        {"url(other.svg#a)", nullptr},
        {"url('#a\")", nullptr},
        {"url(#a", nullptr},
        {"#a", nullptr},
        {"none", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string id = "kept";
        ASSERT_EQ(parseUrlReference(c.text, id), c.id != nullptr);
        EXPECT_EQ(id, c.id ? c.id : "kept");
    }
}

TEST(SvgValues, Transforms) {
    for (const TransformCase& c : transformCases) {
        SCOPED_TRACE(c.text);
        Mat3 m;
        std::string error;
        ASSERT_TRUE(parseTransform(c.text, m, error)) << error;
        const Vec2 p = apply(m, c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-4);
        EXPECT_NEAR(p.y, c.out.y, 1e-4);
    }
    for (const char* bad : {"rotate(1 2)", "spin(3)", "translate(1 2", "matrix(1 2 3)", "scale(a)", "foo", "scale(2,)",
                            "ROTATE(10)"}) {
        Mat3 m = Mat3::translation(7, 7);
        std::string error;
        EXPECT_FALSE(parseTransform(bad, m, error)) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(m, Mat3::translation(7, 7));
    }
}

// The transform property: CSS syntax (commas between arguments, units),
// as librsvg reads it.
TEST(SvgValues, CssTransforms) {
    const TransformCase cases[] = {
        {"translate(30px, 40px)", {1, 2}, {31, 42}},
        {"translate(30, 40)", {1, 2}, {31, 42}},
        {"translate(30px)", {1, 2}, {31, 2}},
        {"translateX(5px) translateY(6px)", {0, 0}, {5, 6}},
        {"scale(2, 3)", {1, 1}, {2, 3}},
        {"scaleX(2)scaleY(3)", {1, 1}, {2, 3}},
        {"rotate(90deg)", {1, 0}, {0, 1}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(100grad)", {1, 0}, {0, 1}},
        {"rotate(1.5707963rad)", {1, 0}, {0, 1}},
        {"skew(45deg, 0)", {0, 1}, {1, 1}},
        {"skewY(45deg)", {1, 0}, {1, 1}},
        {"matrix(1, 0, 0, 1, 5, 6)", {0, 0}, {5, 6}},
        {" scale( 2 ) translate( 1px , 1px ) ", {0, 0}, {2, 2}},
        {"none", {3, 4}, {3, 4}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.text);
        Mat3 m;
        std::string error;
        ASSERT_TRUE(parseCssTransform(c.text, m, error)) << error;
        const Vec2 p = apply(m, c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-4);
        EXPECT_NEAR(p.y, c.out.y, 1e-4);
    }
    for (const char* bad : {"translate(30px 40px)", "matrix(1 0 0 1 5 6)", "translate(1pt, 0)", "translate(1em, 0)",
                            "translate(10%, 0)", "rotate(0.25turn)", "TRANSLATE(1px, 2px)",
                            "translate(1px, 2px), scale(2)", "rotate(45deg, 10px, 10px)", "bogus(1)", "scale(2"}) {
        Mat3 m = Mat3::translation(7, 7);
        std::string error;
        EXPECT_FALSE(parseCssTransform(bad, m, error)) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(m, Mat3::translation(7, 7));
    }
}

TEST(SvgValues, Lengths) {
    float v = 0;
    bool percent = false;
    ASSERT_TRUE(parseLength("12.5", v, percent));
    EXPECT_FLOAT_EQ(v, 12.5f);
    ASSERT_TRUE(parseLength("3px", v, percent));
    EXPECT_FLOAT_EQ(v, 3);
    ASSERT_TRUE(parseLength("50%", v, percent));
    EXPECT_TRUE(percent);
    EXPECT_FLOAT_EQ(v, 0.5f);
    ASSERT_TRUE(parseLength("1in", v, percent));
    EXPECT_FLOAT_EQ(v, 96);
    EXPECT_FALSE(parseLength("2em", v, percent));
    EXPECT_FALSE(parseLength("wide", v, percent));
    // With a font size, em is it and ex half of it.
    ASSERT_TRUE(parseLength("2em", v, percent, 20));
    EXPECT_FLOAT_EQ(v, 40);
    ASSERT_TRUE(parseLength("3ex", v, percent, 20));
    EXPECT_FLOAT_EQ(v, 30);
    ASSERT_TRUE(parseLength("3em", v, percent, 0));
    EXPECT_FLOAT_EQ(v, 0);
    // As CSS reads them: no dot at the end, no space before the unit.
    EXPECT_FALSE(parseLength("50.", v, percent));
    EXPECT_FALSE(parseLength("50 px", v, percent));
    EXPECT_TRUE(parseLength(" 50px ", v, percent));
}

TEST(SvgValues, LengthLists) {
    const struct {
        const char* text;
        std::vector<float> lengths; // empty: refused
    } cases[] = {
        {"5 10", {5, 10}},
        {"5,10 , 2", {5, 10, 2}},
        {"10%", {50}},        // of the 500 given
        {"1em 2ex", {16, 16}}, // of the font size 16
        {"1mm", {96 / 25.4f}},
        {"", {}},
        {",5", {}},
        {"5 x", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<float> out{-1};
        const bool ok = parseLengthList(c.text, out, 500, 16);
        EXPECT_EQ(ok, !c.lengths.empty());
        if (!ok) {
            EXPECT_EQ(out, std::vector<float>{-1}); // left alone
            continue;
        }
        ASSERT_EQ(out.size(), c.lengths.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.lengths[i]);
    }
}

} // namespace
} // namespace tyx::compose
