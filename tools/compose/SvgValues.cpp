/*
 * Parses SVG attribute and CSS property values into the renderer's types. Colours (hex, rgb/rgba,
 * hsl/hsla, keywords, transparent) become RGBA Vec4 channels in [0, 1]. Paints add url(#id)
 * references with a fallback. SVG transform lists and CSS transform functions become Mat3,
 * composed left to right by post-multiplying. Lengths and length lists are converted to user
 * units, and paint-order, preserveAspectRatio and the viewBox-to-viewport matrix are also handled.
 * Small helpers (trim, isSpace, lower) are shared throughout, and most parsers build their result
 * in locals and write their outputs only once the whole text has been read.
 */
#include "compose/SvgValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "compose/PathData.h"

namespace tyx::compose {

using math::Mat3;
using math::Vec4;

namespace {

// A colour keyword and its channels packed as 0xRRGGBB; parseColor unpacks red from bits 16-23,
// green from 8-15 and blue from 0-7.
struct NamedColor {
    const char* name;
    unsigned rgb;
};

// The CSS colour keywords (SVG 1.1's 147 and rebeccapurple), sorted by name.
constexpr NamedColor namedColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000}, {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a}, {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e}, {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c}, {"cyan", 0x00ffff},
    {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b}, {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b}, {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc}, {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b}, {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0}, {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700}, {"goldenrod", 0xdaa520},
    {"gray", 0x808080}, {"grey", 0x808080}, {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa}, {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899}, {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00},
    {"limegreen", 0x32cd32}, {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080},
    {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500},
    {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f}, {"pink", 0xffc0cb}, {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080},
    {"rebeccapurple", 0x663399}, {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513}, {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee}, {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd}, {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3}, {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
};

// The white space characters CSS recognises; unlike std::isspace it does not depend on the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// ASCII lower-case copy; each char goes through unsigned char so bytes above 127 do not reach
// tolower as negative values.
std::string lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Value 0-15 of one hex digit in either case, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes the digits after '#'. Alpha stays 1 unless 4 or 8 digits are given; every digit is
// validated before anything is written.
bool parseHex(std::string_view hex, Vec4& color) {
    const size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    for (char c : hex)
        if (hexDigit(c) < 0) return false;
    float channel[4] = {0, 0, 0, 1};
    const bool shortForm = n <= 4;
    for (size_t i = 0; i < (shortForm ? n : n / 2); ++i) {
        // Short forms repeat each digit, which equals times 17: "f" gives 15*17 = 255 and "8"
        // gives 136. Long forms read pairs, so "#0f08" yields (0, 1, 0, 0.533).
        const int value = shortForm ? hexDigit(hex[i]) * 17 : hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]);
        channel[i] = float(value) / 255.0f;
    }
    color = {channel[0], channel[1], channel[2], channel[3]};
    return true;
}

// One argument of a colour function: a number and what follows it (a unit,
// "%" or nothing).
struct ColorArgument {
    // The number, already checked to be finite.
    float value = 0;
    std::string unit;
};

// The arguments of rgb() / hsl() in either syntax: the legacy one separated
// by commas ("1, 2, 3" or "1, 2, 3, 0.5"), or the newer one separated by
// white space with the alpha after a slash ("1 2 3 / 0.5"). Three or four
// arguments; false for anything else.
bool colorArguments(std::string_view args, std::vector<ColorArgument>& out) {
    // A single comma anywhere selects the legacy syntax for the whole list, so the two syntaxes
    // cannot be mixed.
    const bool commas = args.find(',') != std::string_view::npos;
    size_t at = 0;
    bool slash = false;
    out.clear();
    while (true) {
        ColorArgument argument;
        // A non-finite value (for example one that overflowed) makes the whole colour unreadable.
        if (!readNumber(args, at, argument.value) || !std::isfinite(argument.value)) return false;
        // The unit must follow the number directly; with "50 %" the "%" becomes the next token and
        // fails to read as a number.
        while (at < args.size() && (std::isalpha(static_cast<unsigned char>(args[at])) || args[at] == '%'))
            argument.unit += args[at++];
        out.push_back(argument);
        while (at < args.size() && isSpace(args[at]))
            ++at;
        // Trailing white space ends the list; in the space syntax, white space alone separates
        // arguments.
        if (at >= args.size()) break;
        // A fifth argument is rejected.
        if (out.size() >= 4) return false;
        if (commas) {
            if (args[at] != ',') return false;
            ++at;
        } else if (args[at] == '/') {
            // A slash is accepted once and only after the third argument: "1 2 / 3" and "1 2 3 / 4
            // / 5" both fail.
            if (out.size() != 3 || slash) return false;
            slash = true;
            ++at;
        }
    }
    if (commas && slash) return false;
    // Without commas, a fourth value needs the slash: "1 2 3 4" fails and "1 2 3 / 0.5" passes.
    if (!commas && out.size() == 4 && !slash) return false;
    return (out.size() == 3 && !slash) || out.size() == 4;
}

// An alpha argument: a number in [0, 1] or a percentage, clamped.
bool alphaOf(const ColorArgument& argument, float& alpha) {
    // "50%" gives 0.5 and "1.5" is clamped to 1; any other unit fails.
    if (!argument.unit.empty() && argument.unit != "%") return false;
    alpha = std::clamp(argument.unit == "%" ? argument.value / 100.0f : argument.value, 0.0f, 1.0f);
    return true;
}

// rgb(...) / rgba(...) (one function under two names, with or without
// alpha): three channels, all numbers 0-255 or all percentages, clamped.
bool parseRgb(std::string_view args, Vec4& color) {
    std::vector<ColorArgument> a;
    if (!colorArguments(args, a)) return false;
    // The first channel decides the mode and the other two must follow it, so "100%, 0, 0" fails.
    const bool percent = a[0].unit == "%";
    float channel[4] = {0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        if (a[size_t(i)].unit != (percent ? "%" : "")) return false;
        // Numbers are rounded before scaling, so 127.6 gives 128/255; 300 clamps to 1 and -5 to 0.
        channel[i] = std::clamp(percent ? a[size_t(i)].value / 100.0f : std::round(a[size_t(i)].value) / 255.0f,
                                0.0f, 1.0f);
    }
    if (a.size() == 4 && !alphaOf(a[3], channel[3])) return false;
    color = {channel[0], channel[1], channel[2], channel[3]};
    return true;
}

// hsl(...) / hsla(...): a hue (degrees, or with deg, rad, grad or turn; any
// angle, taken round the circle), saturation and lightness as percentages
// and an optional alpha; turned into RGB as CSS colours do.
bool parseHsl(std::string_view args, Vec4& color) {
    std::vector<ColorArgument> a;
    // Saturation and lightness must both be percentages; the hue's unit is checked next.
    if (!colorArguments(args, a) || a[1].unit != "%" || a[2].unit != "%") return false;
    const std::string& unit = a[0].unit;
    float degreesOfHue = a[0].value;
    // Converted to degrees: rad times 180/pi, grad times 0.9 (400grad is 360), turn times 360.
    if (unit == "rad")
        degreesOfHue = float(double(a[0].value) * 180.0 / 3.14159265358979323846);
    else if (unit == "grad")
        degreesOfHue = a[0].value * 0.9f;
    else if (unit == "turn")
        degreesOfHue = a[0].value * 360.0f;
    else if (!unit.empty() && unit != "deg")
        return false;
    float alpha = 1;
    if (a.size() == 4 && !alphaOf(a[3], alpha)) return false;
    // Wraps any angle into [0, 1) of a turn: -90 gives fmod -90, plus 360 is 270, so 0.75; 720
    // gives 0.
    const float h = std::fmod(std::fmod(degreesOfHue, 360.0f) + 360.0f, 360.0f) / 360.0f;
    const float sat = std::clamp(a[1].value / 100.0f, 0.0f, 1.0f), light = std::clamp(a[2].value / 100.0f, 0.0f, 1.0f);
    // The CSS hsl-to-rgb steps. For hsl(0, 100%, 50%), m2 = 0.5 * 2 = 1 and m1 = 0, giving red =
    // hue(1/3) = 1, green = hue(0) = 0 and blue = hue(-1/3 -> 2/3) = 0.
    const float m2 = light <= 0.5f ? light * (sat + 1) : light + sat - light * sat;
    const float m1 = light * 2 - m2;
    // Wraps t back into [0, 1] after the ±1/3 offsets, then applies the rising, flat, falling and
    // low segments of the hue curve.
    auto hue = [&](float t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t * 6 < 1) return m1 + (m2 - m1) * t * 6;
        if (t * 2 < 1) return m2;
        if (t * 3 < 2) return m1 + (m2 - m1) * (2.0f / 3 - t) * 6;
        return m1;
    };
    color = {hue(h + 1.0f / 3), hue(h), hue(h - 1.0f / 3), alpha};
    return true;
}

// The numbers inside one transform function's parentheses.
bool functionArguments(std::string_view text, size_t& at, std::vector<float>& args) {
    // Only the first ')' after `at` is used, so the arguments cannot hold parentheses; on success
    // `at` moves past it.
    const size_t close = text.find(')', at);
    if (close == std::string_view::npos) return false;
    args.clear();
    // A comma stands between numbers only: "scale(2,)" is unreadable.
    const std::string_view inside = trim(text.substr(at, close - at));
    if (!inside.empty() && inside.back() == ',') return false;
    if (!parseNumberList(inside, args)) return false;
    at = close + 1;
    return true;
}

// Multiplying by this converts degrees to radians (pi/180).
constexpr float degrees = 0.017453292519943295f;

} // namespace

// Returns a narrower view of the same characters; no copy is made.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool parseColor(std::string_view text, Vec4& color) {
    text = trim(text);
    if (text.empty()) return false;
    // Hex digits are read in either case.
    if (text.front() == '#') return parseHex(text.substr(1), color);
    // The lower-cased copy makes function names and units case-insensitive, so "RGB(10%,0%,0%)"
    // and "hsl(1TURN,…)" are both read.
    const std::string name = lower(text);
    for (const char* function : {"rgba(", "rgb(", "hsla(", "hsl("}) {
        const size_t length = std::strlen(function);
        if (name.rfind(function, 0) != 0) continue;
        // Text that starts like a function but does not end with ')' fails outright rather than
        // being tried as a keyword.
        if (name.back() != ')') return false;
        const std::string_view args = std::string_view(name).substr(length, name.size() - length - 1);
        // rgb and rgba share one parser, as do hsl and hsla, so "rgb(1 2 3 / .5)" and "rgba(1, 2,
        // 3)" are both accepted.
        return function[0] == 'r' ? parseRgb(args, color) : parseHsl(args, color);
    }
    if (name == "transparent") {
        color = {0, 0, 0, 0};
        return true;
    }
    // A linear scan comparing the whole lower-cased text with each keyword exactly.
    for (const NamedColor& named : namedColors)
        if (name == named.name) {
            color = {float((named.rgb >> 16) & 255) / 255.0f, float((named.rgb >> 8) & 255) / 255.0f,
                     float(named.rgb & 255) / 255.0f, 1.0f};
            return true;
        }
    return false;
}

// For a Url paint with a fallback, copies the fallback kind and the colour that parsePaint stored
// in `color`; without one it returns a default-constructed SvgPaint.
SvgPaint SvgPaint::fallbackOf() const {
    SvgPaint paint;
    if (hasFallback) {
        paint.kind = fallbackKind;
        paint.color = color;
    }
    return paint;
}

// Keywords match in any case; the url branch searches the original text, which works because
// lower() keeps the same length and offsets.
bool parsePaint(std::string_view text, SvgPaint& paint) {
    text = trim(text);
    const std::string name = lower(text);
    SvgPaint result;
    if (name == "none") {
        result.kind = SvgPaint::Kind::None;
    } else if (name == "currentcolor") {
        result.kind = SvgPaint::Kind::CurrentColor;
    } else if (name.rfind("url(", 0) == 0) {
        const size_t close = text.find(')');
        if (close == std::string_view::npos) return false;
        std::string_view ref = trim(text.substr(4, close - 4));
        // A leading quote drops both the first and the last character of the reference.
        if (ref.size() >= 2 && (ref.front() == '\'' || ref.front() == '"')) ref = ref.substr(1, ref.size() - 2);
        // Only same-document references of the form "#id" are accepted; "url(other.svg#a)" fails.
        if (ref.empty() || ref.front() != '#') return false;
        result.kind = SvgPaint::Kind::Url;
        result.url = std::string(ref.substr(1));
        // Text after ')' is the fallback: "url(#g) red" stores red with kind Color, "url(#g) none"
        // stores None, and anything else makes the whole paint fail.
        const std::string_view rest = trim(text.substr(close + 1));
        if (!rest.empty()) {
            result.hasFallback = true;
            if (lower(rest) == "none")
                result.fallbackKind = SvgPaint::Kind::None;
            else if (parseColor(rest, result.color))
                result.fallbackKind = SvgPaint::Kind::Color;
            else
                return false;
        }
    } else if (parseColor(text, result.color)) {
        result.kind = SvgPaint::Kind::Color;
    } else {
        return false;
    }
    // `paint` is overwritten only after every part has been read.
    paint = result;
    return true;
}

// The whole text must be one url(...). Quotes must match, and at least one id character must
// follow '#': "url('#a')" gives "a".
bool parseUrlReference(std::string_view text, std::string& id) {
    text = trim(text);
    if (text.size() < 6 || lower(text.substr(0, 4)) != "url(" || text.back() != ')') return false;
    std::string_view ref = trim(text.substr(4, text.size() - 5));
    if (ref.size() >= 2 && (ref.front() == '\'' || ref.front() == '"')) {
        if (ref.back() != ref.front()) return false;
        ref = ref.substr(1, ref.size() - 2);
    }
    if (ref.size() < 2 || ref.front() != '#') return false;
    id = std::string(ref.substr(1));
    return true;
}

// Functions are separated by white space or commas, and names are case-sensitive. Each function's
// matrix is post-multiplied, so with column vectors "translate(10) scale(2)" maps (1, 0) to (2, 0)
// and then to (12, 0).
bool parseTransform(std::string_view text, Mat3& matrix, std::string& error) {
    Mat3 result;
    size_t at = 0;
    std::vector<float> a;
    while (true) {
        while (at < text.size() && (isSpace(text[at]) || text[at] == ','))
            ++at;
        if (at >= text.size()) break;
        const size_t open = text.find('(', at);
        if (open == std::string_view::npos) {
            error = "a transform function is expected at \"" + std::string(text.substr(at)) + "\"";
            return false;
        }
        const std::string name(trim(text.substr(at, open - at)));
        at = open + 1;
        if (!functionArguments(text, at, a)) {
            error = "the arguments of " + name + "() cannot be read";
            return false;
        }
        Mat3 m;
        const size_t n = a.size();
        if (name == "matrix" && n == 6) {
            // matrix(a b c d e f) becomes rows [a c e; b d f; 0 0 1], placing the translation in
            // the third column.
            m = Mat3{{{a[0], a[2], a[4]}, {a[1], a[3], a[5]}, {0, 0, 1}}};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            // A single argument gives ty = 0; for scale, a single argument scales uniformly.
            m = Mat3::translation(a[0], n == 2 ? a[1] : 0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            m = Mat3::scaling(a[0], n == 2 ? a[1] : a[0]);
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            m = Mat3::rotation(a[0] * degrees);
            // Rotation about (cx, cy): move the centre to the origin, rotate, then move back.
            if (n == 3) m = Mat3::translation(a[1], a[2]) * m * Mat3::translation(-a[1], -a[2]);
        } else if (name == "skewX" && n == 1) {
            // x' = x + tan(angle) * y; skewY fills the mirrored slot, so y' = y + tan(angle) * x.
            m.m[0][1] = std::tan(a[0] * degrees);
        } else if (name == "skewY" && n == 1) {
            m.m[1][0] = std::tan(a[0] * degrees);
        } else {
            error = "unknown transform function or wrong argument count: " + name + "() with " + std::to_string(n) +
                    " numbers";
            return false;
        }
        result = result * m;
    }
    matrix = result;
    return true;
}

namespace {

// One argument of a CSS transform function: a number with the units
// librsvg reads there (lengths: none or px; angles: none, deg, rad or
// grad, none taken as degrees), converted to user units or radians.
bool cssArgument(std::string_view text, bool angle, float& value) {
    text = trim(text);
    size_t at = 0;
    if (!readNumber(text, at, value) || text[at - 1] == '.') return false;
    const std::string_view unit = text.substr(at);
    if (!angle) return unit.empty() || unit == "px";
    if (unit.empty() || unit == "deg")
        value *= degrees;
    else if (unit == "rad")
        ;
    else if (unit == "grad")
        value *= 3.14159265358979f / 200;
    else
        return false;
    return true;
}

} // namespace

// Unlike parseTransform, functions are separated by white space only, each argument may carry a
// unit, and the name is taken untrimmed, so "rotate (45deg)" fails.
bool parseCssTransform(std::string_view text, Mat3& matrix, std::string& error) {
    text = trim(text);
    if (text == "none") {
        matrix = Mat3();
        return true;
    }
    Mat3 result;
    size_t at = 0;
    std::vector<std::string_view> args;
    while (true) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        if (at >= text.size()) break;
        // `close` is the first ')' after `at`; if it comes before the '(' the text is malformed.
        const size_t open = text.find('(', at), close = text.find(')', at);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
            error = "a transform function is expected at \"" + std::string(text.substr(at)) + "\"";
            return false;
        }
        const std::string_view name = text.substr(at, open - at);
        args.clear();
        for (size_t from = open + 1;;) {
            // Arguments are split on commas inside the parentheses: "translate(10px, 5px)" gives
            // "10px" and " 5px". "scale()" yields one empty argument, which then fails to read.
            const size_t comma = std::min(text.find(',', from), close);
            args.push_back(text.substr(from, comma - from));
            if (comma == close) break;
            from = comma + 1;
        }
        at = close + 1;
        const size_t n = args.size();
        // Arguments of rotate and of every skew form are read as angles in radians; all others are
        // lengths.
        const bool angles = name == "rotate" || name.substr(0, 4) == "skew";
        // Zero-filled, so translate(10px) gets ty = 0 and skew(a) gets a zero y angle.
        float v[6] = {};
        // More than six arguments is rejected before any are written into `v`.
        bool ok = n <= 6;
        for (size_t i = 0; ok && i < n; ++i)
            ok = cssArgument(args[i], angles, v[i]);
        Mat3 m;
        if (!ok) {
        } else if (name == "matrix" && n == 6) {
            m = Mat3{{{v[0], v[2], v[4]}, {v[1], v[3], v[5]}, {0, 0, 1}}};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            m = Mat3::translation(v[0], v[1]);
        } else if (name == "translateX" && n == 1) {
            m = Mat3::translation(v[0], 0);
        } else if (name == "translateY" && n == 1) {
            m = Mat3::translation(0, v[0]);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            m = Mat3::scaling(v[0], n == 2 ? v[1] : v[0]);
        } else if (name == "scaleX" && n == 1) {
            m = Mat3::scaling(v[0], 1);
        } else if (name == "scaleY" && n == 1) {
            m = Mat3::scaling(1, v[0]);
        } else if (name == "rotate" && n == 1) {
            m = Mat3::rotation(v[0]);
        } else if (name == "skew" && (n == 1 || n == 2)) {
            m.m[0][1] = std::tan(v[0]);
            m.m[1][0] = std::tan(v[1]);
        } else if (name == "skewX" && n == 1) {
            m.m[0][1] = std::tan(v[0]);
        } else if (name == "skewY" && n == 1) {
            m.m[1][0] = std::tan(v[0]);
        } else {
            ok = false;
        }
        if (!ok) {
            // The message quotes the whole function, from its name to its ')'.
            error = "cannot read " + std::string(text.substr(open - name.size(), close + 1 - (open - name.size())));
            return false;
        }
        result = result * m;
    }
    matrix = result;
    return true;
}

bool parseLength(std::string_view text, float& value, bool& percent, float fontSize) {
    text = trim(text);
    size_t at = 0;
    float v = 0;
    if (!readNumber(text, at, v)) return false;
    // As CSS reads lengths (and librsvg with it): no dot ends the number
    // and no space stands before the unit.
    if (text[at - 1] == '.') return false;
    const std::string unit = lower(text.substr(at));
    percent = false;
    if (unit.empty() || unit == "px")
        value = v;
    else if (unit == "%")
        value = v / 100.0f, percent = true;
    else if (unit == "pt")
        value = v * 96.0f / 72.0f;
    else if (unit == "pc")
        value = v * 16.0f;
    else if (unit == "mm")
        value = v * 96.0f / 25.4f;
    else if (unit == "cm")
        value = v * 96.0f / 2.54f;
    else if (unit == "in")
        value = v * 96.0f;
    else if (unit == "em" && fontSize >= 0)
        value = v * fontSize;
    else if (unit == "ex" && fontSize >= 0)
        value = v * fontSize * 0.5f; // librsvg's x-height: half the font size
    else
        return false;
    return true;
}

// Entries are separated by white space or commas, and a comma before the first entry fails.
// Percentages are scaled by percentOf, so "10% 5" with 200 gives 20 and 5. `out` is replaced only
// when at least one length was read.
bool parseLengthList(std::string_view text, std::vector<float>& out, float percentOf, float fontSize) {
    std::vector<float> lengths;
    size_t at = 0;
    while (true) {
        while (at < text.size() && (std::isspace((unsigned char)text[at]) || text[at] == ',')) {
            if (text[at] == ',' && lengths.empty()) return false; // no comma before the first
            ++at;
        }
        if (at >= text.size()) break;
        size_t end = at;
        while (end < text.size() && !std::isspace((unsigned char)text[end]) && text[end] != ',')
            ++end;
        float v = 0;
        bool percent = false;
        if (!parseLength(text.substr(at, end - at), v, percent, fontSize)) return false;
        lengths.push_back(percent ? v * percentOf : v);
        at = end;
    }
    if (lengths.empty()) return false;
    out = std::move(lengths);
    return true;
}

// Each of fill, stroke and markers may appear at most once; any other word or a repeat fails. Only
// the fill/stroke order is reported.
bool parsePaintOrder(std::string_view text, bool& strokeFirst) {
    text = trim(text);
    if (text == "normal") {
        strokeFirst = false;
        return true;
    }
    int fill = -1, stroke = -1, markers = -1, count = 0;
    while (!(text = trim(text)).empty()) {
        const size_t end = std::min(text.find_first_of(" \t\r\n"), text.size());
        const std::string_view word = text.substr(0, end);
        int* slot = word == "fill" ? &fill : word == "stroke" ? &stroke : word == "markers" ? &markers : nullptr;
        if (!slot || *slot >= 0) return false;
        *slot = count++;
        text.remove_prefix(end);
    }
    // Blank text names nothing and fails.
    if (count == 0) return false;
    // The ones left out come after those named, fill before stroke.
    if (fill < 0) fill = count++;
    if (stroke < 0) stroke = count++;
    strokeFirst = stroke < fill;
    return true;
}

// Runs of non-space characters; blank text gives an empty list.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isSpace(text[at]))
            ++at;
        const size_t start = at;
        while (at < text.size() && !isSpace(text[at]))
            ++at;
        if (at > start) out.emplace_back(text.substr(start, at - start));
    }
    return out;
}

// Tokens are case-sensitive. An optional leading "defer" is dropped, then an alignment and an
// optional meet or slice follow, with meet as the default.
bool parseAspectRatio(std::string_view text, SvgAspect& aspect) {
    std::vector<std::string> words = splitWords(text);
    // Up to three words are allowed, but only when the first is "defer".
    if (words.size() > 3) return false;
    if (!words.empty() && words.front() == "defer") words.erase(words.begin());
    if (words.empty() || words.size() > 2) return false;
    SvgAspect result;
    if (words.size() == 2) {
        if (words[1] != "meet" && words[1] != "slice") return false;
        result.slice = words[1] == "slice";
    }
    if (words[0] == "none") {
        result.none = true;
    } else {
        static const char* const steps[] = {"Min", "Mid", "Max"};
        const std::string& align = words[0];
        bool found = false;
        for (int x = 0; x < 3 && !found; ++x)
            for (int y = 0; y < 3 && !found; ++y)
                if (align == std::string("x") + steps[x] + "Y" + steps[y]) {
                    // Min, Mid and Max become 0, 0.5 and 1, so "xMidYMax" gives align (0.5, 1).
                    result.align = {float(x) * 0.5f, float(y) * 0.5f};
                    found = true;
                }
        if (!found) return false;
    }
    aspect = result;
    return true;
}

// With "none" each axis scales independently; otherwise one uniform scale is used, the smaller for
// meet and the larger for slice, and the leftover space is shared out by the alignment.
Mat3 viewBoxTransform(const float viewBox[4], math::Vec2 size, const SvgAspect& aspect) {
    float sx = size.x / viewBox[2], sy = size.y / viewBox[3];
    float tx = 0, ty = 0;
    if (!aspect.none) {
        sx = sy = aspect.slice ? std::max(sx, sy) : std::min(sx, sy);
        tx = (size.x - viewBox[2] * sx) * aspect.align.x;
        // Example: viewBox 0 0 100 50 into 200x200 with xMidYMid meet gives sx = 2 and sy = 4, so
        // both become 2; tx = 0 and ty = (200 - 100) * 0.5 = 50.
        ty = (size.y - viewBox[3] * sy) * aspect.align.y;
    }
    // Applied right to left: move the viewBox origin to 0, scale, then offset by the alignment.
    return Mat3::translation(tx, ty) * Mat3::scaling(sx, sy) * Mat3::translation(-viewBox[0], -viewBox[1]);
}

} // namespace tyx::compose
