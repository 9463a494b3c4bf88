#pragma once

#include <string>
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
// "#rrggbbaa"), "rgb(r, g, b)" and "rgba(r, g, b, a)" with numbers 0-255 or
// percentages, "transparent" and the common CSS colour names (case-blind).
// Channels come out in [0, 1]. False for anything else.
bool parseColor(std::string_view text, math::Vec4& color);

// A paint value: "none", a colour, "currentColor", "url(#id)" optionally
// followed by a fallback ("none" or a colour). False when unreadable.
bool parsePaint(std::string_view text, SvgPaint& paint);

// A transform list: matrix(a b c d e f), translate(x [y]), scale(x [y]),
// rotate(degrees [cx cy]), skewX(degrees), skewY(degrees), separated by
// white space and / or commas and composed left to right (the rightmost is
// applied to the points first). On failure `error` says what is wrong and
// `matrix` is unchanged.
bool parseTransform(std::string_view text, math::Mat3& matrix, std::string& error);

// A length or coordinate: a number with an optional unit. "px" and no unit
// are user units; "%" sets `percent` and gives the number / 100. Other
// units are converted at 96 per inch (pt, pc, mm, cm, in); em and ex are
// refused (false), as is anything unreadable.
bool parseLength(std::string_view text, float& value, bool& percent);

std::string_view trim(std::string_view text);

} // namespace tyx::compose
