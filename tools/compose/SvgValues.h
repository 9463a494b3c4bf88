#pragma once

#include <string>
#include <vector>
#include <string_view>

#include "math/Mat3.h"
#include "math/Vec.h"

namespace tyx::compose {

// A fill or stroke value: none, a colour, the inherited `color`, or a
// reference to a gradient (with the colour to use when it does not exist).
struct SvgPaint {
    enum class Kind { None, Color, CurrentColor, Url };
    Kind kind = Kind::None;
    math::Vec4 color{0, 0, 0, 1};
    std::string url; // element id without '#', for Url
    bool hasFallback = false;
    SvgPaint fallbackOf() const; // the fallback as a paint of its own (None when absent)
    Kind fallbackKind = Kind::None;
};

// Colours: "#rgb", "#rrggbb" (and the forms with alpha, "#rgba",
// "#rrggbbaa"); rgb() / rgba() with three channels, all numbers 0-255 or all
// percentages, and an optional alpha (number or percentage); hsl() / hsla()
// with a hue (degrees or deg, rad, grad, turn), saturation and lightness
// percentages and an optional alpha. Both function syntaxes are read:
// "rgb(1, 2, 3, 0.5)" and "rgb(1 2 3 / 50%)". Also "transparent" and the
// CSS colour keywords (all 148), case-blind. Out-of-range values are
// clamped; channels come out in [0, 1]. False for anything else.
bool parseColor(std::string_view text, math::Vec4& color);

// A paint value: "none", a colour, "currentColor", "url(#id)" optionally
// followed by a fallback ("none" or a colour). False when unreadable.
bool parsePaint(std::string_view text, SvgPaint& paint);

// A reference to an element of the same file, as clip-path, mask and the
// marker properties take it: "url(#id)", the id optionally quoted, white
// space allowed inside the parentheses. Sets `id` (without '#'); false for
// anything else (`id` is then unchanged).
bool parseUrlReference(std::string_view text, std::string& id);

// A transform list: matrix(a b c d e f), translate(x [y]), scale(x [y]),
// rotate(degrees [cx cy]), skewX(degrees), skewY(degrees), separated by
// white space and / or commas and composed left to right (the rightmost is
// applied to the points first). On failure `error` says what is wrong and
// `matrix` is unchanged.
bool parseTransform(std::string_view text, math::Mat3& matrix, std::string& error);

// The CSS transform property as librsvg reads it: "none", or functions
// (matrix, translate, translateX, translateY, scale, scaleX, scaleY,
// rotate, skew, skewX, skewY, names in lower case as written) one after
// another, their arguments separated by commas; lengths without a unit or
// in px, angles in deg, rad or grad (without a unit: degrees). On failure
// `error` says what is wrong and `matrix` is unchanged.
bool parseCssTransform(std::string_view text, math::Mat3& matrix, std::string& error);

// A length or coordinate: a number with an optional unit. "px" and no unit
// are user units; "%" sets `percent` and gives the number / 100. Other
// units are converted at 96 per inch (pt, pc, mm, cm, in); em is
// `fontSize` and ex half of it (librsvg's x-height). Without a font size
// (negative) em and ex are refused (false), as is anything unreadable, a
// number ending in a dot ("5.") and a space before the unit.
bool parseLength(std::string_view text, float& value, bool& percent, float fontSize = -1);

// A list of lengths (a dash array) separated by white space and / or
// commas; percentages are of `percentOf`, em and ex as above. False for an
// empty list or anything unreadable (`out` is then unchanged).
bool parseLengthList(std::string_view text, std::vector<float>& out, float percentOf, float fontSize);

// preserveAspectRatio: "none", or an alignment (xMin / xMid / xMax with
// YMin / YMid / YMax) optionally followed by "meet" or "slice"; a leading
// "defer" is allowed and has no effect. `align` is where the scaled view box
// sits in the room left over on each axis (0, 0.5 or 1). False for anything
// else (the caller keeps the default, xMidYMid meet).
struct SvgAspect {
    bool none = false; // stretched to fill both axes
    bool slice = false; // covers the viewport (else fits inside it)
    math::Vec2 align{0.5f, 0.5f};
};
bool parseAspectRatio(std::string_view text, SvgAspect& aspect);

// The matrix from a view box (x, y, width, height; width and height above
// zero) into a viewport of `size` at the origin, by `aspect`.
math::Mat3 viewBoxTransform(const float viewBox[4], math::Vec2 size, const SvgAspect& aspect);

// paint-order: "normal", or up to three of "fill", "stroke" and "markers"
// (each at most once; those left out follow in that order). Sets
// `strokeFirst` when the stroke is painted before (below) the fill. False
// for anything else.
bool parsePaintOrder(std::string_view text, bool& strokeFirst);

std::string_view trim(std::string_view text);
// The words of `text` between runs of XML white space.
std::vector<std::string> splitWords(std::string_view text);

} // namespace tyx::compose
