#include <gtest/gtest.h>

#include <cmath>

#include "compose/SvgValues.h"

namespace tyx::compose {
namespace {

using math::Mat3;
using math::Vec2;
using math::Vec4;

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
    for (const char* bad : {"", "#12", "#ggg", "rgb(1,2)", "rgb(1,2,3", "blurple", "rgb(1,2,3) x", "hsl(1, 2, 3)", "hsl(1,2%)", "hsla(1, 2%, 3%)"}) {
        Vec4 v{9, 9, 9, 9};
        EXPECT_FALSE(parseColor(bad, v)) << bad;
        EXPECT_EQ(v, Vec4(9, 9, 9, 9));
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

Vec2 apply(const Mat3& m, Vec2 p) { return m.transformPoint(p); }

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
    for (const char* bad : {"rotate(1 2)", "spin(3)", "translate(1 2", "matrix(1 2 3)", "scale(a)", "foo"}) {
        Mat3 m = Mat3::translation(7, 7);
        std::string error;
        EXPECT_FALSE(parseTransform(bad, m, error)) << bad;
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
}

} // namespace
} // namespace tyx::compose
